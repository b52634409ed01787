// The local WhatsApp channel in the real window, over the simulated daemon: the
// program runs from a tree of its own whose channel script is the simulator, so the
// pump starts it exactly as it starts the real daemon. An agent takes the channel in
// its frame's WhatsApp section; the pairing dialog draws the code the daemon offers;
// the simulated scan links the number and the dialog closes; a customer's message
// then comes in and the inbox shows it as a conversation of the channel's owner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "canal/qr.h"
#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

namespace fs = std::filesystem;
using e2e::Json;
using namespace std::chrono_literals;

constexpr const char* kAgente = "7c3e9a10-5b2d-4f8e-a1c6-2d9b0e4f6a83";
constexpr const char* kNombre = "Atención al cliente";
constexpr const char* kTextoQr = "2@c2ltdWxhZG8gZGUgcHJ1ZWJh,bm9pc2Uta2V5LXB1YmxpY2E=,aWRlbnRpZGFkLWRlbC1lcXVpcG8=,YWR2LXNlY3JldG8=";
constexpr const char* kCliente = "5491155550123@s.whatsapp.net";

// The run of dark modules of each row as the dialog draws them, from the matrix the
// back end renders for the same text.
std::string trazo_esperado(const qr::MatrizQr& m) {
  std::string t;
  for (std::size_t y = 0; y < m.lado; ++y) {
    for (std::size_t x = 0; x < m.lado;) {
      if (!m.modulos[y * m.lado + x]) {
        ++x;
        continue;
      }
      std::size_t w = 0;
      while (x + w < m.lado && m.modulos[y * m.lado + x + w]) ++w;
      t += "M" + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(w) + "v1h-" + std::to_string(w) + "z";
      x += w;
    }
  }
  return t;
}

// A copy of the program's layout with the simulator as its channel script: the
// program finds ../../sidecar/canal.mjs beside itself, and a Node beside itself first.
class ArbolConSimulador {
 public:
  // By default the daemon offers one code and links once it is scanned.
  explicit ArbolConSimulador(const Json& guion = {{"qr", Json::array({{{"estado", "vigente"}, {"qr", kTextoQr}, {"vence_en_ms", 60000}, {"qr_n", 1}}})},
                                                  {"vincular", {{"estado", "ninguno"}}}}) {
    std::string plantilla = (fs::temp_directory_path() / "tl-e2e-canal-XXXXXX").string();
    if (::mkdtemp(plantilla.data()) == nullptr) return;
    raiz_ = plantilla;
    const fs::path bin = raiz_ / "bin" / "programa";
    fs::create_directories(bin);
    fs::create_directories(raiz_ / "sidecar");
    std::error_code ec;
    fs::create_hard_link(TL_PROGRAMA, bin / "tovik-lunvare", ec);
    if (ec) fs::copy_file(TL_PROGRAMA, bin / "tovik-lunvare", ec);
    if (const char* node = std::getenv("TL_NODE")) fs::create_symlink(node, bin / "node", ec);
    const fs::path sidecar = std::getenv("TL_SIDECAR") ? std::getenv("TL_SIDECAR") : "";
    fs::copy_file(sidecar / "canal-sim.mjs", raiz_ / "sidecar" / "canal.mjs", ec);
    for (const char* m : {"canal-protocolo.mjs", "canal-mapeo.mjs"}) fs::copy_file(sidecar / m, raiz_ / "sidecar" / m, ec);
    std::ofstream(raiz_ / "guion.json") << guion.dump();
  }
  ~ArbolConSimulador() {
    std::error_code ec;
    if (!raiz_.empty()) fs::remove_all(raiz_, ec);
  }
  fs::path programa() const { return raiz_ / "bin" / "programa" / "tovik-lunvare"; }
  fs::path guion() const { return raiz_ / "guion.json"; }
  // The program of this tree on a fresh installation, the simulator following the script.
  std::unique_ptr<e2e::Programa> abrir(std::string& error) const {
    if (!fs::exists(programa())) {
      error = "no se pudo preparar el árbol del programa";
      return nullptr;
    }
    return e2e::abrir_instalacion_nueva(error, programa().string(), "TL_SIM_GUION=" + e2e::comillas(guion().string()));
  }

 private:
  fs::path raiz_;
};

std::string texto_de(e2e::Sesion& s, const std::string& guion) {
  auto r = s.ejecutar(guion);
  return r && r->is_string() ? r->get<std::string>() : "";
}

// The customer writes: one record in the simulated daemon's inbound folder.
void escribe_el_cliente(const fs::path& canal, const char* archivo, const char* id, const char* texto, std::int64_t cuando) {
  fs::create_directories(canal / "sim-entrada");
  std::ofstream(canal / "sim-entrada" / archivo)
      << Json{{"tipo", "notify"},
              {"record",
               {{"key", {{"remoteJid", kCliente}, {"fromMe", false}, {"id", id}}},
                {"message", {{"conversation", texto}}},
                {"messageTimestamp", cuando},
                {"pushName", "Lucía"}}}}
             .dump();
}

TEST(CanalLocal, ElDialogoMuestraElCodigoDelDaemonYElEscaneoVinculaElCanalDelDueno) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  ArbolConSimulador arbol;
  std::string error;
  auto programa = arbol.abrir(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();

  // An agent with instructions opens the areas; it takes the channel in its frame.
  ASSERT_TRUE(e2e::crear_agente(s, {.id = kAgente, .nombre = kNombre, .instrucciones = "Vendemos pan y facturas."}, error))
      << error;
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');", 20s)) << s.ultimo_error();
  // Nothing has come in yet: the inbox shows its first-run guide, the agent's step done.
  ASSERT_TRUE(s.esperar("[data-testid='onboarding-bandeja'][data-estado='listo']", 20s)) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='onboarding-marca-agente']"), "Listo");
  EXPECT_EQ(s.texto("[data-testid='onboarding-marca-conversaciones']"), "Falta");
  EXPECT_EQ(s.texto("[data-testid='bandeja-ficha']"), "Sin conversación abierta.");
  CAPTURAR(s, "canal-00-guia");
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-whatsapp-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"vinculo-canal-vincular\"]')?.disabled === false;", 20s))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='vinculo-canal-estado']"), "Todavía no hay ningún agente vinculado a este canal.");
  ASSERT_TRUE(s.pulsar("[data-testid='vinculo-canal-vincular']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"vinculo-canal-estado\"]')?.textContent === "
                            "'Vinculado a Atención al cliente.';", 20s))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='vinculo-canal-vincular']"), "Vinculado a Atención al cliente");
  EXPECT_EQ(s.invocar("lunvare_db_select", {{"sql", "SELECT agente_id, estado FROM lunvare_canal_epoca"}, {"params", Json::array()}}),
            Json::array({{{"agente_id", kAgente}, {"estado", "abierta"}}}));
  CAPTURAR(s, "canal-01-dueno");

  // The pairing dialog: nothing is asked until «Generar código»; then the code the
  // daemon offers, drawn from the matrix the back end renders.
  ASSERT_TRUE(s.pulsar("[data-testid='abrir-modal-whatsapp']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='whatsapp-generar']")) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='whatsapp-estado']"), "Preparando…");
  ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-generar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='whatsapp-qr'] path", 30s)) << s.ultimo_error();
  auto matriz = qr::generar_qr(kTextoQr);
  ASSERT_TRUE(matriz);
  EXPECT_EQ(texto_de(s, "return document.querySelector('[data-testid=\"whatsapp-qr\"]').getAttribute('viewBox');"),
            "0 0 " + std::to_string(matriz->lado) + " " + std::to_string(matriz->lado));
  EXPECT_EQ(texto_de(s, "return document.querySelector('[data-testid=\"whatsapp-qr\"] path').getAttribute('d');"),
            trazo_esperado(*matriz));
  EXPECT_EQ(s.texto("[data-testid='whatsapp-estado']"), "Escaneá este código con tu teléfono");
  CAPTURAR(s, "canal-02-codigo");

  // The phone scans: the next poll finds the number linked; «Listo, cerrar» closes.
  const fs::path carpeta = programa->datos() / "canal";
  ASSERT_TRUE(fs::exists(carpeta / "canal.hs.json")) << carpeta;
  std::ofstream(carpeta / "sim-escaneado") << "";
  ASSERT_TRUE(s.esperar("[data-testid='whatsapp-vinculado']", 20s)) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='whatsapp-estado']"), "WhatsApp quedó vinculado");
  // Linked, the dialog no longer asks to scan, and it no longer draws the code.
  EXPECT_EQ(texto_de(s, "return String(document.querySelectorAll("
                        "'[data-testid=\"whatsapp-pasos\"], [data-testid=\"whatsapp-qr\"]').length);"),
            "0");
  CAPTURAR(s, "canal-03-vinculado");
  ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-listo']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"modal-whatsapp\"]');")) << s.ultimo_error();
  EXPECT_EQ(s.invocar("lunvare_transporte_estado", Json::object()), Json::parse(R"({"vinculado":true})"));
  // The frame's WhatsApp badge follows the link without the section being opened again.
  EXPECT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"marco-insignia-whatsapp\"]')?.textContent === '✓';", 20s))
      << s.texto("[data-testid='marco-insignia-whatsapp']");
  CAPTURAR(s, "canal-03-insignia");

  // A customer writes: the conversation lands under the channel's owner, and the
  // inbox shows it with the owner on its card.
  escribe_el_cliente(carpeta, "001.json", "3EB0C0FFEE1234567890ABCD", "Hola, ¿tienen medialunas hoy?", 1767225600);
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return !!document.querySelector('[data-testid^=\"conversacion-\"]');", 30s)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid^='conversacion-']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='ficha-agente']", 20s)) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='ficha-agente']"), kNombre);
  EXPECT_EQ(s.texto("[data-testid='alternar-ficha']"), "Ocultar ficha");
  EXPECT_EQ(s.texto("[data-testid='ficha-mensajes']"), "1");
  CAPTURAR(s, "canal-04-bandeja");

  // She writes again while her card is open: the card counts it without being reopened.
  escribe_el_cliente(carpeta, "002.json", "3EB0C0FFEE1234567890ABCE", "¿Y de dulce de leche?", 1767225660);
  EXPECT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"ficha-mensajes\"]')?.textContent === '2';", 30s))
      << s.texto("[data-testid='ficha-mensajes']");
  CAPTURAR(s, "canal-05-ficha-en-vivo");
}

// The pairing dialog opened again and again from the channels step while the page is
// busy (long tasks on its thread, as a loaded computer makes them, and the step
// measuring again after every close): each time one press of «Generar código» asks
// for the code, whether it comes the moment the dialog is first drawn (in the same
// task as the click that opens it) or as the driver's click once the button shows.
TEST(CanalLocal, CadaVezQueSeReabreElDialogoUnaSolaPulsacionDeGenerarCodigoPideElCodigo) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  // Every request links at once, so each opening ends linked.
  ArbolConSimulador arbol(Json::parse(R"({"vincular":{"estado":"vinculado"},"qr":[{"estado":"vinculado"}]})"));
  std::string error;
  auto programa = arbol.abrir(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(s.pulsar("[data-testid='paso-canales']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='baldosa-whatsapp']", 20s)) << s.ultimo_error();
  ASSERT_TRUE(s.ejecutar("window.__ocupada = setInterval(() => { const t = performance.now(); while (performance.now() - t < 40); }, 10);"
                         "return true;"))
      << s.ultimo_error();

  const std::string estado = "return document.querySelector('[data-testid=\"modal-whatsapp\"]')?.dataset.estado ?? 'sin diálogo';";
  for (int vez = 0; vez < 8; ++vez) {
    if (vez % 2 == 0) {
      // The press at the dialog's first drawing, before the page draws anything else.
      auto r = s.ejecutar("document.querySelector('[data-testid=\"baldosa-whatsapp\"]').click();"
                          "const b = document.querySelector('[data-testid=\"whatsapp-generar\"]');"
                          "if (!b) return false; b.click(); return true;");
      ASSERT_TRUE(r && *r == true) << "vez " << vez << ": el diálogo no se dibujó con la pulsación en la baldosa " << s.ultimo_error();
    } else {
      ASSERT_TRUE(s.pulsar("[data-testid='baldosa-whatsapp']")) << s.ultimo_error();
      ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-generar']")) << s.ultimo_error();
    }
    if (!s.esperar_que("return document.querySelector('[data-testid=\"modal-whatsapp\"]')?.dataset.estado !== 'cerrado';", 5s)) {
      CAPTURAR(s, "canal-reabierto-pulsacion-perdida");
      FAIL() << "vez " << vez << ": la pulsación de «Generar código» no pidió nada; el diálogo sigue en "
             << s.ejecutar(estado).value_or(Json("?")).dump() << ": " << s.texto("[data-testid='modal-whatsapp']");
    }
    ASSERT_TRUE(s.esperar("[data-testid='whatsapp-vinculado']", 30s))
        << "vez " << vez << ": " << s.texto("[data-testid='modal-whatsapp']");
    ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-cerrar']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"modal-whatsapp\"]');")) << s.ultimo_error();
  }
  ASSERT_TRUE(s.ejecutar("clearInterval(window.__ocupada); return true;")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"baldosa-whatsapp\"]')?.dataset.estado === 'activo';", 20s))
      << s.ultimo_error();
  CAPTURAR(s, "canal-reabierto-vinculado");
}

}  // namespace
