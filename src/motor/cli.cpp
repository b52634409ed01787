#include "motor/cli.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "plataforma/descriptores.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "plataforma/utf8.h"

namespace cli {

using plataforma::fallo;
using Reloj = std::chrono::steady_clock;

namespace {

std::atomic<std::uint64_t> g_corridas{0};  // the marker's run counter

// Only where a cancel flag has no descriptor to watch: how often it is looked at.
constexpr std::chrono::milliseconds kVistazoBanderaSinAviso{20};

// What one reader thread fills, owned jointly by the run and the thread.
struct Buffer {
  std::mutex mutex;  // guards bytes and terminado
  std::condition_variable fin;  // signalled once, when terminado turns true
  std::string bytes;
  bool terminado = false;
};

// Reads the pipe to its end (or to its first error) in 8192-byte pieces.
void hilo_lector(plataforma::Descriptor tubo, std::shared_ptr<Buffer> buffer) {
  char trozo[kTrozoLectura];
  for (;;) {
    const ssize_t n = ::read(tubo.fd(), trozo, sizeof trozo);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> c(buffer->mutex);
    buffer->bytes.append(trozo, static_cast<std::size_t>(n));
  }
  tubo.reiniciar();
  std::lock_guard<std::mutex> c(buffer->mutex);
  buffer->terminado = true;
  buffer->fin.notify_all();
}

// Writes all the bytes, then closes the child's input (its end of input). A child
// that exits or is killed without reading makes the write fail, which ends the
// thread. SIGPIPE is blocked in this thread, so a broken pipe is EPIPE here even in
// a process that did not ignore it.
void hilo_escritor(plataforma::Descriptor tubo, std::shared_ptr<const std::string> datos) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  std::string_view resto = *datos;
  while (!resto.empty()) {
    const ssize_t n = ::write(tubo.fd(), resto.data(), resto.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    resto.remove_prefix(static_cast<std::size_t>(n));
  }
  tubo.reiniciar();
  // A SIGPIPE left pending for this thread is dropped with it.
}

std::string leer_buffer(const std::shared_ptr<Buffer>& buffer) {
  std::string copia;
  {
    std::lock_guard<std::mutex> c(buffer->mutex);
    copia = buffer->bytes;
  }
  return plataforma::utf8_reparado(copia);
}

std::uint64_t ms_desde(Reloj::time_point inicio) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - inicio).count());
}

ResultadoCli con_error(std::string texto, Reloj::time_point inicio) {
  ResultadoCli r;
  r.error = std::move(texto);
  r.ms = ms_desde(inicio);
  return r;
}

// Kills the child's group unless it was reaped, then reaps it; errors ignored.
void matar_y_recoger(plataforma::Proceso& hijo) {
  hijo.matar_grupo();
  (void)hijo.esperar();
}

}  // namespace

std::string codigo_de_salida(const std::optional<std::int32_t>& codigo) {
  return codigo ? "Some(" + std::to_string(*codigo) + ")" : std::string("None");
}

std::string nueva_marca() {
  const auto desde_epoca = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(desde_epoca).count();
  const std::uint64_t n = g_corridas.fetch_add(1);
  return "tl-sondeo-" + std::to_string(::getpid()) + "-" + std::to_string(nanos < 0 ? 0 : nanos) + "-" +
         std::to_string(n);
}

bool es_archivo_regular(const std::string& ruta) {
  struct stat st {};
  // A zero byte would end the path early: "/bin/sh\0/claude" would name /bin/sh.
  if (ruta.empty() || ruta.find('\0') != std::string::npos) return false;
  return ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

plataforma::Resultado<ResultadoCli> ejecutar(PeticionCli peticion) {
  if (!es_archivo_regular(peticion.programa)) return fallo("no es un ejecutable: " + peticion.programa);
  const Reloj::time_point inicio = Reloj::now();

  plataforma::OpcionesProceso op;
  op.programa = peticion.programa;
  op.argumentos = std::move(peticion.argumentos);
  op.heredar_entorno = peticion.sidecar;
  op.entorno = std::move(peticion.entorno);
  if (!peticion.sidecar) op.entorno.emplace_back(kVariableMarca, nueva_marca());
  op.directorio = peticion.directorio.string();
  op.entrada_tubo = peticion.entrada.has_value();
  op.salida_tubo = true;
  op.errores_tubo = !peticion.sidecar;
  auto lanzado = plataforma::Proceso::lanzar(op);
  if (!lanzado) return con_error(lanzado.error(), inicio);
  plataforma::Proceso hijo = std::move(*lanzado);

  // The threads own their pipe ends from here; the child's copies are its own.
  auto salida = std::make_shared<Buffer>();
  auto errores = std::make_shared<Buffer>();
  try {
    if (peticion.entrada) {
      auto datos = std::make_shared<const std::string>(std::move(*peticion.entrada));
      plataforma::lanzar_hilo("tl-cli-escritor", [tubo = std::make_shared<plataforma::Descriptor>(hijo.tomar_entrada()),
                                                  datos]() mutable { hilo_escritor(std::move(*tubo), datos); })
          .detach();
    }
    plataforma::lanzar_hilo("tl-cli-lector", [tubo = std::make_shared<plataforma::Descriptor>(hijo.tomar_salida()),
                                              salida]() mutable { hilo_lector(std::move(*tubo), salida); })
        .detach();
    if (op.errores_tubo) {
      plataforma::lanzar_hilo("tl-cli-lector", [tubo = std::make_shared<plataforma::Descriptor>(hijo.tomar_errores()),
                                                errores]() mutable { hilo_lector(std::move(*tubo), errores); })
          .detach();
    } else {
      errores->terminado = true;
    }
  } catch (const std::exception& e) {
    // Without its readers the run cannot go on (a full pipe would stall the child).
    matar_y_recoger(hijo);
    return con_error(std::string("no se pudo arrancar un hilo de la ejecución: ") + e.what(), inicio);
  }

  ResultadoCli r;
  r.lanzado = true;
  // Held well below what the clock's nanoseconds can count (some 292 years).
  const std::uint64_t limite_ms = std::clamp<std::uint64_t>(peticion.limite_ms, 1, kLimiteMaximoMs);
  const Reloj::time_point plazo = inicio + std::chrono::milliseconds(static_cast<std::int64_t>(limite_ms));
  const int despertar = peticion.cancelar ? peticion.cancelar->descriptor() : -1;
  for (;;) {
    // A flag without a descriptor (none could be made) is looked at every so often.
    const Reloj::time_point hasta =
        peticion.cancelar && despertar < 0 ? std::min(plazo, Reloj::now() + kVistazoBanderaSinAviso) : plazo;
    auto estado = hijo.sondear_hasta(hasta, despertar);
    if (!estado) {
      matar_y_recoger(hijo);
      ResultadoCli roto = con_error(estado.error(), inicio);
      roto.lanzado = true;
      return roto;
    }
    if (estado->has_value()) {
      // A child ended by a signal has no exit code: `status` stays empty.
      if ((*estado)->codigo) r.status = *(*estado)->codigo;
      break;
    }
    if (peticion.cancelar && peticion.cancelar->levantada()) {
      r.abortado = true;
      break;
    }
    if (Reloj::now() >= plazo) {
      r.agotado = true;
      break;
    }
  }
  matar_y_recoger(hijo);

  // One grace for both readers; one still running after it (a grandchild holds the
  // pipe open) is left to end on its own.
  const auto gracia = Reloj::now() + std::chrono::milliseconds(kGraciaLectoresMs);
  for (const auto& b : {salida, errores}) {
    std::unique_lock<std::mutex> c(b->mutex);
    b->fin.wait_until(c, gracia, [&] { return b->terminado; });
  }
  r.salida = leer_buffer(salida);
  r.errores = leer_buffer(errores);
  r.ms = ms_desde(inicio);
  return r;
}

Entorno entorno_permitido() {
  Entorno e;
  for (std::string_view nombre : kPermitidas) {
    const std::string n(nombre);
    if (auto v = variable_texto(n.c_str())) e.emplace_back(n, std::move(*v));
  }
  return e;
}

plataforma::Resultado<ResultadoCli> ejecutar_con_entorno(const std::string& programa,
                                                         const std::vector<std::string>& argumentos,
                                                         std::uint64_t limite_ms) {
  PeticionCli p;
  p.programa = programa;
  p.argumentos = argumentos;
  std::error_code ec;
  p.directorio = std::filesystem::temp_directory_path(ec);
  if (ec) p.directorio = "/tmp";
  p.entorno = entorno_permitido();
  p.limite_ms = limite_ms;
  return ejecutar(std::move(p));
}

plataforma::Vacio validar_ruta(const std::string& ruta) {
  const std::filesystem::path p(ruta);
  std::string nombre = p.has_filename() ? p.filename().string() : std::string();
  if (plataforma::utf8_reparado(nombre) != nombre) nombre.clear();
  if (nombre != "claude" && nombre != "codex")
    return fallo("esta puerta solo ejecuta los CLI del producto (claude/codex), no `" + nombre + "`");
  if (!p.is_absolute() || !es_archivo_regular(ruta)) return fallo("la ruta del CLI no es un archivo absoluto: " + ruta);
  return {};
}

nlohmann::ordered_json serializar_resultado(const ResultadoCli& r) {
  nlohmann::ordered_json j;
  j["status"] = r.status ? nlohmann::ordered_json(*r.status) : nlohmann::ordered_json(nullptr);
  j["stdout"] = r.salida;
  j["stderr"] = r.errores;
  j["agotado"] = r.agotado;
  j["abortado"] = r.abortado;
  j["error"] = r.error ? nlohmann::ordered_json(plataforma::utf8_reparado(*r.error)) : nlohmann::ordered_json(nullptr);
  j["ms"] = r.ms;
  j["fugados"] = r.fugados;
  return j;
}

plataforma::Resultado<nlohmann::ordered_json> lunvare_cli_ejecutar(const std::string& ruta,
                                                                   const std::vector<std::string>& argv,
                                                                   std::uint64_t limite_ms) {
  auto r = ejecutar_con_entorno(ruta, argv, limite_ms);
  if (!r) return fallo(r.error());
  return serializar_resultado(*r);
}

}  // namespace cli
