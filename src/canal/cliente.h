// The request protocol spoken with the running channel daemon, and the journal
// client `ClienteDiario`.
//
// One request per TCP connection to 127.0.0.1: the daemon greets with its `reto`,
// the back end sends one line with its own `reto`, the op, its parameters and the
// client proof, the daemon answers one line carrying the server proof, its launch
// nonce and its pid. Both proofs are HMAC-SHA256 keyed by the launch token.
// Limits: the exchange has 2.4 s from the start of the connect; the connect, each
// read and the write 800 ms or the time left, whichever is smaller; at most 4096
// bytes are read in one exchange, greeting included, in reads of at most 256.
// The limits are measured on the `plataforma::Reloj` given (the system's unless a
// caller passes its own), which also does every wait on the socket.
//
// Nothing here holds a lock or shared state: any thread may run requests, each on
// its own socket with its own copy of the identity. Failures are the Spanish texts
// below, naming the op in backquotes; nothing is logged here.
//   "`op`: el canal no responde"              nothing usable came back
//   "`op`: el puerto habló y no es el canal"  a peer failed the greeting or proof checks
//   "`op`: contestó otro, no nuestro canal"   nonce or pid of another daemon
//   "el canal rechazó `op`: motivo"           the daemon refused (ok false)
// plus the journal and send-id texts of `leer_eventos` and `pedir_id_envio`.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/medio.h"
#include "canal/qr.h"
#include "plataforma/reloj.h"
#include "plataforma/resultado.h"

namespace canal {

using json = nlohmann::json;

inline constexpr std::string_view kEtiquetaCliente = "tl-canal-pide";    // 13 characters
inline constexpr std::string_view kEtiquetaServidor = "tl-canal-firma";  // 14 characters
inline constexpr std::chrono::milliseconds kIntercambioMs{2400};
inline constexpr std::chrono::milliseconds kOperacionMs{800};
inline constexpr std::size_t kPresupuestoLecturaBytes = 4096;
inline constexpr std::size_t kTrozoLecturaBytes = 256;
// The deepest nesting a journal record may have (its own value at level 1). Real
// WhatsApp events stay far below it; a deeper one is refused, never copied or walked.
inline constexpr std::size_t kProfundidadRegistro = 128;

enum class FalloIntercambio { SinRespuesta, NoEsElCanal };

using Parametros = std::vector<std::pair<std::string, json>>;

// HMAC-SHA256 over F(label) F(daemon reto) F(back-end reto) F(op), with F(x) the
// decimal byte length, 0x1F and the bytes; keyed by the token's 64 ASCII
// characters; 64 lowercase hex digits.
std::string firmar(std::string_view token, std::string_view etiqueta, std::string_view reto_daemon,
                   std::string_view reto_backend, std::string_view op);

// Read state of one exchange: bytes past the last line, the budget left, the deadline
// and the clock it is measured on.
struct EstadoLectura {
  std::string buffer;
  std::size_t presupuesto = kPresupuestoLecturaBytes;
  plataforma::Reloj::Punto limite;
  const plataforma::Reloj* reloj = &plataforma::reloj_sistema();
};

// The next line (before the first newline, invalid UTF-8 replaced), or nothing when
// the budget or the time ran out, the read failed or the peer closed.
std::optional<std::string> leer_linea(int socket, EstadoLectura& estado);

// A line of the daemon's as JSON (invalid UTF-8 replaced first, then each escaped
// lone surrogate, both by U+FFFD), or nothing when it is not JSON. A line that does
// not parse whole is read piece by piece (canal/lectura.h): a member, a journal
// element or an element's member that still cannot be read comes as a binary value
// holding its text, so one unreadable record costs only itself. The greeting, every
// reply and so every journal record are read by it.
std::optional<json> leer_json_linea(std::string_view linea);

// One exchange: the reply object, or why there was none. Port 0 opens nothing.
std::expected<json, FalloIntercambio> conectar_daemon_canal(std::uint16_t puerto, std::string_view token,
                                                           std::string_view op, const Parametros& parametros,
                                                           const plataforma::Reloj& reloj = plataforma::reloj_sistema());

// One exchange with the identity and refusal checks; the failure texts above.
plataforma::Resultado<json> llamar(std::uint16_t puerto, std::string_view nonce, std::string_view token,
                                   std::uint32_t pid, std::string_view op, const Parametros& parametros,
                                   const plataforma::Reloj& reloj = plataforma::reloj_sistema());

// `motivo` when it is text, else "sin motivo".
std::string motivo_de(const json& respuesta);

// ---------------------------------------------------------------------------
// The journal and send interfaces

struct RegistroDiario {
  std::uint64_t seq = 0;
  std::string tipo;  // "notify" when the daemon gave none or a non-text value
  // Null when `rechazo` is set for its depth; the text it came as when it could not be
  // read.
  json record;
  // Why the record can never be read, when it cannot: "el registro {} del diario anida
  // más de {} niveles", or "el registro {} del diario no es JSON legible" (its record
  // or its kind did not parse). Such a record keeps its place in the batch, so the pass
  // can set it aside and acknowledge past it.
  std::string rechazo;
};

struct ResultadoEnvio {
  enum class Tipo { Aceptado, EnVuelo, Rechazado, Incierto };
  Tipo tipo = Tipo::Incierto;
  std::string motivo;  // EnVuelo and Rechazado: the daemon's reason; Incierto: the failure text
};

struct MedioSaliente {
  std::string ruta;  // a plaintext file in the loan folder
  std::string mime;
};

// Reading and acknowledging the journal (the journal pass holds one for a cycle).
class DiarioCanal {
 public:
  virtual ~DiarioCanal() = default;
  virtual plataforma::Resultado<std::vector<RegistroDiario>> leer_eventos() const = 0;
  virtual plataforma::Vacio confirmar_hasta(std::uint64_t hasta) const = 0;
};

// Obtaining a send id and sending (the outbox dispatcher).
class EnvioCanal {
 public:
  virtual ~EnvioCanal() = default;
  virtual plataforma::Resultado<std::string> pedir_id_envio() const = 0;
  virtual ResultadoEnvio enviar(std::string_view jid, std::string_view texto, std::string_view id,
                                const std::optional<MedioSaliente>& medio) const = 0;
};

// A copy of the live daemon's launch nonce, token, pid and port, and the clock its
// limits are measured on (which must outlive it). It keeps no other state; a request
// through a copy of a daemon since replaced reaches nothing or fails the proof.
class ClienteDiario final : public DiarioCanal, public EnvioCanal {
 public:
  ClienteDiario(std::string nonce, std::string token, std::uint32_t pid, std::uint16_t puerto,
                const plataforma::Reloj& reloj = plataforma::reloj_sistema())
      : nonce_(std::move(nonce)), token_(std::move(token)), pid_(pid), puerto_(puerto), reloj_(&reloj) {}

  plataforma::Resultado<std::vector<RegistroDiario>> leer_eventos() const override;
  plataforma::Vacio confirmar_hasta(std::uint64_t hasta) const override;
  plataforma::Resultado<std::string> pedir_id_envio() const override;
  ResultadoEnvio enviar(std::string_view jid, std::string_view texto, std::string_view id,
                        const std::optional<MedioSaliente>& medio) const override;

  const std::string& nonce() const { return nonce_; }
  std::uint32_t pid() const { return pid_; }
  std::uint16_t puerto() const { return puerto_; }

 private:
  std::string nonce_;
  std::string token_;
  std::uint32_t pid_;
  std::uint16_t puerto_;
  const plataforma::Reloj* reloj_;
};

// The named entry points of the protocol, over any client.
inline plataforma::Resultado<std::vector<RegistroDiario>> leer_eventos(const ClienteDiario& c) { return c.leer_eventos(); }
inline plataforma::Vacio confirmar_hasta(const ClienteDiario& c, std::uint64_t hasta) { return c.confirmar_hasta(hasta); }
inline plataforma::Resultado<std::string> pedir_id_envio(const ClienteDiario& c) { return c.pedir_id_envio(); }
inline ResultadoEnvio enviar(const ClienteDiario& c, std::string_view jid, std::string_view texto, std::string_view id,
                             const std::optional<MedioSaliente>& medio = std::nullopt) {
  return c.enviar(jid, texto, id, medio);
}

// Whether `valor` nests deeper than `tope` levels (a scalar is one level). Walks
// without recursion and stops as soon as it knows, so any depth is safe to ask about.
bool mas_hondo_que(const json& valor, std::size_t tope);

// Parses an `eventos` reply (shared by the client and its tests). A record nested
// deeper than kProfundidadRegistro comes with `rechazo` set and a null `record`; one
// that could not be read, with `rechazo` set and its text as `record`.
plataforma::Resultado<std::vector<RegistroDiario>> leer_lote(const json& respuesta);

// ---------------------------------------------------------------------------
// Pairing state

struct EstadoQr {
  enum class Tipo { Vigente, Expirado, Vinculado, Ninguno, NoConecta };
  Tipo tipo = Tipo::Ninguno;
  qr::MatrizQr matriz;                 // Vigente: the rendered pairing code
  std::uint32_t vence_en_ms = 0;       // Vigente: 1 to 60000
  std::uint64_t n = 0;                 // Vigente, Expirado: the code's sequence number
  std::optional<std::int64_t> motivo;  // Ninguno: the daemon's integer reason
};

// A reply the renderer refuses (`qr::generar_qr`), like any other unreadable one,
// gives nothing.
std::optional<EstadoQr> leer_estado_qr(const std::expected<json, FalloIntercambio>& resultado,
                                       std::string_view nonce, std::uint32_t pid);
std::optional<EstadoQr> pedir_qr(std::uint16_t puerto, std::string_view nonce, std::string_view token,
                                 std::uint32_t pid);
std::optional<EstadoQr> vincular(std::uint16_t puerto, std::string_view nonce, std::string_view token,
                                 std::uint32_t pid);

// ---------------------------------------------------------------------------
// Media records

// The media record inside a journal record's value. Texts:
//   "el registro de medio vino sin `medio`", "el registro de medio no trae `key.id`",
//   "el medio vino sin `bytes`", "el medio vino sin `{}`" (sha256, archivo, mime),
//   "el sha256 del medio no son 64 hexadecimales en minúscula".
// Every failure lies in the record, so each is definitive. The record's key is its
// `key.id` (`id_whatsapp`), whatever its first letters.
plataforma::Resultado<medio::MedioEntrante> leer_medio(const json& record);

// The trimmed, non-empty text of `clave` in the medio object, or
// "el medio vino sin `{clave}`".
plataforma::Resultado<std::string> campo_texto(const json& medio, std::string_view clave);

}  // namespace canal
