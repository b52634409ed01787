// The program as `make run` builds it, in the real window: no outside service is
// configured in a default build, so every screen that would call one (the account
// step, the cloud channels' tiles and dialogs, the cloud inbox, the feedback form)
// says so in the chosen language, and the page sends nothing anywhere: it makes no
// request of its own, and the Content-Security-Policy refuses one to a loopback
// server standing where a double of the tests would. The local product is usable
// with no account. A screenshot of each of those screens in the six languages and
// both themes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

using e2e::Json;
using namespace std::chrono_literals;

// Every way the page could reach an address, recorded before it goes (once per page:
// a reload starts a new one).
constexpr const char* kGrabadora = R"JS(
  if (!window.__salidas) {
    const salidas = (window.__salidas = []);
    const anotar = (via, destino) => salidas.push(via + ' ' + String(destino && destino.url ? destino.url : destino));
    const pedir = window.fetch;
    window.fetch = function (destino, opciones) { anotar('fetch', destino); return pedir.call(this, destino, opciones); };
    const Fuente = window.EventSource;
    window.EventSource = function (destino, opciones) { anotar('EventSource', destino); return new Fuente(destino, opciones); };
    const Zocalo = window.WebSocket;
    window.WebSocket = function (destino, protocolos) { anotar('WebSocket', destino); return new Zocalo(destino, protocolos); };
    const abrir = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (metodo, destino) { anotar('XMLHttpRequest', destino); return abrir.apply(this, arguments); };
    if (navigator.sendBeacon) {
      const baliza = navigator.sendBeacon.bind(navigator);
      navigator.sendBeacon = (destino, datos) => { anotar('sendBeacon', destino); return baliza(destino, datos); };
    }
  }
  return true;)JS";

// What the page asked for and every resource it loaded from anywhere but itself.
constexpr const char* kLoQueSalio = R"JS(
  const propias = (n) => n.startsWith(location.origin) || n.startsWith('data:') || n.startsWith('blob:');
  return (window.__salidas || []).concat(
    performance.getEntriesByType('resource').map((e) => e.name).filter((n) => !propias(n)).map((n) => 'recurso ' + n));)JS";

struct Idioma {
  const char* codigo;
  // The feedback notice, as this language's catalogue has it: one text is enough to
  // tell that the screens follow the chosen language.
  const char* aviso_feedback;
};
constexpr Idioma kIdiomas[] = {
    {"es", "Esta versión de Tovik Lunvare no tiene configurado el envío de comentarios, así que desde acá no se manda nada a Tovik."},
    {"es-ES", "Esta versión de Tovik Lunvare no tiene configurado el envío de comentarios, así que desde aquí no se envía nada a Tovik."},
    {"en", "This version of Tovik Lunvare has no feedback service configured, so nothing is sent to Tovik from here."},
    {"it", "Questa versione di Tovik Lunvare non ha configurato l’invio dei commenti, quindi da qui non si invia niente a Tovik."},
    {"fr", "Cette version de Tovik Lunvare n’a pas d’envoi de commentaires configuré : rien n’est donc envoyé à Tovik d’ici."},
    {"zh", "此版本的 Tovik Lunvare 未配置反馈发送，因此不会从这里向 Tovik 发送任何内容。"},
};

// A loopback listener on a free port: where a double of the outside services would be.
class Escucha {
 public:
  Escucha() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &largo) != 0) {
      return;
    }
    puerto_ = ntohs(a.sin_port);
  }
  ~Escucha() {
    if (fd_ >= 0) ::close(fd_);
  }
  int puerto() const { return puerto_; }
  // Connections that reached it so far.
  int aceptadas() {
    int n = 0;
    for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++n) ::close(c);
    return n;
  }

 private:
  int fd_ = -1;
  int puerto_ = 0;
};

class SinServicios : public ::testing::Test {
 protected:
  void SetUp() override {
    TL_REQUIERE(herramientas::hay_pantalla(), "no display");
    if (std::string(TL_SERVICIOS_DEL_PROGRAMA) != "") {
      GTEST_SKIP() << "esta compilación tiene servicios de fuera configurados: " << TL_SERVICIOS_DEL_PROGRAMA;
    }
    std::string error;
    programa_ = e2e::abrir_instalacion_nueva(error);
    ASSERT_TRUE(programa_) << error;
    grabar();
  }

  e2e::Sesion& s() { return programa_->sesion(); }

  void grabar() { ASSERT_TRUE(s().ejecutar(kGrabadora)) << s().ultimo_error(); }

  // What left the page since it was loaded, kept across reloads.
  void anotar_salidas() {
    auto r = s().ejecutar(kLoQueSalio);
    ASSERT_TRUE(r && r->is_array()) << s().ultimo_error();
    for (const auto& x : *r) salidas_.push_back(x.get<std::string>());
  }

  void recargar_en(const std::string& idioma, const std::string& tema) {
    anotar_salidas();
    ASSERT_TRUE(s().ejecutar("localStorage.setItem('tovik_lunvare_idioma', arguments[0]);"
                             "localStorage.setItem('tovik-lunvare-theme', arguments[1]); return true;",
                             Json::array({idioma, tema})));
    ASSERT_TRUE(s().recargar()) << s().ultimo_error();
    ASSERT_TRUE(s().esperar("[data-testid='app-version']", 30s)) << s().ultimo_error();
    // The update gate covers the page until its check answers (at once, without a feed).
    ASSERT_TRUE(s().esperar_que("return !document.querySelector('[data-testid=\"puerta-actualizacion\"]');", 20s))
        << s().ultimo_error();
    grabar();
    auto puesto = s().ejecutar("return [document.documentElement.dataset.theme, localStorage.getItem('tovik_lunvare_idioma')];");
    ASSERT_TRUE(puesto) << s().ultimo_error();
    ASSERT_EQ(*puesto, Json::array({tema, idioma}));
  }

  std::unique_ptr<e2e::Programa> programa_;
  std::vector<std::string> salidas_;
};

// The walk through the screens that would call a service, from the activation to the
// cloud inbox, with their texts and no request at all.
TEST_F(SinServicios, CadaPantallaQueLlamariaAUnServicioDiceQueNoEstaConfiguradoYNoSaleNada) {
  // The fresh installation's wizard: the account step is not needed, so it opens the
  // channels step by itself, over four steps.
  ASSERT_TRUE(s().esperar_que("return document.querySelector('[data-testid=\"paso-canales\"]')?.getAttribute('aria-current') === 'step';", 20s))
      << s().texto("main");
  EXPECT_EQ(s().texto("[data-testid='activacion-porcentaje']"), "25%");
  EXPECT_EQ(s().texto("[data-testid='paso-cuenta'] .activacion-insignia"), "–");
  EXPECT_NE(s().texto("[data-testid='activacion-sin-cuenta']").find("funciona sin cuenta de Tovik"), std::string::npos);
  ASSERT_TRUE(s().esperar("[data-testid='canales-nube-no-configurada']")) << s().texto("main");
  for (const char* baldosa : {"instagram", "facebook", "web"}) {
    EXPECT_EQ(s().texto(std::string("[data-testid='baldosa-") + baldosa + "'] .canal-insignia"), "No configurado") << baldosa;
  }
  ASSERT_TRUE(s().pulsar("[data-testid='baldosa-instagram']")) << s().ultimo_error();
  ASSERT_TRUE(s().esperar("[data-testid='activacion-nube-no-configurada']")) << s().texto("main");
  ASSERT_TRUE(s().pulsar("[data-testid='activacion-modal-no-configurada-cerrar']")) << s().ultimo_error();

  ASSERT_TRUE(s().pulsar("[data-testid='paso-cuenta']")) << s().ultimo_error();
  ASSERT_TRUE(s().esperar("[data-testid='cuenta-no-configurada']")) << s().texto("main");
  EXPECT_FALSE(s().buscar("[data-testid='cuenta-form-datos']"));

  // The local product without an account: an agent with instructions opens every area.
  std::string error;
  ASSERT_TRUE(e2e::crear_agente(s(), {.id = "ag_000000000000000000000001", .nombre = "Servicio al cliente", .instrucciones = "Vendemos pan."},
                                error))
      << error;
  ASSERT_TRUE(s().pulsar("[data-testid='area-operacion']")) << s().ultimo_error();
  ASSERT_TRUE(s().esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');", 20s)) << s().ultimo_error();

  ASSERT_TRUE(s().pulsar("[data-testid='area-feedback']")) << s().ultimo_error();
  ASSERT_TRUE(s().esperar("[data-testid='feedback-no-configurado']")) << s().texto("main");
  EXPECT_FALSE(s().buscar("[data-testid='feedback-enviar']"));

  ASSERT_TRUE(s().pulsar("[data-testid='area-operacion']")) << s().ultimo_error();
  ASSERT_TRUE(s().pulsar("[data-testid='segmento-nube']")) << s().ultimo_error();
  ASSERT_TRUE(s().esperar("[data-testid='nube-no-configurada']")) << s().texto("main");
  // Even a provisioning left in the page's storage by an earlier build changes nothing.
  ASSERT_TRUE(s().ejecutar("localStorage.setItem('tovik-lunvare-provision', arguments[0]); return true;",
                           Json::array({R"({"institutionId":"inst_1","configurationId":"cfg_1","snippet":""})"})));
  ASSERT_TRUE(s().pulsar("[data-testid='segmento-local']")) << s().ultimo_error();
  ASSERT_TRUE(s().pulsar("[data-testid='segmento-nube']")) << s().ultimo_error();
  ASSERT_TRUE(s().esperar("[data-testid='nube-no-configurada']")) << s().texto("main");
  std::this_thread::sleep_for(500ms);

  anotar_salidas();
  EXPECT_EQ(salidas_, std::vector<std::string>{});
}

// The shipped policy names no outside origin: a request from the page to a loopback
// server (where a double would listen) is refused by the web view before it connects.
TEST_F(SinServicios, LaPoliticaDeLaPaginaRechazaUnPedidoAUnServidorDeAfuera) {
  Escucha escucha;
  ASSERT_GT(escucha.puerto(), 0);
  const std::string destino = "http://127.0.0.1:" + std::to_string(escucha.puerto()) + "/auth/v1/otp";
  auto r = s().ejecutar_asincrono(
      "const listo = arguments[arguments.length - 1];"
      "fetch(arguments[0], { method: 'POST', body: '{}' }).then((x) => listo('respondió ' + x.status), (e) => listo('rechazado: ' + e));",
      Json::array({destino}));
  ASSERT_TRUE(r && r->is_string()) << s().ultimo_error();
  EXPECT_EQ(r->get<std::string>().rfind("rechazado: ", 0), 0u) << *r;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(escucha.aceptadas(), 0);
}

// Each of those screens in the six languages and both themes: the notices come from
// the chosen language's catalogue.
TEST_F(SinServicios, LosAvisosEnCadaIdiomaYTema) {
  std::string error;
  ASSERT_TRUE(e2e::crear_agente(s(), {.id = "ag_000000000000000000000001", .nombre = "Servicio al cliente", .instrucciones = "Vendemos pan."},
                                error))
      << error;
  std::set<std::string> cuentas, bandejas;
  for (const auto& idioma : kIdiomas) {
    for (const std::string tema : {"light", "dark"}) {
      recargar_en(idioma.codigo, tema);
      if (HasFatalFailure()) return;
      const std::string sufijo = std::string(idioma.codigo) + "-" + (tema == "light" ? "claro" : "oscuro");

      ASSERT_TRUE(s().pulsar("[data-testid='area-feedback']")) << s().ultimo_error();
      EXPECT_EQ(s().texto("[data-testid='feedback-no-configurado']"), idioma.aviso_feedback) << sufijo;
      CAPTURAR(s(), "sin-servicios-feedback-" + sufijo);

      ASSERT_TRUE(s().pulsar("[data-testid='area-operacion']")) << s().ultimo_error();
      ASSERT_TRUE(s().pulsar("[data-testid='segmento-nube']")) << s().ultimo_error();
      bandejas.insert(s().texto("[data-testid='nube-no-configurada']"));
      CAPTURAR(s(), "sin-servicios-bandeja-nube-" + sufijo);

      ASSERT_TRUE(s().pulsar("[data-testid='area-activacion']")) << s().ultimo_error();
      ASSERT_TRUE(s().pulsar("[data-testid='paso-cuenta']")) << s().ultimo_error();
      cuentas.insert(s().texto("[data-testid='cuenta-no-configurada']"));
      CAPTURAR(s(), "sin-servicios-cuenta-" + sufijo);

      ASSERT_TRUE(s().pulsar("[data-testid='paso-canales']")) << s().ultimo_error();
      ASSERT_TRUE(s().esperar("[data-testid='canales-nube-no-configurada']")) << s().texto("main");
      ASSERT_TRUE(s().pulsar("[data-testid='baldosa-web']")) << s().ultimo_error();
      ASSERT_TRUE(s().esperar("[data-testid='activacion-nube-no-configurada']")) << s().texto("main");
      CAPTURAR(s(), "sin-servicios-canal-nube-" + sufijo);
      ASSERT_TRUE(s().pulsar("[data-testid='activacion-modal-no-configurada-cerrar']")) << s().ultimo_error();
    }
  }
  // One text per language, the same in both themes.
  EXPECT_EQ(cuentas.size(), std::size(kIdiomas));
  EXPECT_EQ(bandejas.size(), std::size(kIdiomas));
  anotar_salidas();
  EXPECT_EQ(salidas_, std::vector<std::string>{});
}

}  // namespace
