// Map: the line channel; the reader; writing with a deadline; the start; the slot.
#include "documentos/embeddings_sidecar.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "documentos/embeddings_descarga.h"
#include "plataforma/bytes.h"
#include "plataforma/hilo.h"
#include "plataforma/node.h"
#include "plataforma/utf8.h"

namespace embeddings {
namespace fs = std::filesystem;
using json = nlohmann::json;
using plataforma::fallo;
using Reloj = std::chrono::steady_clock;

namespace {
constexpr const char* kNoContesto = "el sidecar de embeddings no contestó a tiempo";
constexpr const char* kMurio = "el sidecar de embeddings murió";
}  // namespace

// ---------------------------------------------------------------------------
// The line channel

EmisorLineas::~EmisorLineas() {
  if (!estado_) return;
  {
    std::lock_guard<std::mutex> c(estado_->mutex);
    // Changed under the mutex so that a receiver between its test and its sleep cannot miss it;
    // the notification then lets `esperar_linea` report the death at once instead of at its
    // deadline.
    estado_->emisor_vivo = false;
  }
  estado_->cambio.notify_all();
}

bool EmisorLineas::enviar(std::string linea) {
  {
    std::lock_guard<std::mutex> c(estado_->mutex);
    // False tells the reader thread that nobody will take the line, and it ends.
    if (!estado_->receptor_vivo) return false;
    estado_->lineas.push_back(std::move(linea));
  }
  estado_->cambio.notify_all();
  return true;
}

ReceptorLineas::~ReceptorLineas() {
  if (!estado_) return;
  {
    std::lock_guard<std::mutex> c(estado_->mutex);
    estado_->receptor_vivo = false;
    // Lines nobody can take any more are freed here rather than when the sender goes.
    estado_->lineas.clear();
  }
  if (estado_->receptor_ido.valido()) {
    // An eventfd takes an 8-byte count. It wakes a reader blocked in `poll`, and since
    // `leer_linea` only polls it and does not read it, the signal stays up even if the reader was
    // busy at that moment.
    const std::uint64_t uno = 1;
    (void)!::write(estado_->receptor_ido.fd(), &uno, sizeof uno);
  }
}

bool ReceptorLineas::cerrado() const {
  std::lock_guard<std::mutex> c(estado_->mutex);
  // A queued line keeps the channel open even after the sender has gone, because it can still be
  // received.
  return !estado_->emisor_vivo && estado_->lineas.empty();
}

std::pair<EmisorLineas, ReceptorLineas> crear_canal_lineas() {
  auto e = std::make_shared<EstadoCanalLineas>();
  // Non-blocking, so that the write in the receiver's destructor cannot hang.
  e->receptor_ido.reiniciar(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  return {EmisorLineas(e), ReceptorLineas(e)};
}

// Takes the oldest line, waiting up to `limite`. A limit of zero or less still takes a line that
// is already queued.
plataforma::Resultado<std::string> esperar_linea(ReceptorLineas& receptor, std::chrono::milliseconds limite) {
  auto& e = *receptor.estado_;
  std::unique_lock<std::mutex> c(e.mutex);
  const bool hay = e.cambio.wait_for(c, std::max(limite, std::chrono::milliseconds(0)),
                                     [&] { return !e.lineas.empty() || !e.emisor_vivo; });
  // Looked at before the reasons for failure, so an answer that arrived just before the child's
  // end is still delivered.
  if (!e.lineas.empty()) {
    std::string linea = std::move(e.lineas.front());
    e.lineas.pop_front();
    return linea;
  }
  // `hay` is the condition's last value: false means that time ran out with the sender alive, true
  // with an empty queue means that the sender has gone.
  if (!hay) return fallo(kNoContesto);
  return fallo(kMurio);
}

// ---------------------------------------------------------------------------
// The reader

plataforma::Resultado<std::optional<std::string>> LectorLineas::leer_linea() {
  std::size_t desde = 0;
  for (;;) {
    std::size_t nl = pendiente_.find('\n', desde);
    if (nl != std::string::npos || fin_) {
      // Only possible at the end of input, since a found line feed means that the buffer is not
      // empty.
      if (pendiente_.empty()) return std::optional<std::string>{};
      std::string linea;
      if (nl == std::string::npos) {
        linea = std::exchange(pendiente_, {});  // a last line without "\n" comes whole
      } else {
        linea = pendiente_.substr(0, nl);
        pendiente_.erase(0, nl + 1);
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
      }
      // Repairing changes only invalid text, so a difference means that the line was not UTF-8.
      if (plataforma::utf8_reparado(linea) != linea) return fallo("línea que no es UTF-8");
      return std::optional<std::string>(std::move(linea));
    }
    // The bytes already searched hold no line feed; the next search starts behind them, so a long
    // line arriving in many pieces is not scanned again from its start.
    desde = pendiente_.size();
    if (parada_ >= 0) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {parada_, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return fallo("leer: " + plataforma::texto_errno(errno));
      }
      // The stop signal wins over data that is ready: with the receiver gone, the data has no
      // taker.
      if (p[1].revents != 0) return std::optional<std::string>{};
    }
    char buf[kBufferLectorBytes];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fallo("leer: " + plataforma::texto_errno(errno));
    if (n == 0) {
      // Goes round once more to hand out an unfinished last line; the call after that finds the
      // buffer empty and reports the end.
      fin_ = true;
      continue;
    }
    pendiente_.append(buf, static_cast<std::size_t>(n));
  }
}

// Moves lines from the child's output to the channel until the output ends, a read fails, a line
// is not UTF-8 or the receiver goes. The reason is not passed on: the other side only sees the
// channel close.
void hilo_lector(EmisorLineas emisor, plataforma::Descriptor salida) {
  LectorLineas lector(salida.fd(), emisor.receptor_ido());
  for (;;) {
    auto l = lector.leer_linea();
    if (!l || !*l) break;
    if (!emisor.enviar(std::move(**l))) break;
  }
  salida.reiniciar();
  // `emisor` goes here: the receiver sees the channel closed.
}

// ---------------------------------------------------------------------------
// Writing with a deadline

namespace {

// `intercambio` treats the two bad outcomes differently: after `fallo` it starts a new child and
// writes again, after `vencido` it gives up.
enum class Escrito { hecho, fallo, vencido };

// Writes all of `datos` to the non-blocking descriptor before `plazo`. SIGPIPE is kept
// blocked on this thread while it writes (and a pending one is taken back), so a child
// that died never ends the process, whatever the process-wide rule.
std::pair<Escrito, std::string> escribir_con_plazo(int fd, std::string_view datos, Reloj::time_point plazo) {
  sigset_t pipe_set, anterior;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pendientes;
  sigpending(&pendientes);
  // Noted before writing, because a SIGPIPE that was already waiting belongs to someone else and
  // must still be pending afterwards.
  const bool ya_pendiente = sigismember(&pendientes, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &anterior);
  std::pair<Escrito, std::string> r{Escrito::hecho, ""};
  bool epipe = false;
  while (!datos.empty()) {
    ssize_t n = ::write(fd, datos.data(), datos.size());
    if (n > 0) {
      // A pipe may take only part of the data; the loop goes on with what is left.
      datos.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(plazo - Reloj::now()).count();
      // The rest is cut to whole milliseconds, so less than 1 ms left counts as expired.
      if (resta <= 0) {
        r = {Escrito::vencido, ""};
        break;
      }
      // Waits for room for at most a second at a time, then tries the write again and works out
      // the remaining time anew. With 2500 ms left, the first wait is 1000 ms.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(resta, 1000)));
      continue;
    }
    epipe = n < 0 && errno == EPIPE;
    r = {Escrito::fallo, n < 0 ? plataforma::texto_errno(errno) : "escritura vacía"};
    break;
  }
  // Blocked, the SIGPIPE of our own failed write would be delivered as soon as the mask is
  // restored. It is taken with a zero wait, and only if none was pending before.
  if (epipe && !ya_pendiente) {
    const timespec cero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &cero) == -1 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
  return r;
}

Reloj::time_point plazo_desde_ahora(std::chrono::milliseconds limite) { return Reloj::now() + limite; }

std::chrono::milliseconds resta_hasta(Reloj::time_point plazo) {
  // Clamped at zero, so a deadline already past becomes an immediate look rather than a negative
  // wait.
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(plazo - Reloj::now()));
}

// One JSON value, or the parser's description.
plataforma::Resultado<json> leer_json(const std::string& texto) {
  try {
    return json::parse(texto);
  } catch (const json::exception& e) {
    return fallo(e.what());
  }
}

// A member of an object, or none (also when the value is no object).
const json* miembro(const json& j, const char* clave) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(clave);
  return it == j.end() ? nullptr : &*it;
}

// The kill comes first: waiting for a child that still runs could block for as long as it lives.
void matar_y_esperar(plataforma::Proceso& p) {
  p.matar_grupo();
  (void)p.esperar();
}

}  // namespace

// ---------------------------------------------------------------------------
// The two answers

VeredictoArranque leer_arranque(const std::string& linea) {
  auto valor = leer_json(linea);
  if (!valor) return {fallo("el arranque contestó algo que no es JSON: " + valor.error()), false};
  const json& j = *valor;
  auto campo = [&j](const char* clave) { return miembro(j, clave); };
  const json* listo = campo("listo");
  // Only the boolean true counts: "listo" as a string or a number goes to the failure branch
  // below.
  if (listo != nullptr && listo->is_boolean() && listo->get<bool>()) {
    const json* dim = campo("dim");
    // 1024 written as a float (1024.0) is not the integer 1024.
    const bool dim_1024 = dim != nullptr && dim->is_number_integer() &&
                          (dim->is_number_unsigned() ? dim->get<std::uint64_t>() == kDimension
                                                     : dim->get<std::int64_t>() == static_cast<std::int64_t>(kDimension));
    if (dim_1024) return {{}, false};
    return {fallo("el motor declaró otra dimensión"), true};
  }
  const json* motivo = campo("fallo");
  return {fallo("el motor no cargó: " +
                (motivo != nullptr && motivo->is_string() ? motivo->get<std::string>() : std::string("sin motivo"))),
          true};
}

// The second value of the result says whether the process must be thrown away. Only an answer with
// another id asks for that; the other failures concern this one request and keep the child.
LecturaVectores leer_vectores(const std::string& linea, std::string_view id, std::size_t n) {
  auto valor = leer_json(linea);
  if (!valor) return {fallo("respuesta ilegible: " + valor.error()), false};
  const json& j = *valor;
  auto campo = [&j](const char* clave) { return miembro(j, clave); };
  const json* id_respuesta = campo("id");
  // Requests and answers are matched by order alone, so a foreign id means that the two sides are
  // out of step and later answers would be wrong too.
  if (id_respuesta == nullptr || !id_respuesta->is_string() || id_respuesta->get_ref<const std::string&>() != id) {
    return {fallo("el sidecar contestó otro pedido: se descarta el proceso"), true};
  }
  // Looked at before the vectors, so the child's own reason is reported instead of a missing list.
  if (const json* f = campo("fallo"); f != nullptr && f->is_string()) {
    return {fallo("el sidecar no vectorizó: " + f->get<std::string>()), false};
  }
  const json* vectores = campo("vectores");
  if (vectores == nullptr || !vectores->is_array()) return {fallo("respuesta sin vectores"), false};
  // Position is the only link between a text and its vector, so a different count cannot be used
  // even in part.
  if (vectores->size() != n) {
    return {fallo(std::to_string(n) + " textos y " + std::to_string(vectores->size()) + " vectores"), false};
  }
  std::vector<Vector> salida;
  salida.reserve(n);
  for (const auto& v : *vectores) {
    if (!v.is_array()) return {fallo("un vector que no es lista"), false};
    if (v.size() != kDimension) {
      return {fallo("un vector mide " + std::to_string(v.size()) + ", no " + std::to_string(kDimension)), false};
    }
    Vector vector;
    vector.reserve(kDimension);
    // Anything that is no number, such as null, becomes 0.0 and keeps its place, so the vector
    // still has its full length.
    for (const auto& x : v) vector.push_back(x.is_number() ? static_cast<float>(x.get<double>()) : 0.0f);
    salida.push_back(std::move(vector));
  }
  return {std::move(salida), false};
}

// ---------------------------------------------------------------------------
// The start

std::optional<fs::path> buscar_sidecar_embed() { return plataforma::buscar_script_sidecar("embed.mjs"); }

// The lookups are plain members, so another caller can hand in its own. The model folder is a
// function too, asked at each start rather than fixed here.
ArranqueSidecar arranque_del_programa() {
  ArranqueSidecar a;
  a.buscar_script = buscar_sidecar_embed;
  a.buscar_node = [] { return plataforma::buscar_node(); };
  a.carpeta_modelos = carpeta_modelo;
  return a;
}

// Launches Node with the script, sends the configuration line and waits for the first answer. On
// success the caller owns the child, its input and the receiver. On failure a child that was
// launched is either killed and reaped here, or moved into `dejado` so that the caller can reap it
// later.
plataforma::Resultado<SidecarEmbed> arrancar_sidecar(const fs::path& carpeta_modelos, const ArranqueSidecar& arranque,
                                                     std::optional<plataforma::Proceso>* dejado) {
  auto script = arranque.buscar_script();
  if (!script) return fallo("no está embed.mjs");
  auto node = arranque.buscar_node();
  if (!node) return fallo("no hay Node en las rutas absolutas");
  plataforma::OpcionesProceso op;
  op.programa = node->string();
  op.argumentos = {script->string()};
  // A bare file name has no parent folder, so the root stands in for it.
  op.directorio = script->has_parent_path() ? script->parent_path().string() : std::string("/");
  op.entrada_tubo = true;
  op.salida_tubo = true;
  // Nobody would read an error pipe here, and a full one would block the child.
  op.errores_tubo = false;
  auto hijo = plataforma::Proceso::lanzar(op);
  if (!hijo) return fallo("embed.mjs no arrancó: " + hijo.error());
  // From here a failure leaves the child to end by itself: its input closes with our
  // end of the pipe, and `embed.mjs` ends when its input ends.
  auto dejar = [&](std::string texto) -> plataforma::Resultado<SidecarEmbed> {
    if (dejado != nullptr) dejado->emplace(std::move(*hijo));
    return fallo(std::move(texto));
  };
  plataforma::Descriptor entrada = hijo->tomar_entrada();
  if (!entrada.valido()) return dejar("sin stdin");
  plataforma::Descriptor salida = hijo->tomar_salida();
  if (!salida.valido()) return dejar("sin stdout");
  auto [emisor, receptor] = crear_canal_lineas();
  try {
    plataforma::lanzar_hilo("tl-embed-lector",
                            [e = std::make_shared<EmisorLineas>(std::move(emisor)),
                             s = std::make_shared<plataforma::Descriptor>(std::move(salida))]() mutable {
                              hilo_lector(std::move(*e), std::move(*s));
                            })
        .detach();
  } catch (const std::system_error& e) {
    // Closing the input before leaving the child is what lets it end; the same pair of steps is
    // repeated at the failures below.
    entrada.reiniciar();
    return dejar(e.code().message());
  }
  // `escribir_con_plazo` depends on this: on a blocking descriptor a full pipe would hold the
  // write past its deadline. The other flags are read first and kept.
  if (int f = ::fcntl(entrada.fd(), F_GETFL); f < 0 || ::fcntl(entrada.fd(), F_SETFL, f | O_NONBLOCK) < 0) {
    entrada.reiniciar();
    return dejar("configurar embed.mjs: " + plataforma::texto_errno(errno));
  }
  // One deadline for the whole start: if writing the configuration takes 2 s of 180, the first
  // answer has 178 s left.
  const auto plazo = plazo_desde_ahora(arranque.limite_arranque);
  // `dump` escapes line feeds inside strings, so the message is exactly one line and the added
  // "\n" ends it.
  const std::string configuracion = json{{"dir_modelos", carpeta_modelos.string()}}.dump(
                                        -1, ' ', false, json::error_handler_t::replace) +
                                    "\n";
  if (auto [como, error] = escribir_con_plazo(entrada.fd(), configuracion, plazo); como != Escrito::hecho) {
    entrada.reiniciar();
    return dejar("configurar embed.mjs: " + (como == Escrito::vencido ? std::string("no leyó a tiempo") : error));
  }
  auto primera = esperar_linea(receptor, resta_hasta(plazo));
  if (!primera) {
    entrada.reiniciar();
    return dejar(primera.error());
  }
  const VeredictoArranque veredicto = leer_arranque(*primera);
  // The input travels with the child, since closing it would make `embed.mjs` end.
  if (veredicto.resultado) return SidecarEmbed{std::move(*hijo), std::move(entrada), std::move(receptor)};
  if (!veredicto.matar) {
    entrada.reiniciar();
    return dejar(veredicto.resultado.error());
  }
  matar_y_esperar(*hijo);
  return fallo(veredicto.resultado.error());
}

// Leaves the receiver to the owner: when `sidecar_` is reset, its destructor wakes and ends the
// reader thread.
void descartar_sidecar(SidecarEmbed& sidecar) {
  matar_y_esperar(sidecar.proceso);
  sidecar.entrada.reiniciar();
}

// ---------------------------------------------------------------------------
// The slot

RanuraEmbed::RanuraEmbed(ArranqueSidecar arranque) : arranque_(std::move(arranque)) {}

RanuraEmbed::~RanuraEmbed() { detener(); }

void RanuraEmbed::reapar_dejados() {
  // Only asks and does not wait: a child still running stays in the list for the next exchange.
  // One that can no longer be asked is dropped as well.
  std::erase_if(dejados_, [](plataforma::Proceso& p) {
    auto s = p.sondear();
    return !s || s->has_value();
  });
}

plataforma::Vacio RanuraEmbed::arrancar_en_ranura() {
  std::optional<plataforma::Proceso> dejado;
  auto s = arrancar_sidecar(arranque_.carpeta_modelos(), arranque_, &dejado);
  // Stored before the failure is returned, otherwise nobody would hold the child that was left to
  // end by itself.
  if (dejado) dejados_.push_back(std::move(*dejado));
  if (!s) return fallo(s.error());
  sidecar_.emplace(std::move(*s));
  return {};
}

plataforma::Resultado<std::vector<Vector>> RanuraEmbed::pedir_vectores(const std::vector<std::string>& textos) {
  // Answered without the lock, so an empty request neither waits for another exchange nor starts
  // the sidecar.
  if (textos.empty()) return std::vector<Vector>{};
  if (textos.size() > kMaxTextosPorPedido) {
    return fallo("hasta " + std::to_string(kMaxTextosPorPedido) + " textos por pedido");
  }
  // Held for the whole exchange, start included: one request at a time, so the next line received
  // belongs to the request just written.
  std::lock_guard<std::mutex> c(mutex_);
  if (envenenada_) return fallo("candado envenenado");
  try {
    return intercambio(textos);
  } catch (...) {
    // An exception may leave the slot half way through an exchange, with an answer still to come.
    // From then on each request that reaches the lock is refused rather than risking another's
    // vectors.
    envenenada_ = true;
    return fallo("candado envenenado");
  }
}

// Must be called with `mutex_` held.
plataforma::Resultado<std::vector<Vector>> RanuraEmbed::intercambio(const std::vector<std::string>& textos) {
  reapar_dejados();
  auto descartar = [&] {
    if (sidecar_) descartar_sidecar(*sidecar_);
    sidecar_.reset();
  };
  // A child that already ended (its output closed, or it was reaped) is replaced before
  // the request is written, rather than losing this request to it.
  if (sidecar_) {
    auto s = sidecar_->proceso.sondear();
    if (!s || s->has_value() || sidecar_->lineas.cerrado()) descartar();
  }
  if (!sidecar_) {
    if (auto a = arrancar_en_ranura(); !a) return fallo(a.error());
  }
  const std::string id = plataforma::nuevo_id();
  const std::string linea = json{{"id", id}, {"textos", textos}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  const auto limite = arranque_.limite_por_texto * static_cast<std::int64_t>(textos.size());
  // Set after the start, so a slow start does not use up the request's time. At 10 s per text, 3
  // texts get 30 s for writing and answer together.
  auto plazo = plazo_desde_ahora(limite);
  auto [como, error] = escribir_con_plazo(sidecar_->entrada.fd(), linea, plazo);
  // The child may have ended between the probe and the write. One new child gets the same line
  // with a fresh deadline; the id can be reused because the new process has no older answers.
  if (como == Escrito::fallo) {
    descartar();
    if (auto a = arrancar_en_ranura(); !a) return fallo(a.error());
    plazo = plazo_desde_ahora(limite);
    std::tie(como, error) = escribir_con_plazo(sidecar_->entrada.fd(), linea, plazo);
    if (como == Escrito::fallo) return fallo("el sidecar no recibe: " + error);
  }
  if (como == Escrito::vencido) {
    // Part of the line may already be in the pipe; the next request would be glued to it, so this
    // child cannot be kept.
    descartar();
    return fallo("el sidecar no recibe: no leyó el pedido a tiempo");
  }
  auto respuesta = esperar_linea(sidecar_->lineas, resta_hasta(plazo));
  if (!respuesta) {
    // After a timeout the answer could still arrive and be taken for the next request's, so the
    // process goes with it.
    descartar();
    return fallo(respuesta.error());
  }
  LecturaVectores lectura = leer_vectores(*respuesta, id, textos.size());
  if (lectura.descartar) descartar();
  return std::move(lectura.vectores);
}

// Waits for an exchange in progress. Calling it again does nothing, and a later request would
// start a new sidecar. A poisoned slot is left as it is.
void RanuraEmbed::detener() {
  std::lock_guard<std::mutex> c(mutex_);
  if (envenenada_) return;
  if (sidecar_) {
    descartar_sidecar(*sidecar_);
    sidecar_.reset();
  }
}

std::optional<pid_t> RanuraEmbed::pid_vivo() {
  std::lock_guard<std::mutex> c(mutex_);
  if (!sidecar_) return std::nullopt;
  // The pid of the child in the slot, without probing it: one that ended by itself is still
  // reported until the next exchange replaces it.
  return sidecar_->proceso.pid();
}

// Created on first use, once even with several threads. Its destructor does not run at exit, so
// the child is stopped only by an explicit `detener`.
RanuraEmbed& ranura() {
  // Never destroyed: threads that outlive main may still be waiting on it.
  static RanuraEmbed* r = new RanuraEmbed(arranque_del_programa());
  return *r;
}

}  // namespace embeddings
