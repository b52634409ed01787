/*
 * Runs the OCR script under Node as a child process and turns its end into a result or an error.
 * The request is one JSON text, built before the launch. One thread writes it to the child's input
 * and another drains both outputs, while the caller waits for the exit, so that a full pipe on one
 * side cannot block the other. One deadline bounds the writer and the wait. Once the child has
 * ended, both threads are joined and the collected output is interpreted.
 */
#include "documentos/ocr_sidecar.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "documentos/ocr_tubos.h"
#include "plataforma/descriptores.h"
#include "plataforma/hilo.h"
#include "plataforma/node.h"
#include "plataforma/proceso.h"
#include "plataforma/utf8.h"

namespace ocr {
namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

std::unexpected<ErrorOcr> falla(ErrorOcr e) { return std::unexpected<ErrorOcr>(std::move(e)); }

// Writes the request to the child's input until it is all written, the input breaks,
// or the deadline passes; closes the input at the end. Non-blocking writes under poll,
// so a child that stops reading holds this thread no longer than the run. SIGPIPE is
// blocked on this thread while it writes (a closed pipe is then EPIPE, also in a
// process that does not ignore it), and a pending one is taken back before it ends.
void escribir_pedido(plataforma::Descriptor entrada, std::shared_ptr<const std::string> pedido,
                     Reloj::time_point limite) {
  sigset_t pipe_sig, previa;
  sigemptyset(&pipe_sig);
  sigaddset(&pipe_sig, SIGPIPE);
  // Keeps the previous mask so that the thread leaves with the signal state it came with.
  pthread_sigmask(SIG_BLOCK, &pipe_sig, &previa);
  const int fd = entrada.fd();
  if (const int f = ::fcntl(fd, F_GETFL); f >= 0) ::fcntl(fd, F_SETFL, f | O_NONBLOCK);
  std::size_t hecho = 0;
  while (hecho < pedido->size()) {
    // Whole milliseconds, rounded down: with less than 1 ms left this is 0 and the writing stops.
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
    if (resta <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    // Waits at most a second at a time, which also keeps the value within `poll`'s int; the loop
    // then works out the remaining time again.
    const int listos = ::poll(&p, 1, static_cast<int>(std::min<long long>(resta, 1000)));
    if (listos < 0 && errno != EINTR) break;
    if (listos <= 0) continue;
    // Gives up only when the pipe reports trouble and is not writable; if both are set, the write
    // below finds out the error.
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) break;
    const ssize_t n = ::write(fd, pedido->data() + hecho, pedido->size() - hecho);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // a broken input, or a write that takes nothing: the answer decides
    hecho += static_cast<std::size_t>(n);
  }
  // Closing the input is what gives the child its end of file.
  entrada.reiniciar();
  const timespec nada{0, 0};
  // A SIGPIPE raised by the write is still pending on this thread. It has to be consumed before
  // the mask is restored, or it would be delivered then and could end the process.
  while (sigtimedwait(&pipe_sig, nullptr, &nada) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &previa, nullptr);
}

}  // namespace

std::optional<fs::path> buscar_sidecar_ocr_desde(const fs::path& ejecutable) {
  return plataforma::script_sidecar_desde(ejecutable, "ocr.mjs");
}

std::optional<fs::path> buscar_sidecar_ocr() { return plataforma::buscar_script_sidecar("ocr.mjs"); }

std::expected<std::string, ErrorOcr> armar_pedido(const fs::path& tessdata, std::uint8_t idioma,
                                                  const std::vector<extraccion::ImagenPagina>& imagenes) {
  if (imagenes.empty()) return falla(SinPaginas{});
  std::uint64_t total = 0;
  // Counts raw image bytes, before Base64 makes them a third larger, and refuses too many before
  // any of them is encoded.
  for (const auto& imagen : imagenes) total += imagen.datos.size();
  if (total > kMaximoImagenesBytes) return falla(PaginasGrandes{total, kMaximoImagenesBytes});
  nlohmann::ordered_json pedido = nlohmann::ordered_json::object();
  pedido["idioma"] = idioma == 0 ? "spa" : "eng";
  pedido["imagenes"] = paginas_a_json(imagenes);
  // The JSON writer throws on invalid UTF-8, and a path may hold any bytes, so it is repaired
  // first.
  pedido["modelos"] = plataforma::utf8_reparado(tessdata.string());
  return pedido.dump();
}

// Grows with the page count up to a fixed ceiling. No pages give 0 ms, but `armar_pedido` refuses
// an empty list before the deadline matters.
std::uint64_t plazo_ms(std::size_t paginas) {
  return std::min<std::uint64_t>(kPlazoPorPaginaMs * paginas, kPlazoMaximoMs);
}

Ocr correr_sidecar_con_plazo(const fs::path& script, const fs::path& node, const fs::path& tessdata,
                             std::uint8_t idioma, const std::vector<extraccion::ImagenPagina>& imagenes,
                             std::uint64_t plazo) {
  // Built first, so that a request that is refused starts no process.
  auto pedido = armar_pedido(tessdata, idioma, imagenes);
  if (!pedido) return falla(pedido.error());
  auto texto = std::make_shared<const std::string>(std::move(*pedido));

  plataforma::OpcionesProceso op;
  op.programa = node.string();
  op.argumentos = {script.string()};
  // The child runs in the script's own folder; a script path without a parent falls back to "/".
  op.directorio = script.has_parent_path() ? script.parent_path().string() : std::string("/");
  op.entrada_tubo = true;
  op.salida_tubo = true;
  op.errores_tubo = true;
  auto lanzado = plataforma::Proceso::lanzar(op);
  if (!lanzado) return falla(NoArranca{lanzado.error()});
  plataforma::Proceso hijo = std::move(*lanzado);
  const auto inicio = Reloj::now();
  // Counted from just after the launch, so Node's own start-up uses up part of the time.
  const auto limite = inicio + std::chrono::milliseconds(plazo);

  // Kills the whole group, since a grandchild could otherwise hold the pipes open and keep the
  // reader waiting, then waits for the child so that no zombie remains.
  auto matar = [&hijo] {
    hijo.matar_grupo();
    (void)hijo.esperar();
  };
  // What the reader hands back; shared, so a reader left behind writes into live memory.
  auto leido = std::make_shared<Salidas>();
  std::thread escritor, lector;
  try {
    escritor = plataforma::lanzar_hilo("tl-ocr-pedido",
                                       [entrada = std::make_shared<plataforma::Descriptor>(hijo.tomar_entrada()), texto,
                                        limite]() mutable { escribir_pedido(std::move(*entrada), texto, limite); });
    lector = plataforma::lanzar_hilo(
        "tl-ocr-lector", [salida = std::make_shared<plataforma::Descriptor>(hijo.tomar_salida()),
                          errores = std::make_shared<plataforma::Descriptor>(hijo.tomar_errores()),
                          leido]() mutable { *leido = leer_salidas(std::move(*salida), std::move(*errores)); });
  } catch (const std::system_error& e) {
    matar();
    // The writer may be running already when the second thread fails to start. Destroying a
    // joinable `std::thread` ends the program, so it is joined, after the kill has broken its
    // pipe.
    if (escritor.joinable()) escritor.join();
    return falla(NoArranca{std::string("no se pudo iniciar el hilo de la corrida: ") + e.what()});
  }

  for (;;) {
    auto estado = hijo.sondear_hasta(limite);
    if (!estado) {
      matar();
      // The child's state is unknown here, so the threads are not waited for; they share ownership
      // of the request and the output buffer, which therefore outlive this call.
      escritor.detach();
      lector.detach();
      return falla(NoArranca{estado.error()});
    }
    if (*estado) {
      escritor.join();
      // `leido` may be read only after this join, which makes the reader's writes visible here.
      lector.join();
      return leer_resultado_ocr((*estado)->codigo, leido->salida, leido->errores);
    }
    // Checked after the exit status, so a child that is seen to have ended at the deadline still
    // has its answer read.
    if (Reloj::now() >= limite) {
      matar();
      escritor.join();
      lector.join();
      // Reports the time allowed, not the time that passed.
      return falla(TiempoAgotado{plazo});
    }
  }
}

Ocr correr_sidecar(const fs::path& script, const fs::path& node, const fs::path& tessdata, std::uint8_t idioma,
                   const std::vector<extraccion::ImagenPagina>& imagenes) {
  return correr_sidecar_con_plazo(script, node, tessdata, idioma, imagenes, plazo_ms(imagenes.size()));
}

Ocr ejecutar_ocr(const fs::path& tessdata, std::uint8_t idioma, const std::vector<extraccion::ImagenPagina>& imagenes) {
  // The script is looked up before Node, so with both absent the error is `FaltaSidecar`.
  const auto script = buscar_sidecar_ocr();
  if (!script) return falla(FaltaSidecar{});
  const auto node = plataforma::buscar_node();
  if (!node) return falla(FaltaNode{});
  return correr_sidecar(*script, *node, tessdata, idioma, imagenes);
}

}  // namespace ocr
