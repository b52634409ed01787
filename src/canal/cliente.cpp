/*
 * Talks to the channel daemon over one loopback connection per operation, in JSON lines.
 * conectar_daemon_canal reads the daemon's challenge, sends the operation with a proof over both
 * sides' challenges, and accepts the reply only if its own proof matches. llamar then checks
 * nonce, pid and `ok`, and the ClienteDiario methods turn the reply into records, an id or a send
 * result; the QR requests skip llamar and go through leer_estado_qr. One total deadline covers the
 * exchange, with shorter ones inside it for each step. leer_medio uses no connection: it validates
 * the media part of a record already read.
 */
#include "canal/cliente.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "almacen/reposo.h"
#include "canal/clave_evento.h"
#include "canal/lectura.h"
#include "plataforma/bytes.h"
#include "plataforma/descriptores.h"
#include "plataforma/utf8.h"

namespace canal {
namespace {

using plataforma::Reloj;
using plataforma::fallo;

// The length is exact and uppercase is refused: a 16-byte challenge must be 32 digits and a
// SHA-256 must be 64.
bool es_hex_minuscula(std::string_view s, std::size_t largo) {
  return s.size() == largo &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Prefixes each field with its length in bytes, so different splits cannot give the same message:
// "ab","c" becomes 2␟ab1␟c while "a","bc" becomes 1␟a2␟bc, where ␟ is the byte 0x1f.
void campo(std::string& m, std::string_view x) {
  m += std::to_string(x.size());
  m.push_back('\x1f');
  m.append(x);
}

// Each operation's own deadline: 800 ms from now or the exchange's end, if sooner.
Reloj::Punto limite_operacion(const Reloj& reloj, Reloj::Punto limite_total) {
  return std::min(limite_total, reloj.ahora() + kOperacionMs);
}

// Connects without blocking, so the wait obeys the deadline. The socket stays non-blocking
// afterwards, and the read and write loops depend on that. An invalid descriptor stands for every
// kind of failure.
plataforma::Descriptor abrir_socket(std::uint16_t puerto, const Reloj& reloj, Reloj::Punto limite_total) {
  plataforma::Descriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valido()) return {};
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&dir), sizeof dir);
  if (r == 0) return s;
  // After EINPROGRESS or EINTR the connection goes on being set up in the background; calling
  // connect again would be wrong, so both cases wait for the socket to become writable.
  if (errno != EINPROGRESS && errno != EINTR) return {};
  if (!reloj.esperar(s.fd(), POLLOUT, limite_operacion(reloj, limite_total))) return {};
  int error = 0;
  socklen_t largo = sizeof error;
  // A socket also turns writable when the connection was refused; SO_ERROR tells the two apart.
  if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &largo) != 0 || error != 0) return {};
  return s;
}

bool escribir_linea(int fd, std::string_view datos, const Reloj& reloj, Reloj::Punto limite_total) {
  // Set once for the whole line, so a peer that drains it a few bytes at a time cannot extend the
  // time. leer_linea, by contrast, sets a new limit for each wait.
  auto limite = limite_operacion(reloj, limite_total);
  while (!datos.empty()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
    // application.
    ssize_t n = ::send(fd, datos.data(), datos.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // A send may take only part of the data; the view shrinks to what is left and the loop goes
      // on.
      datos.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!reloj.esperar(fd, POLLOUT, limite)) return false;
      continue;
    }
    // Part of the line may already have gone out by now, so the connection cannot be used for
    // another try; the caller gives it up.
    return false;
  }
  return true;
}

// Goes through all bytes and gathers the differences, so the time taken does not show where the
// first mismatch lies. Only a difference in length returns early, as with the empty text that
// stands for a missing proof.
bool iguales_tiempo_constante(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char acumulado = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    acumulado |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return acumulado == 0;
}

std::string nombre_op(std::string_view op) { return "`" + std::string(op) + "`"; }

// A JSON value that is a non-negative integer, as unsigned 64-bit.
std::optional<std::uint64_t> entero_no_negativo(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // Covers values held as signed integers, as numbers set from code may be. Negative numbers and
  // fractions, even 3.0, give nothing.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// Confirms that the reply comes from the very daemon the caller has registered and not from
// another launch. Since it also proves that `r` is an object, callers can look up members
// afterwards.
bool identidad_correcta(const json& r, std::string_view nonce, std::uint32_t pid) {
  if (!r.is_object()) return false;
  auto n = r.find("nonce");
  if (n == r.end() || !n->is_string() || n->get_ref<const std::string&>() != nonce) return false;
  auto p = r.find("pid");
  if (p == r.end()) return false;
  auto valor = entero_no_negativo(*p);
  // Compared in 64 bits, without narrowing: 4294967338, which is 2^32 + 42, does not pass for pid
  // 42.
  return valor && *valor < (1ull << 32) && *valor == pid;
}

}  // namespace

// The label keeps the two directions apart: a client proof sent back as the reply does not match
// the server one. The order of the fields is part of the protocol, so both ends must build the
// same message.
std::string firmar(std::string_view token, std::string_view etiqueta, std::string_view reto_daemon,
                   std::string_view reto_backend, std::string_view op) {
  std::string mensaje;
  campo(mensaje, etiqueta);
  campo(mensaje, reto_daemon);
  campo(mensaje, reto_backend);
  campo(mensaje, op);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  ::HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()),
         reinterpret_cast<const unsigned char*>(mensaje.data()), mensaje.size(), mac, &largo);
  // HMAC-SHA-256 gives 32 bytes, hence 64 lowercase hex digits.
  return plataforma::a_hex({mac, largo});
}

// The text is repaired before parsing, so one bad byte does not cost the whole line. Only what the
// strict parse refuses goes to leer_por_partes, over the same repaired text.
std::optional<json> leer_json_linea(std::string_view linea) {
  const std::string texto = json_sin_sustitutos_sueltos(plataforma::utf8_reparado(linea));
  auto j = json::parse(texto, nullptr, false);
  if (!j.is_discarded()) return j;
  return leer_por_partes(texto);
}

// Returns one line without its newline. The buffer outlives the call: if "A\nB" arrives at once,
// "A" is returned and "B" waits for the next call, so both lines of an exchange must share one
// EstadoLectura.
std::optional<std::string> leer_linea(int socket, EstadoLectura& estado) {
  for (;;) {
    auto nl = estado.buffer.find('\n');
    if (nl != std::string::npos) {
      std::string linea = estado.buffer.substr(0, nl);
      estado.buffer.erase(0, nl + 1);
      return plataforma::utf8_reparado(linea);
    }
    // The budget counts the bytes of all lines read with this state and bounds the memory a peer
    // can make us use. It is tested after the search, so a line already complete in the buffer is
    // still returned when nothing is left.
    if (estado.presupuesto == 0) return std::nullopt;
    // Each wait gets its own limit, but the limit of the whole exchange caps it, so a peer that
    // trickles bytes cannot hold the caller beyond that.
    if (!estado.reloj->esperar(socket, POLLIN, limite_operacion(*estado.reloj, estado.limite))) return std::nullopt;
    char trozo[kTrozoLecturaBytes];
    std::size_t pedir = std::min(kTrozoLecturaBytes, estado.presupuesto);
    ssize_t n = ::recv(socket, trozo, pedir, 0);
    // Nothing was received and nothing is spent; the wait above applies the deadline again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // Zero means the peer closed. An unfinished line left in the buffer is not returned, as it may
    // be cut short.
    if (n <= 0) return std::nullopt;
    estado.presupuesto -= static_cast<std::size_t>(n);
    estado.buffer.append(trozo, static_cast<std::size_t>(n));
  }
}

// SinRespuesta covers silence, timeouts and local failures; NoEsElCanal means that something
// answered but did not speak the protocol or could not prove knowledge of the token.
std::expected<json, FalloIntercambio> conectar_daemon_canal(std::uint16_t puerto, std::string_view token,
                                                           std::string_view op, const Parametros& parametros,
                                                           const Reloj& reloj) {
  const auto sin_respuesta = std::unexpected(FalloIntercambio::SinRespuesta);
  const auto no_es = std::unexpected(FalloIntercambio::NoEsElCanal);
  // Port 0 is never a listening port, so no connection is tried.
  if (puerto == 0) return sin_respuesta;
  const auto limite = reloj.ahora() + kIntercambioMs;
  auto s = abrir_socket(puerto, reloj, limite);
  if (!s.valido()) return sin_respuesta;
  EstadoLectura lectura;
  lectura.limite = limite;
  lectura.reloj = &reloj;

  auto saludo_linea = leer_linea(s.fd(), lectura);
  if (!saludo_linea) return sin_respuesta;
  auto saludo = leer_json_linea(*saludo_linea);
  if (!saludo || !saludo->is_object()) return no_es;
  auto reto = saludo->find("reto");
  // The challenge must have the exact expected form before it goes into the signed message.
  if (reto == saludo->end() || !reto->is_string() || !es_hex_minuscula(reto->get_ref<const std::string&>(), 32)) {
    return no_es;
  }
  const std::string reto_daemon = *reto;

  // Our own challenge is new for each exchange, so a reply recorded from an earlier one carries a
  // proof that no longer matches.
  auto azar = plataforma::bytes_aleatorios(16);
  if (!azar) return sin_respuesta;
  const std::string reto_backend = plataforma::a_hex(*azar);

  json peticion = json::object();
  peticion["op"] = op;
  peticion["reto"] = reto_backend;
  peticion["prueba"] = firmar(token, kEtiquetaCliente, reto_daemon, reto_backend, op);
  // Written after the fixed members, so a parameter named `op`, `reto` or `prueba` would replace
  // one of them; callers must not use those names.
  for (const auto& [clave, valor] : parametros) peticion[clave] = valor;
  // nlohmann's object keeps its keys in ascending byte order, as the wire form asks.
  std::string linea = peticion.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";

  // Last point at which giving up is sure to leave the operation unsent. From the next line on, no
  // answer does not tell whether the daemon carried it out.
  if (reloj.ahora() >= limite) return sin_respuesta;
  if (!escribir_linea(s.fd(), linea, reloj, limite)) return sin_respuesta;

  auto respuesta_linea = leer_linea(s.fd(), lectura);
  if (!respuesta_linea) return sin_respuesta;
  auto recortada = plataforma::recortar_blancos(*respuesta_linea);
  if (recortada.empty()) return sin_respuesta;
  auto respuesta = leer_json_linea(recortada);
  if (!respuesta) return no_es;

  // Stays empty for a reply that is not an object or carries no text proof, and then cannot equal
  // the 64 digits expected.
  std::string prueba;
  if (respuesta->is_object()) {
    auto p = respuesta->find("prueba");
    if (p != respuesta->end() && p->is_string()) prueba = *p;
  }
  // Computed over the same two challenges and the same operation, so a valid reply to another
  // operation is refused too.
  const std::string esperada = firmar(token, kEtiquetaServidor, reto_daemon, reto_backend, op);
  if (!iguales_tiempo_constante(prueba, esperada)) return no_es;
  // Moved, never copied: a copy walks the value recursively, and a reply may nest
  // far deeper than any record is allowed to.
  return std::move(*respuesta);
}

std::string motivo_de(const json& r) {
  if (r.is_object()) {
    auto m = r.find("motivo");
    if (m != r.end() && m->is_string()) return *m;
  }
  return "sin motivo";
}

// Adds to the exchange the checks the journal operations share, and turns each failure into text
// that names the operation.
plataforma::Resultado<json> llamar(std::uint16_t puerto, std::string_view nonce, std::string_view token,
                                   std::uint32_t pid, std::string_view op, const Parametros& parametros,
                                   const Reloj& reloj) {
  auto r = conectar_daemon_canal(puerto, token, op, parametros, reloj);
  if (!r) {
    if (r.error() == FalloIntercambio::SinRespuesta) return fallo(nombre_op(op) + ": el canal no responde");
    return fallo(nombre_op(op) + ": el puerto habló y no es el canal");
  }
  if (!identidad_correcta(*r, nonce, pid)) return fallo(nombre_op(op) + ": contestó otro, no nuestro canal");
  // Only a literal `ok: false` is a refusal. A reply without `ok`, or with another type there,
  // goes on to the caller, which looks for the members it needs.
  auto ok = r->find("ok");
  if (ok != r->end() && ok->is_boolean() && !ok->get<bool>()) {
    return fallo("el canal rechazó " + nombre_op(op) + ": " + motivo_de(*r));
  }
  return std::move(*r);
}

// Uses its own list instead of recursion, so a very deep value cannot exhaust the call stack. The
// root is level 1 and scalars count: [[1]] has 3 levels, so it exceeds a limit of 2 but not of 3.
bool mas_hondo_que(const json& valor, std::size_t tope) {
  // Each entry: a value and its level.
  std::vector<std::pair<const json*, std::size_t>> pendientes{{&valor, 1}};
  while (!pendientes.empty()) {
    const auto [v, nivel] = pendientes.back();
    pendientes.pop_back();
    // Stops at the first value that is too deep, without visiting the rest.
    if (nivel > tope) return true;
    if (v->is_structured())
      for (const json& hijo : *v) pendientes.emplace_back(&hijo, nivel + 1);
  }
  return false;
}

// Two kinds of trouble: a fault in the batch itself fails the whole call, while a record that
// cannot be used stays in the list with `rechazo` set, so its `seq` is still accounted for.
plataforma::Resultado<std::vector<RegistroDiario>> leer_lote(const json& r) {
  auto ev = r.find("eventos");
  if (ev == r.end() || !ev->is_array()) return fallo("el canal no devolvió `eventos`");
  std::vector<RegistroDiario> salida;
  for (const auto& e : *ev) {
    std::optional<std::uint64_t> seq;
    if (e.is_object()) {
      auto s = e.find("seq");
      if (s != e.end()) seq = entero_no_negativo(*s);
    }
    // Without a number the event could be neither confirmed nor named, so the whole batch fails.
    if (!seq) return fallo("un evento del diario vino sin `seq`");
    auto corrupto = e.find("corrupto");
    if (corrupto != e.end() && corrupto->is_boolean() && corrupto->get<bool>()) {
      // A corrupt entry ends the batch but does not discard what came before. From 5, 6 and a
      // corrupt 7 the caller gets 5 and 6; a batch that begins with 7 fails and names it.
      if (salida.empty()) return fallo("el registro " + std::to_string(*seq) + " del diario no abre");
      break;
    }
    auto record = e.find("record");
    if (record == e.end()) return fallo("el evento " + std::to_string(*seq) + " vino sin `record`");
    auto tipo = e.find("tipo");
    RegistroDiario reg;
    reg.seq = *seq;
    // A missing or non-text kind reads as "notify"; the case of an unreadable kind is caught
    // further down.
    reg.tipo = (tipo != e.end() && tipo->is_string()) ? tipo->get<std::string>() : "notify";
    if (es_ilegible(*record)) {
      // Kept as the text it came as, so what is set aside loses nothing.
      reg.rechazo = "el registro " + std::to_string(*seq) + " del diario no es JSON legible";
      reg.record = texto_ilegible(*record);
    } else if (mas_hondo_que(*record, kProfundidadRegistro)) {
      // The record itself is not stored here, only the reason and its number.
      reg.rechazo = "el registro " + std::to_string(*seq) + " del diario anida más de " +
                    std::to_string(kProfundidadRegistro) + " niveles";
    } else {
      // Copied only after the depth check: copying a json value recurses once per level, and the
      // limit keeps that bounded.
      reg.record = *record;
      // Its kind unread, it cannot be told how to apply.
      if (tipo != e.end() && es_ilegible(*tipo))
        reg.rechazo = "el registro " + std::to_string(*seq) + " del diario no es JSON legible";
    }
    salida.push_back(std::move(reg));
  }
  return salida;
}

plataforma::Resultado<std::vector<RegistroDiario>> ClienteDiario::leer_eventos() const {
  auto r = llamar(puerto_, nonce_, token_, pid_, "eventos", {}, *reloj_);
  if (!r) return fallo(r.error());
  return leer_lote(*r);
}

// Success means that the daemon answered, proved itself and did not refuse; nothing else in the
// reply is read.
plataforma::Vacio ClienteDiario::confirmar_hasta(std::uint64_t hasta) const {
  auto r = llamar(puerto_, nonce_, token_, pid_, "confirmar", {{"hasta", hasta}}, *reloj_);
  if (!r) return fallo(r.error());
  return {};
}

plataforma::Resultado<std::string> ClienteDiario::pedir_id_envio() const {
  auto r = llamar(puerto_, nonce_, token_, pid_, "id_envio", {}, *reloj_);
  if (!r) return fallo(r.error());
  auto id = r->find("id");
  if (id != r->end() && id->is_string()) {
    auto recortado = plataforma::recortar_blancos(id->get_ref<const std::string&>());
    // An id made only of blanks counts as missing.
    if (!recortado.empty()) return std::string(recortado);
  }
  return fallo("el canal no devolvió `id`");
}

// Every path ends in a result, never in an error of its own. Accepted, in flight and rejected need
// an explicit word from the daemon.
ResultadoEnvio ClienteDiario::enviar(std::string_view jid, std::string_view texto, std::string_view id,
                                     const std::optional<MedioSaliente>& medio) const {
  Parametros p{{"jid", jid}, {"texto", plataforma::utf8_reparado(texto)}, {"id", id}};
  if (medio) {
    p.emplace_back("medio_ruta", plataforma::utf8_reparado(medio->ruta));
    p.emplace_back("medio_mime", medio->mime);
  }
  using T = ResultadoEnvio::Tipo;
  auto r = llamar(puerto_, nonce_, token_, pid_, "enviar", p, *reloj_);
  // Any failure of llamar, from silence to `ok: false`, becomes Incierto with its text: none of
  // them brings a `resultado` that settles whether the message went out.
  if (!r) return {T::Incierto, r.error()};
  auto res = r->find("resultado");
  std::string resultado = (res != r->end() && res->is_string()) ? res->get<std::string>() : "";
  if (resultado == "aceptado") return {T::Aceptado, ""};
  if (resultado == "en_vuelo") return {T::EnVuelo, motivo_de(*r)};
  if (resultado == "rechazado") return {T::Rechazado, motivo_de(*r)};
  // Also reached when `resultado` is missing or is a word not listed above, so an unknown answer
  // is never taken for a delivery or a rejection.
  return {T::Incierto, motivo_de(*r)};
}

// Nothing means the answer was unusable: a failed exchange, another daemon, an unknown state or a
// code that cannot be drawn. A state is returned only for a reply that was understood.
std::optional<EstadoQr> leer_estado_qr(const std::expected<json, FalloIntercambio>& resultado,
                                       std::string_view nonce, std::uint32_t pid) {
  if (!resultado) return std::nullopt;
  const json& r = *resultado;
  if (!identidad_correcta(r, nonce, pid)) return std::nullopt;
  EstadoQr e;
  // A missing or malformed counter reads as 0 and does not spoil the rest of the reply.
  if (auto n = r.find("qr_n"); n != r.end()) e.n = entero_no_negativo(*n).value_or(0);
  auto estado = r.find("estado");
  if (estado == r.end() || !estado->is_string()) return std::nullopt;
  const std::string& s = estado->get_ref<const std::string&>();
  using T = EstadoQr::Tipo;
  if (s == "expirado") {
    e.tipo = T::Expirado;
  } else if (s == "vinculado") {
    e.tipo = T::Vinculado;
  } else if (s == "no_conecta") {
    e.tipo = T::NoConecta;
  } else if (s == "ninguno") {
    e.tipo = T::Ninguno;
    auto m = r.find("motivo");
    if (m != r.end() && m->is_number_integer()) {
      if (m->is_number_unsigned()) {
        auto u = m->get<std::uint64_t>();
        // `motivo` is kept as a signed 64-bit number. A larger unsigned value is left out rather
        // than wrapped to a negative one, and the state remains Ninguno.
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) e.motivo = static_cast<std::int64_t>(u);
      } else {
        e.motivo = m->get<std::int64_t>();
      }
    }
  } else if (s == "vigente") {
    auto v = r.find("vence_en_ms");
    std::optional<std::uint64_t> vence = v != r.end() ? entero_no_negativo(*v) : std::nullopt;
    // A code without a lifetime between 1 and 60000 ms is reported as expired and never drawn: 0
    // and 60001 are out, 1 and 60000 are in. The upper bound also makes the later cast to 32 bits
    // lossless.
    if (!vence || *vence < 1 || *vence > 60000) {
      e.tipo = T::Expirado;
      return e;
    }
    auto q = r.find("qr");
    std::string texto = (q != r.end() && q->is_string()) ? q->get<std::string>() : "";
    auto matriz = qr::generar_qr(texto);
    if (!matriz) return std::nullopt;
    e.tipo = T::Vigente;
    e.matriz = std::move(*matriz);
    e.vence_en_ms = static_cast<std::uint32_t>(*vence);
  } else {
    return std::nullopt;
  }
  return e;
}

std::optional<EstadoQr> pedir_qr(std::uint16_t puerto, std::string_view nonce, std::string_view token,
                                 std::uint32_t pid) {
  // Calls the exchange directly and not llamar, so `ok` is not looked at; the reply is judged by
  // its identity and its `estado`.
  return leer_estado_qr(conectar_daemon_canal(puerto, token, "qr", {}), nonce, pid);
}

std::optional<EstadoQr> vincular(std::uint16_t puerto, std::string_view nonce, std::string_view token,
                                 std::uint32_t pid) {
  // The reply to the pairing request has the same form as that of "qr", so one reader serves both.
  return leer_estado_qr(conectar_daemon_canal(puerto, token, "vincular", {}), nonce, pid);
}

// Returns the member repaired and trimmed. Missing, not a text and blank all give the same error,
// which names the member.
plataforma::Resultado<std::string> campo_texto(const json& medio, std::string_view clave) {
  auto v = medio.find(std::string(clave));
  if (v != medio.end() && v->is_string()) {
    const std::string reparado = plataforma::utf8_reparado(v->get_ref<const std::string&>());
    auto t = plataforma::recortar_blancos(reparado);
    if (!t.empty()) return std::string(t);
  }
  return fallo("el medio vino sin `" + std::string(clave) + "`");
}

// Checks in a fixed order, `medio`, `key.id`, `bytes`, `sha256`, `archivo`, `mime`, and the first
// one that fails gives the reason. Nothing partly filled is returned.
plataforma::Resultado<medio::MedioEntrante> leer_medio(const json& record) {
  const json* m = nullptr;
  if (record.is_object()) {
    auto it = record.find("medio");
    if (it != record.end()) m = &*it;
  }
  if (!m) return plataforma::rechazo("el registro de medio vino sin `medio`");
  medio::MedioEntrante salida;
  // The key is the id of the message the medium belongs to; a record without one has
  // nothing to attach to.
  auto id = id_whatsapp(record);
  if (!id) return plataforma::rechazo("el registro de medio no trae `key.id`");
  salida.clave = std::move(*id);
  std::optional<std::uint64_t> bytes;
  if (m->is_object()) {
    auto b = m->find("bytes");
    if (b != m->end()) bytes = entero_no_negativo(*b);
  }
  // The range is checked before the cast to signed: zero, a negative number or one above INT64_MAX
  // is refused with the same text as a missing size.
  if (!bytes || *bytes < 1 || *bytes > static_cast<std::uint64_t>(INT64_MAX)) return plataforma::rechazo("el medio vino sin `bytes`");
  salida.bytes = static_cast<std::int64_t>(*bytes);
  if (!m->is_object()) return plataforma::rechazo("el medio vino sin `sha256`");
  auto sha = campo_texto(*m, "sha256");
  if (!sha) return plataforma::rechazo(sha.error());
  // campo_texto has already trimmed the value, so blanks around the digest are tolerated, while
  // uppercase digits or another length are not.
  if (!es_hex_minuscula(*sha, 64)) return plataforma::rechazo("el sha256 del medio no son 64 hexadecimales en minúscula");
  salida.sha256 = std::move(*sha);
  auto archivo = campo_texto(*m, "archivo");
  if (!archivo) return plataforma::rechazo(archivo.error());
  salida.archivo = std::move(*archivo);
  auto mime = campo_texto(*m, "mime");
  if (!mime) return plataforma::rechazo(mime.error());
  salida.mime = std::move(*mime);
  return salida;
}

}  // namespace canal
