// embeddings (the sidecar): one long-lived Node child running `embed.mjs`, its start
// line, the request of up to 32 texts and the checks on its answer, the reader thread
// `tl-embed-lector` and the line channel it fills, and the slot that keeps the live
// child.
//
// Owns: the slot (`RanuraEmbed`): one mutex over the optional live sidecar, held for a
// whole exchange (a start included), so requests from the indexer, the turn workers,
// an agent test and the exit stop run one at a time in lock order; nothing else is
// locked while it is held. One reader thread per started child: it owns the child's
// standard output and the sending end of the channel, and is never joined (it ends
// when the output closes or nobody receives any more).
//
// Time limits: 180 s for the start line; one deadline of 10 s per text for a request,
// for writing it and for its answer. A child that stops reading its input therefore
// cannot hold the slot for longer: past the deadline it is discarded.
//
// Failures: the texts of the failure table (see `RanuraEmbed::pedir_vectores`); none is
// logged here, the callers log them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/descriptores.h"
#include "plataforma/proceso.h"
#include "plataforma/resultado.h"

namespace embeddings {

inline constexpr std::size_t kDimension = 1024;
inline constexpr std::size_t kMaxTextosPorPedido = 32;
inline constexpr std::chrono::milliseconds kLimiteArranque{180000};
inline constexpr std::chrono::milliseconds kLimitePorTexto{10000};
inline constexpr std::size_t kBufferLectorBytes = 8192;

using Vector = std::vector<float>;

// ---------------------------------------------------------------------------
// The line channel: unbounded, one sender (the reader thread), one receiver.

struct EstadoCanalLineas {
  std::mutex mutex;  // guards lineas, emisor_vivo, receptor_vivo
  std::condition_variable cambio;
  std::deque<std::string> lineas;
  bool emisor_vivo = true;
  bool receptor_vivo = true;
  // An eventfd that turns readable when the receiving end goes, so a reader blocked on
  // a child that writes nothing more wakes and ends (invalid if none could be made).
  plataforma::Descriptor receptor_ido;
};

class EmisorLineas {
 public:
  explicit EmisorLineas(std::shared_ptr<EstadoCanalLineas> e) : estado_(std::move(e)) {}
  EmisorLineas(EmisorLineas&&) noexcept = default;
  EmisorLineas& operator=(EmisorLineas&&) = delete;
  ~EmisorLineas();
  // False once the receiving end is gone (the line is dropped).
  bool enviar(std::string linea);
  // The descriptor that turns readable once the receiving end is gone, or -1.
  int receptor_ido() const { return estado_->receptor_ido.fd(); }

 private:
  std::shared_ptr<EstadoCanalLineas> estado_;
};

class ReceptorLineas {
 public:
  explicit ReceptorLineas(std::shared_ptr<EstadoCanalLineas> e) : estado_(std::move(e)) {}
  ReceptorLineas(ReceptorLineas&&) noexcept = default;
  ReceptorLineas& operator=(ReceptorLineas&&) noexcept = default;
  ~ReceptorLineas();
  // True once the sender is gone and every line it sent was taken.
  bool cerrado() const;

 private:
  friend plataforma::Resultado<std::string> esperar_linea(ReceptorLineas&, std::chrono::milliseconds);
  std::shared_ptr<EstadoCanalLineas> estado_;
};

std::pair<EmisorLineas, ReceptorLineas> crear_canal_lineas();

// The next line within `limite`. Failures: "el sidecar de embeddings no contestó a
// tiempo"; "el sidecar de embeddings murió" (the sender is gone, nothing left).
plataforma::Resultado<std::string> esperar_linea(ReceptorLineas& receptor, std::chrono::milliseconds limite);

// ---------------------------------------------------------------------------
// The reader thread.

// A reader over a descriptor with a buffer of 8192 bytes. With `parada`, a descriptor
// that turns readable when the reading should end, it never waits for `fd` past that.
class LectorLineas {
 public:
  explicit LectorLineas(int fd, int parada = -1) : fd_(fd), parada_(parada) {}
  // A line without its "\n" and one "\r" before it (a last line without "\n" comes
  // whole); none at the end of the stream, or once `parada` is readable. Failures: the
  // read's error, or "línea que no es UTF-8".
  plataforma::Resultado<std::optional<std::string>> leer_linea();

 private:
  int fd_;
  int parada_;
  std::string pendiente_;
  bool fin_ = false;
};

// Body of `tl-embed-lector`: every line to the channel, in order, until the end of
// the stream, a read failure (a line that is not UTF-8 included) or a receiver gone
// (at once, even while the child writes nothing: a start given up on leaves its
// child running, and its reader must not wait on it for ever); then the output is
// closed and the sender dropped, and the thread ends.
void hilo_lector(EmisorLineas emisor, plataforma::Descriptor salida);

// ---------------------------------------------------------------------------
// The two answers the sidecar gives, read from their lines.

// The start line: ready with 1024 dimensions, or why not. `matar`: the child is
// killed ("el motor declaró otra dimensión", "el motor no cargó: {}"); a line that is
// not JSON ("el arranque contestó algo que no es JSON: {}") leaves it to end by itself.
struct VeredictoArranque {
  plataforma::Vacio resultado;
  bool matar = false;
};
VeredictoArranque leer_arranque(const std::string& linea);

// The answer to the request `id` of `n` texts: one vector per text, or the failure
// texts of `RanuraEmbed::pedir_vectores`. `descartar`: the answer was another request's,
// and the sidecar is thrown away.
struct LecturaVectores {
  plataforma::Resultado<std::vector<Vector>> vectores;
  bool descartar = false;
};
LecturaVectores leer_vectores(const std::string& linea, std::string_view id, std::size_t n);

// ---------------------------------------------------------------------------
// One live sidecar and the slot.

struct SidecarEmbed {
  plataforma::Proceso proceso;
  plataforma::Descriptor entrada;  // the child's standard input, non-blocking
  ReceptorLineas lineas;
};

// How a sidecar is found and started, and its time limits; the defaults are the
// program's own.
struct ArranqueSidecar {
  std::function<std::optional<std::filesystem::path>()> buscar_script;  // default: buscar_sidecar_embed
  std::function<std::optional<std::filesystem::path>()> buscar_node;    // default: plataforma::buscar_node
  std::function<std::filesystem::path()> carpeta_modelos;               // default: carpeta_modelo
  std::chrono::milliseconds limite_arranque = kLimiteArranque;
  std::chrono::milliseconds limite_por_texto = kLimitePorTexto;
};
ArranqueSidecar arranque_del_programa();

// `embed.mjs` beside the running program: its folder joined with
// "../Resources/sidecar/embed.mjs", then "../../sidecar/embed.mjs"; the first regular
// file.
std::optional<std::filesystem::path> buscar_sidecar_embed();

// Starts Node on the script in the script's folder (environment inherited, standard
// error discarded), starts its reader, sends the configuration line and checks the
// start line. Failures: "no está embed.mjs", "no hay Node en las rutas absolutas",
// "embed.mjs no arrancó: {}", "sin stdin", "sin stdout", the thread's error,
// "configurar embed.mjs: {}", the two wait failures, "el arranque contestó algo que no
// es JSON: {}", "el motor declaró otra dimensión", "el motor no cargó: {}". On the last
// two the child is killed and reaped; on the others after its start it is left to end
// by itself (its input is closed) and handed back in `dejado`.
plataforma::Resultado<SidecarEmbed> arrancar_sidecar(const std::filesystem::path& carpeta_modelos,
                                                     const ArranqueSidecar& arranque,
                                                     std::optional<plataforma::Proceso>* dejado = nullptr);

// Kills the child (error ignored), waits for it (error ignored), drops its ends.
void descartar_sidecar(SidecarEmbed& sidecar);

class RanuraEmbed {
 public:
  explicit RanuraEmbed(ArranqueSidecar arranque);
  RanuraEmbed(const RanuraEmbed&) = delete;
  RanuraEmbed& operator=(const RanuraEmbed&) = delete;
  ~RanuraEmbed();

  // One vector of 1024 floats per text, in order. An empty list answers at once; more
  // than 32 texts fail "hasta 32 textos por pedido" without the lock. Otherwise, under
  // the lock: start a sidecar when none lives (a dead one is replaced first); write the
  // request {id, textos} (a failed write replaces the sidecar once: "el sidecar no
  // recibe: {}"); wait for one line; check it. Discarded on a wait failure, on a
  // missed deadline and on another request's id ("el sidecar contestó otro pedido: se
  // descarta el proceso"); kept on "respuesta ilegible: {}", "el sidecar no vectorizó:
  // {}", "respuesta sin vectores", "{n} textos y {m} vectores", "un vector que no es
  // lista", "un vector mide {}, no 1024". A fault inside an exchange poisons the slot:
  // every later call fails "candado envenenado".
  plataforma::Resultado<std::vector<Vector>> pedir_vectores(const std::vector<std::string>& textos);

  // Takes the live sidecar out and kills and reaps it; waits for an exchange in
  // progress. Does nothing when the slot is poisoned or empty.
  void detener();

  // The live child's pid, if one is in the slot (for tests and diagnostics).
  std::optional<pid_t> pid_vivo();

 private:
  plataforma::Resultado<std::vector<Vector>> intercambio(const std::vector<std::string>& textos);
  plataforma::Vacio arrancar_en_ranura();
  void reapar_dejados();

  const ArranqueSidecar arranque_;
  std::mutex mutex_;  // guards sidecar_, dejados_ and envenenada_, for a whole exchange
  std::optional<SidecarEmbed> sidecar_;
  std::vector<plataforma::Proceso> dejados_;  // children left to end by themselves, reaped later
  bool envenenada_ = false;
};

// The process-wide slot, with the program's start.
RanuraEmbed& ranura();

}  // namespace embeddings
