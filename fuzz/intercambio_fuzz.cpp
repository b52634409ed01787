// Fuzz target of the request protocol as the back end speaks it, bytes on the socket
// included: the greeting, the reply line under the read budget, the proof and identity
// checks and each operation's reading of its reply (`ClienteDiario`'s four operations
// and the pairing state), against a daemon on 127.0.0.1 that says what the input says.
//
// Input: byte 0 picks the operation; then the daemon's greeting bytes, a zero byte and
// its reply bytes. Every "@P@" in the reply becomes the right server proof for the
// request it got, so inputs reach past the proof check. The client's clock never moves
// (a wait returns when the socket has something or is closed), so no input depends on
// how busy the machine is; the daemon closes its side after its reply.
//
// What must hold for any input: no fault, no hang; each failure is one of the
// protocol's texts; a reply accepted only with the right nonce and pid; nothing read
// past the 4096-byte budget.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/intercambio/ (tests/fuzz).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "canal/cliente.h"
#include "plataforma/hilo.h"
#include "plataforma/utf8.h"

namespace {

using canal::json;

const std::string kToken(64, 'a');
const std::string kNonce = "g1-p4242-t1826106789";
constexpr std::uint32_t kPid = 4242;

// A clock that stands still: a limit is never reached, and a wait ends when the socket
// is ready or hung up (the daemon below always hangs up), or after 5 s of real time.
class RelojQuieto final : public plataforma::Reloj {
 public:
  Punto ahora() const override { return Punto{}; }
  bool esperar(int fd, short evento, Punto) const override {
    pollfd p{fd, evento, 0};
    return ::poll(&p, 1, 5000) > 0;
  }
};

// The daemon: one connection per input, answered from the input's two parts.
class Daemon {
 public:
  Daemon() {
    escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escucha_, reinterpret_cast<sockaddr*>(&d), sizeof d);
    ::listen(escucha_, 4);
    socklen_t l = sizeof d;
    ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&d), &l);
    puerto_ = ntohs(d.sin_port);
    std::thread([this] { atender(); }).detach();
  }
  std::uint16_t puerto() const { return puerto_; }

  // Sets the next connection's greeting and reply.
  void preparar(std::string saludo, std::string respuesta) {
    std::lock_guard l(m_);
    saludo_ = std::move(saludo);
    respuesta_ = std::move(respuesta);
    hecho_ = false;
  }
  // Waits until that connection is over on the daemon's side too; gives back every
  // byte the daemon sent on it.
  std::string esperar_fin() {
    std::unique_lock l(m_);
    cambio_.wait(l, [&] { return hecho_; });
    return enviado_;
  }

 private:
  static std::string leer_linea(int fd) {
    std::string s;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') s.push_back(c);
    return s;
  }
  static void escribir(int fd, std::string_view s) { (void)::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

  void atender() {
    for (;;) {
      const int c = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string saludo, respuesta;
      {
        std::lock_guard l(m_);
        saludo = saludo_;
        respuesta = respuesta_;
      }
      escribir(c, saludo);
      // A greeting without its line end leaves the client waiting for the rest: it
      // ends where the daemon hangs up.
      if (saludo.find('\n') == std::string::npos) ::shutdown(c, SHUT_WR);
      // The proof the reply's "@P@" stands for: over the greeting's reto as the client
      // read it and the request's own reto and op.
      const auto saludo_json = canal::leer_json_linea(saludo.substr(0, saludo.find('\n')));
      const auto peticion = canal::leer_json_linea(leer_linea(c));
      std::string prueba;
      if (saludo_json && saludo_json->is_object() && peticion && peticion->is_object()) {
        prueba = canal::firmar(kToken, canal::kEtiquetaServidor, saludo_json->value("reto", ""),
                               peticion->value("reto", ""), peticion->value("op", ""));
      }
      for (std::size_t p; (p = respuesta.find("@P@")) != std::string::npos;) respuesta.replace(p, 3, prueba);
      if (peticion) escribir(c, respuesta);
      ::shutdown(c, SHUT_WR);
      {
        std::lock_guard l(m_);
        enviado_ = peticion ? saludo + respuesta : saludo;
      }
      char basura[256];
      while (::recv(c, basura, sizeof basura, 0) > 0) {
      }
      ::close(c);
      std::lock_guard l(m_);
      hecho_ = true;
      cambio_.notify_all();
    }
  }

  int escucha_ = -1;
  std::uint16_t puerto_ = 0;
  std::mutex m_;  // guards the fields below
  std::condition_variable cambio_;
  std::string saludo_, respuesta_, enviado_;
  bool hecho_ = true;
};

bool texto_de_llamada(const std::string& t, std::string_view op) {
  const std::string o = "`" + std::string(op) + "`";
  return t == o + ": el canal no responde" || t == o + ": el puerto habló y no es el canal" ||
         t == o + ": contestó otro, no nuestro canal" || t.starts_with("el canal rechazó " + o + ": ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  static const bool preparado = (plataforma::preparar_proceso(), true);
  static Daemon daemon;
  static const RelojQuieto reloj;
  (void)preparado;
  if (largo < 1) return 0;
  const std::string_view resto(reinterpret_cast<const char*>(datos + 1), largo - 1);
  const std::size_t cero = resto.find('\0');
  daemon.preparar(std::string(resto.substr(0, cero)),
                  cero == std::string_view::npos ? std::string() : std::string(resto.substr(cero + 1)));

  const canal::ClienteDiario cliente(kNonce, kToken, kPid, daemon.puerto(), reloj);
  using T = canal::ResultadoEnvio::Tipo;
  bool aceptada = false;
  switch (datos[0] % 5) {
    case 0: {
      const auto lote = cliente.leer_eventos();
      aceptada = lote.has_value() || !texto_de_llamada(lote.error(), "eventos");
      if (!lote && !texto_de_llamada(lote.error(), "eventos") && lote.error() != "el canal no devolvió `eventos`" &&
          lote.error() != "un evento del diario vino sin `seq`" && !lote.error().ends_with(" del diario no abre") &&
          !lote.error().ends_with(" vino sin `record`"))
        std::abort();
      break;
    }
    case 1: {
      const auto r = cliente.confirmar_hasta(18446744073709551615ull);
      aceptada = r.has_value();
      if (!r && !texto_de_llamada(r.error(), "confirmar")) std::abort();
      break;
    }
    case 2: {
      const auto id = cliente.pedir_id_envio();
      aceptada = id.has_value() || id.error() == "el canal no devolvió `id`";
      if (id ? id->empty() || plataforma::recortar_blancos(*id) != *id
             : !aceptada && !texto_de_llamada(id.error(), "id_envio"))
        std::abort();
      break;
    }
    case 3: {
      const auto r = cliente.enviar("34600000000@s.whatsapp.net", "hola", "BAE5F2A1C3D4E5F6",
                                    canal::MedioSaliente{"/tmp/prestamo/x.bin", "image/jpeg"});
      aceptada = r.tipo != T::Incierto;
      if (r.tipo == T::Aceptado && !r.motivo.empty()) std::abort();
      break;
    }
    default: {
      const auto bruto = canal::conectar_daemon_canal(daemon.puerto(), kToken, "qr", {}, reloj);
      const auto estado = canal::leer_estado_qr(bruto, kNonce, kPid);
      if (estado && !bruto) std::abort();
      if (bruto && (!bruto->is_object() || !bruto->contains("prueba"))) std::abort();
      aceptada = estado.has_value();
      break;
    }
  }
  // A reply taken must have ended within the exchange's read budget.
  const std::string enviado = daemon.esperar_fin();
  if (aceptada) {
    const std::size_t fin_saludo = enviado.find('\n');
    const std::size_t fin_respuesta = fin_saludo == std::string::npos ? fin_saludo : enviado.find('\n', fin_saludo + 1);
    if (fin_respuesta == std::string::npos || fin_respuesta >= canal::kPresupuestoLecturaBytes) std::abort();
  }
  return 0;
}
