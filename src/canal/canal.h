// canal: the life of the channel daemon (`canal.mjs` run by Node).
//
// Owns:
//  * the channel folder (the data folder + "canal") with `canal.pid` (written here
//    after each accepted start: "<pid> <generation> <nonce>\n") and `canal.hs.json`
//    (written by the daemon: {"nonce":…,"puerto":…}), plus the daemon's `sesion/`.
//    Both files are read as the bounded reader reads (`plataforma::leer_texto_acotado`):
//    a link, a FIFO or anything but a small regular file in their place reads as none;
//  * the one registered daemon of the process (the slot) and the generation counter;
//  * the session key (the `sesion-canal-v1` subkey) handed to each daemon at launch,
//    wiped when the service goes.
//
// A start sweeps away a daemon left by an earlier run (pid file, handshake nonce
// and command line must all agree), launches Node in its own process group with the
// five TL_CANAL_* variables and one stdin line, and accepts the process only when
// it publishes a handshake with its launch nonce within 4 s. Starts are serialised:
// two callers that find no daemon at the same moment get one daemon between them.
// Unlike every other child, the daemon is not held by the process's guard: it keeps a
// rule of its own (it is stopped at exit; after a crash it notices its parent is gone,
// and the next start sweeps it).
//
// Threads: every function is safe from any thread. Locks:
//  * `mutex_arranque` serialises starts and stops; it is held through the handshake
//    wait, so a second caller waits for the first start and then finds its daemon.
//  * `mutex_ranura` guards the slot; it is held only for look-ups and copies, for
//    the store at the end of a start and for the whole of a stop, never during a
//    request to the daemon. A daemon's identity and its token are copied under one
//    hold, so they always belong to the same daemon.
//
// Failures: every start failure is an `ErrorArranque`; `forma_depuracion` gives the
// text the pump shows after "canal: ". Deleting stale files, writing the stdin line
// and `canal.pid`, and the kills at stop and sweep are best-effort, never reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "almacen/medio.h"
#include "canal/cliente.h"
#include "plataforma/node.h"
#include "plataforma/proceso.h"
#include "plataforma/resultado.h"

namespace canal {

namespace fs = std::filesystem;

inline constexpr std::chrono::milliseconds kPlazoHandshakeMs{4000};
inline constexpr std::chrono::milliseconds kSondeoMs{20};  // the handshake file's look
inline constexpr std::chrono::milliseconds kEsperaBarridoMs{1500};
inline constexpr std::uint64_t kLatidoPorDefectoMs = 120;
inline constexpr int kSalidaPuertoOcupado = 69;

// ---------------------------------------------------------------------------
// Start failures

struct SinNode {};
struct Directorio { std::string texto; };
struct NoSpawnea { std::string texto; };
struct SinHandshake { bool publicado = false; };
struct MurioAlArrancar { std::optional<std::int32_t> codigo; };
struct PuertoOcupado { std::uint16_t puerto = 0; };
struct SinAzar {};
struct SinClaveSesion {};
using ErrorArranque =
    std::variant<SinNode, Directorio, NoSpawnea, SinHandshake, MurioAlArrancar, PuertoOcupado, SinAzar, SinClaveSesion>;

// "SinNode", "Directorio(\"…\")", "SinHandshake { publicado: true }",
// "MurioAlArrancar { codigo: Some(3) }", "PuertoOcupado { puerto: 8080 }", …
std::string forma_depuracion(const ErrorArranque& error);

// NoSpawnea with the system's error text.
ErrorArranque error_desde_texto(std::string texto);

// ---------------------------------------------------------------------------
// The service

struct IdentidadDaemon {
  std::string nonce;
  std::uint64_t gen = 0;
  std::uint32_t pid = 0;
  std::uint16_t puerto = 0;
};

// The registered daemon. Dropping it closes its handles; it never kills.
struct DaemonVivo {
  plataforma::Proceso hijo;
  std::string nonce;
  std::uint64_t gen = 0;
  std::uint32_t pid = 0;
  std::uint16_t puerto = 0;
  std::string token;
};

using BuscadorNode = std::function<std::optional<fs::path>()>;
using PeticionQr = std::function<std::optional<EstadoQr>(std::uint16_t, std::string_view, std::string_view, std::uint32_t)>;

class Canal {
 public:
  Canal(fs::path carpeta, fs::path script, std::optional<std::string> clave_sesion);
  Canal(const Canal&) = delete;
  Canal& operator=(const Canal&) = delete;
  // What dropping the service does: stop (and sweep), then wipe the session key.
  ~Canal();

  const fs::path& carpeta() const { return carpeta_; }
  const fs::path& script() const { return script_; }
  bool tiene_clave() const { return clave_sesion_.has_value(); }
  std::uint64_t generaciones() const { return generacion_.load(); }

  // Seams for tests: where Node is looked for, and variables added to the launch.
  void fijar_buscador_node(BuscadorNode b) { buscador_node_ = std::move(b); }
  void fijar_entorno_extra(std::vector<std::pair<std::string, std::string>> e) { entorno_extra_ = std::move(e); }

 private:
  friend std::expected<IdentidadDaemon, ErrorArranque> arrancar_canal(Canal&);
  friend bool parar(Canal&);
  friend std::optional<IdentidadDaemon> daemon_vivo(Canal&);
  friend std::optional<ClienteDiario> diario(Canal&);
  friend std::optional<medio::BandejaMedios> bandeja_medios(Canal&, std::string_view);
  friend std::optional<EstadoQr> con_daemon(Canal&, const PeticionQr&);

  fs::path carpeta_;
  fs::path script_;
  std::optional<std::string> clave_sesion_;  // set once at construction, then read-only
  BuscadorNode buscador_node_;
  std::vector<std::pair<std::string, std::string>> entorno_extra_;
  std::mutex mutex_arranque_;  // serialises starts and stops (see the header)
  std::mutex mutex_ranura_;    // guards ranura_
  std::optional<DaemonVivo> ranura_;
  std::atomic<std::uint64_t> generacion_{0};
};

// Builds the service: takes the process's master key and derives the `sesion-canal-v1`
// subkey; either failure leaves the key absent (and starts then fail
// `SinClaveSesion`). The channel folder is `plataforma::directorio_diagnostico()/canal`
// unless one is given.
std::unique_ptr<Canal> nuevo(fs::path carpeta, fs::path script);
fs::path carpeta_canal();
// The channel script: "../Resources/sidecar/canal.mjs", then "../../sidecar/canal.mjs",
// relative to the running executable's folder; the first regular file wins.
std::optional<fs::path> ruta_sidecar();
std::optional<fs::path> ruta_sidecar_desde(const fs::path& ejecutable);

// Dropping the service (stop, then wipe).
inline void soltar_canal(std::unique_ptr<Canal> c) { c.reset(); }

// The Node lookup the daemon runs on lives in the platform layer (plataforma/node.h);
// the channel's name for it stays.
using plataforma::buscar_node;
using plataforma::candidatos_node;

// TL_CANAL_PUERTO of the application: optional "+", digits, at most 65535; else 0.
std::uint16_t puerto_pedido();
std::uint16_t puerto_desde_texto(const char* texto);
// TL_CANAL_LATIDO_MS the same way as unsigned 64-bit; else 120.
std::uint64_t latido_desde_texto(const char* texto);

std::expected<IdentidadDaemon, ErrorArranque> arrancar_canal(Canal& canal);

// Polls every 20 ms for 4 s: our nonce's port, or SinHandshake / MurioAlArrancar /
// PuertoOcupado. A handshake is accepted even when the process already exited.
std::expected<std::uint16_t, ErrorArranque> esperar_handshake(const fs::path& carpeta, std::string_view nonce,
                                                              plataforma::Proceso& hijo);
// Nonce and port of a handshake file, or nothing when unreadable or malformed.
std::optional<std::pair<std::string, std::uint16_t>> leer_handshake(const fs::path& ruta);
// The same over the file's text.
std::optional<std::pair<std::string, std::uint16_t>> leer_handshake_texto(std::string_view texto);

void escribir_pid(Canal& canal, const IdentidadDaemon& id);
bool barrer_huerfanos(Canal& canal);
void matar_arbol(std::uint32_t pid);
bool parar(Canal& canal);
std::optional<IdentidadDaemon> daemon_vivo(Canal& canal);
std::optional<ClienteDiario> diario(Canal& canal);
bool hay_sesion(Canal& canal);
// The media tray (copies of the channel folder and both key texts), or nothing
// without a session key.
std::optional<medio::BandejaMedios> bandeja_medios(Canal& canal, std::string_view clave_maestra);

// Runs one pairing request with the live daemon outside the lock; `Ninguno` without
// a motivo when none runs, nothing when the answer was unusable.
std::optional<EstadoQr> con_daemon(Canal& canal, const PeticionQr& peticion);

}  // namespace canal
