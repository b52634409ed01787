// The activation wizard walked in the real window, from a fresh installation to every
// step done: the account verified with an e-mail code against the loopback doubles of
// the hosted services (the build settings point the page and its Content-Security-
// Policy at them), WhatsApp linked through the pairing dialog (the channel daemon is
// the simulator, laid out beside a link of the program), a document dropped on the
// documents step and the agent's instructions saved. A screenshot of every step.
#include <gtest/gtest.h>

#include "dobles.h"
#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

namespace fs = std::filesystem;
using e2e::Dobles;
using e2e::Json;
using namespace std::chrono_literals;

const std::string kCorreo = "ana@example.com";

// The program as a link in a folder of its own, with the channel-daemon simulator as
// the "canal.mjs" it finds beside itself (../../sidecar from its folder).
std::optional<fs::path> programa_con_simulador(const fs::path& raiz, std::string& error) {
  std::error_code ec;
  const fs::path carpeta = raiz / "programa/arranque";
  fs::create_directories(carpeta, ec);
  fs::create_directories(raiz / "sidecar", ec);
  const fs::path binario = carpeta / "tovik-lunvare";
  fs::create_hard_link(TL_PROGRAMA, binario, ec);
  if (ec) fs::copy_file(TL_PROGRAMA, binario, ec);
  fs::create_symlink(fs::path(TL_SIDECAR) / "canal-sim.mjs", raiz / "sidecar/canal.mjs", ec);
  if (ec) {
    error = "no se pudo preparar el programa con el simulador: " + ec.message();
    return std::nullopt;
  }
  // WhatsApp links at the first code requested, and stays linked.
  std::ofstream(raiz / "guion.json") << R"({"vincular":{"estado":"vinculado"},"qr":[{"estado":"vinculado"}]})";
  ::setenv("TL_SIM_GUION", (raiz / "guion.json").c_str(), 1);
  return binario;
}

Json pestanas_cerradas(e2e::Sesion& s) {
  return s
      .ejecutar("return [...document.querySelectorAll('nav [data-testid^=\"area-\"]')]"
                ".filter((b) => b.dataset.cerrada === 'si').map((b) => b.dataset.testid);")
      .value_or(Json());
}

// Scrolls the element into view (the area's panel scrolls, not the window).
bool mostrar(e2e::Sesion& s, const std::string& css, const char* bloque = "center") {
  return s.ejecutar("document.querySelector(arguments[0]).scrollIntoView({block: arguments[1]}); return true;",
                    Json::array({css, bloque}))
      .has_value();
}

std::string estado_paso(e2e::Sesion& s, const std::string& paso) {
  auto r = s.ejecutar("return document.querySelector(`[data-testid=\"paso-${arguments[0]}\"]`)?.dataset.estado ?? '';",
                      Json::array({paso}));
  return r && r->is_string() ? r->get<std::string>() : "";
}

TEST(Activacion, DeUnaInstalacionNuevaATodosLosPasosHechos) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string base = TL_BASE_AUTENTICACION;
  if (base.rfind("http://127.", 0) != 0) GTEST_SKIP() << "los servicios de esta compilación no son los dobles: " << base;

  std::string plantilla = (fs::temp_directory_path() / "tl-activacion-XXXXXX").string();
  ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
  const fs::path raiz = plantilla;
  std::string error;
  Dobles dobles;
  ASSERT_TRUE(dobles.arrancar(raiz, error)) << error;
  auto binario = programa_con_simulador(raiz, error);
  ASSERT_TRUE(binario) << error;
  auto programa = e2e::abrir_instalacion_nueva(error, binario->string());
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();

  // Fresh installation: the wizard, 20 %, the working areas closed, the account step open.
  ASSERT_TRUE(s.esperar("[data-testid='cuenta-form-datos']", 20s)) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='activacion-porcentaje']"), "20%");
  EXPECT_EQ(pestanas_cerradas(s), Json::parse(R"(["area-operacion","area-administracion","area-probar"])"));
  ASSERT_TRUE(s.teclear("[data-testid='cuenta-campo-nombre']", "Ana Pérez"));
  ASSERT_TRUE(s.teclear("[data-testid='cuenta-campo-email']", " Ana@Example.com"));
  ASSERT_TRUE(s.teclear("[data-testid='cuenta-campo-empresa']", "Muebles del Sur"));
  CAPTURAR(s, "activacion-01-cuenta");

  // The code, asked of the sign-in double through the page (CSP and CORS included).
  ASSERT_TRUE(s.pulsar("[data-testid='cuenta-pedir']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='cuenta-form-codigo']", 20s)) << s.texto("[data-testid='paso-cuenta']");
  const std::string codigo = Dobles::codigo(kCorreo);
  ASSERT_EQ(codigo.size(), 6u) << Dobles::registro(TL_BASE_AUTENTICACION).dump();
  CAPTURAR(s, "activacion-02-codigo");
  ASSERT_TRUE(s.teclear("[data-testid='caja-codigo-0']", codigo));

  // Verified: sealed, tokens stored, the profile registered; on to the channels.
  ASSERT_TRUE(s.esperar("[data-testid='paso-canales']", 20s)) << s.texto("[data-testid='activacion']");
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"paso-cuenta\"]')?.dataset.estado === 'hecho';"))
      << s.ultimo_error();
  EXPECT_EQ(s.invocar("lunvare_db_select", {{"sql", "SELECT email, remoto_id IS NOT NULL AS sellada FROM lunvare_cuenta"},
                                            {"params", Json::array()}}),
            Json::parse(R"([{"email":"ana@example.com","sellada":1}])"));
  EXPECT_EQ(s.invocar("lunvare_db_select", {{"sql", "SELECT COUNT(*) AS n FROM lunvare_sesion"}, {"params", Json::array()}}),
            Json::parse(R"([{"n":1}])"));
  Json rutas = Json::array();
  for (const auto& p : Dobles::registro(TL_BASE_AUTENTICACION)) {
    if (p.value("metodo", "") == "POST") rutas.push_back(p.value("ruta", ""));
  }
  EXPECT_EQ(rutas, Json::parse(R"(["/auth/v1/otp","/auth/v1/verify","/rest/v1/tovik_lunvare_cuentas"])"));

  // WhatsApp through the pairing dialog: linked without an owner yet, which the step says.
  ASSERT_TRUE(s.esperar("[data-testid='baldosa-whatsapp']", 20s)) << s.ultimo_error();
  CAPTURAR(s, "activacion-03-canales");
  ASSERT_TRUE(s.pulsar("[data-testid='baldosa-whatsapp']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-generar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='whatsapp-vinculado']", 30s)) << s.texto("[data-testid='modal-whatsapp']");
  CAPTURAR(s, "activacion-04-whatsapp");
  ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-cerrar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"baldosa-whatsapp\"]')?.dataset.estado === 'activo';", 20s))
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='advertencia-whatsapp']"));
  ASSERT_TRUE(mostrar(s, "[data-testid='advertencia-whatsapp']"));
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"paso-canales\"]')?.dataset.estado === 'hecho';", 20s))
      << s.ultimo_error();
  CAPTURAR(s, "activacion-05-canal-activo");

  // A document dropped on the documents step: the wizard's agent is made for it.
  ASSERT_TRUE(mostrar(s, "[data-testid='activacion']", "start"));
  ASSERT_TRUE(s.pulsar("[data-testid='paso-documentos']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='zona-carga']")) << s.ultimo_error();
  ASSERT_TRUE(e2e::soltar_archivo(s, "precios.txt", "Mesa de roble: 120 000 colones. Silla: 35 000 colones.", "text/plain"))
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='documentos-lista'] li", 20s)) << s.texto("[data-testid='paso-documentos']");
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"paso-documentos\"]')?.dataset.estado === 'hecho';", 20s))
      << s.ultimo_error();
  CAPTURAR(s, "activacion-06-documentos");

  // The agent's instructions: the last step, and the working areas open.
  ASSERT_TRUE(s.pulsar("[data-testid='documentos-continuar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='agente-instrucciones']")) << s.ultimo_error();
  EXPECT_EQ(s.ejecutar("return document.querySelector('[data-testid=\"agente-nombre\"]').value;").value_or(Json()),
            "Servicio al cliente");
  ASSERT_TRUE(s.pulsar("[data-testid='agente-copiar-ejemplo']"));
  CAPTURAR(s, "activacion-07-agente");
  ASSERT_TRUE(s.pulsar("[data-testid='agente-guardar']"));
  ASSERT_TRUE(s.esperar("[data-testid='activacion-listo']", 20s)) << s.texto("[data-testid='activacion']");
  EXPECT_EQ(s.texto("[data-testid='activacion-porcentaje']"), "100%");
  EXPECT_EQ(pestanas_cerradas(s), Json::array());
  for (const char* paso : {"cuenta", "canales", "documentos", "agente"}) EXPECT_EQ(estado_paso(s, paso), "hecho") << paso;
  ASSERT_TRUE(mostrar(s, "[data-testid='activacion']", "start"));
  CAPTURAR(s, "activacion-08-terminado");
  ASSERT_TRUE(mostrar(s, "[data-testid='activacion-listo']"));
  CAPTURAR(s, "activacion-09-listo");
  // With every step done, "next" from the last one shows the welcome, which now says
  // the agent is activated instead of asking to start; a click on the open step keeps it.
  ASSERT_TRUE(s.pulsar("[data-testid='agente-continuar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='panel-instalacion']")) << s.texto("[data-testid='activacion']");
  EXPECT_EQ(s.texto("[data-testid='panel-instalacion'] h3"), "Tu agente está activado.");
  EXPECT_FALSE(s.buscar("[data-testid='activacion-empezar']"));
  ASSERT_TRUE(s.pulsar("[data-testid='paso-documentos']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='paso-documentos']")) << s.ultimo_error();
  EXPECT_TRUE(s.buscar("[data-testid='panel-documentos']"));
  ASSERT_TRUE(s.pulsar("[data-testid='documentos-continuar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='panel-instalacion']")) << s.ultimo_error();
  ASSERT_TRUE(mostrar(s, "[data-testid='activacion']", "start"));
  CAPTURAR(s, "activacion-09b-activado");

  ASSERT_TRUE(s.pulsar("[data-testid='activacion-listo']"));
  ASSERT_TRUE(s.esperar_que("return document.querySelector('main').dataset.area === 'operacion';")) << s.ultimo_error();
  CAPTURAR(s, "activacion-10-bandeja");

  programa.reset();
  std::error_code ec;
  fs::remove_all(raiz, ec);
}

}  // namespace
