// The shell's screens in the real window: a fresh installation opens and migrates its
// database at start with no test page involved, lands in the activation with the
// working areas closed, opens them once an agent has instructions, and follows the
// language and theme the user picks, also after a reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "demoras.h"
#include "herramientas/estado_en_sitio.h"
#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

using e2e::Json;
using namespace std::chrono_literals;

// [test id, text, closed] of each area tab, in order.
const char* const kPestanas =
    "return [...document.querySelectorAll('[data-testid^=\"area-\"]')]"
    "  .filter((b) => b.closest('nav'))"
    "  .map((b) => [b.dataset.testid, b.textContent, b.dataset.cerrada === 'si']);";

Json pestanas(e2e::Sesion& s) { return s.ejecutar(kPestanas).value_or(Json()); }

std::string atributo_raiz(e2e::Sesion& s, const std::string& nombre) {
  auto r = s.ejecutar("return document.documentElement.getAttribute(arguments[0]);", Json::array({nombre}));
  return r && r->is_string() ? r->get<std::string>() : "";
}

TEST(Pantallas, ElShellEnEspanolYEnInglesSobreLaBaseMigradaAlArrancar) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  // The page draws, the update gate goes (no feed answers here), and the fresh
  // installation's first measurement moves it from the operation area to the activation.
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  EXPECT_EQ(s.texto("[data-testid='app-version']"), "ver. 3007262307");
  EXPECT_EQ(s.invocar("lunvare_db_select", {{"sql", "PRAGMA user_version"}, {"params", Json::array()}}),
            Json::parse(R"([{"user_version":34}])"));
  EXPECT_EQ(atributo_raiz(s, "lang"), "es-CR");
  EXPECT_EQ(atributo_raiz(s, "data-theme"), "light");
  EXPECT_EQ(pestanas(s), Json::parse(R"([["area-activacion","Agentes",false],["area-operacion","Operación",true],
      ["area-administracion","Configurar agente",true],["area-probar","Probar",true],["area-feedback","Feedback",false]])"));
  CAPTURAR(s, "01-activacion-es");

  // A closed tab stays clickable and shows the way to the activation.
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='area-cerrada'] .notice"),
            "Para comenzar a usar Tovik Lunvare primero tenés que activar un agente.");
  CAPTURAR(s, "02-area-cerrada-es");

  // An agent with instructions: the next measurement (back in the activation) opens
  // every area.
  ASSERT_TRUE(e2e::crear_agente(
      s, {.id = "2f1c0d8e-4b7a-4e21-9a3f-8c5d6e7f8091", .nombre = "Servicio al cliente", .instrucciones = "Vendemos pan."},
      error))
      << error;
  ASSERT_TRUE(s.pulsar("[data-testid='area-cerrada-enlace']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');")) << s.ultimo_error();

  // The administration area: the start-up record and the limits of this version.
  ASSERT_TRUE(s.pulsar("[data-testid='area-administracion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='runtime-info']")) << s.ultimo_error();
  // The agent's panels above the card grow as their reads come back (the window goes on
  // drawing while they run), so the card is opened once it stays where it is.
  ASSERT_TRUE(s.esperar_quieto("[data-testid='tarjeta-diagnostico-abrir']")) << s.ultimo_error();
  // The start-up record is for support: closed under its title until it is opened.
  EXPECT_EQ(s.ejecutar("const t = document.querySelector('[data-testid=\"tarjeta-diagnostico\"]');"
                       "t.scrollIntoView({block: 'center'}); return t.open;")
                .value_or(Json()),
            false);
  CAPTURAR(s, "03a-administracion-diagnostico-cerrado");
  ASSERT_TRUE(s.pulsar_hasta("[data-testid='tarjeta-diagnostico-abrir']",
                             "return document.querySelector('[data-testid=\"tarjeta-diagnostico\"]').open;"))
      << s.ultimo_error();
  const Json informe = herramientas::leer_estado_en_sitio(programa->datos() / "e1f_report.json");
  ASSERT_TRUE(informe.contains("pid") && informe.contains("exe")) << informe.dump();
  EXPECT_EQ(s.texto("[data-testid='rt-pid']"), std::to_string(informe["pid"].get<long>()));
  EXPECT_EQ(s.texto("[data-testid='rt-arch']"), "x86_64");
  EXPECT_EQ(s.texto("[data-testid='rt-exe']"), informe["exe"].get<std::string>());
  EXPECT_EQ(s.texto("[data-testid='limite-canal_no_oficial'] strong"), "La conexión a WhatsApp usa un canal no oficial.");
  CAPTURAR(s, "03-administracion-es");

  // English from the selector, chosen with the keyboard.
  ASSERT_TRUE(s.pulsar("[data-testid='selector-idioma']")) << s.ultimo_error();
  ASSERT_TRUE(s.teclear("[data-testid='selector-idioma-en']", "\xEE\x80\x87")) << s.ultimo_error();  // U+E007 Enter
  ASSERT_TRUE(s.esperar_que("return document.documentElement.lang === 'en';")) << s.ultimo_error();
  EXPECT_FALSE(s.buscar("[data-testid='selector-idioma-lista']"));
  EXPECT_EQ(pestanas(s), Json::parse(R"([["area-activacion","Agents",false],["area-operacion","Operation",false],
      ["area-administracion","Set up agent",false],["area-probar","Test",false],["area-feedback","Feedback",false]])"));
  EXPECT_EQ(s.texto("[data-testid='tarjeta-diagnostico'] h2"), "Start-up diagnostics");
  CAPTURAR(s, "04-administracion-en");

  ASSERT_TRUE(s.pulsar("[data-testid='theme-toggle']")) << s.ultimo_error();
  EXPECT_EQ(atributo_raiz(s, "data-theme"), "dark");
  CAPTURAR(s, "05-administracion-en-oscuro");

  // A reload starts the page again from the stored choices, on the operation area,
  // which stays open now.
  ASSERT_TRUE(s.recargar()) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='segmento-local']", 30s)) << s.ultimo_error();
  EXPECT_EQ(atributo_raiz(s, "lang"), "en");
  EXPECT_EQ(atributo_raiz(s, "data-theme"), "dark");
  EXPECT_EQ(s.texto("[data-testid='segmento-local']"), "Local WhatsApp");
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"puerta-actualizacion\"]');", 20s));
  std::this_thread::sleep_for(500ms);  // the measurement after the reload has come back
  EXPECT_EQ(s.ejecutar("return document.querySelector('main').dataset.area;").value_or(Json()), "operacion");
  EXPECT_FALSE(s.buscar("[data-testid='area-cerrada']"));
  CAPTURAR(s, "06-operacion-en-oscuro-tras-recargar");
}

// A long query of the page does not hold the window: the database commands run on a
// line of their own, so while one runs the window takes clicks, draws, and answers
// the driver, and the query's own answer comes when it is done. A click goes from the
// driver through the window to the page; how long that takes on an idle window is
// measured on the same button before the query and after it, so that what the query
// adds is what is judged and not how busy the machine running the tests is. On a busy
// machine one click now and then takes far longer whatever the window does, so each
// phase is judged by its median: a window held by the query would hold every click
// that came while it ran. The query is long for this machine as it is now: a count
// sized from a short one to take some 2.5 s, a quarter of the 10 s the page's
// statements are given, so that it is that limit and not the window that a slowed
// machine might meet; a count the limit cut all the same is sized and sent again.
TEST(Pantallas, LaVentanaRespondeMientrasCorreUnaConsultaLarga) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const auto boton = s.buscar("[data-testid='theme-toggle']");
  ASSERT_TRUE(boton) << s.ultimo_error();
  // Each click records when it reached the page and whether the query was running.
  ASSERT_TRUE(s.ejecutar("window.__larga = 'sin empezar'; window.__clics = [];"
                         "document.addEventListener('click', () => window.__clics.push([Date.now(), window.__larga]),"
                         "  { capture: true });"
                         "return true;"))
      << s.ultimo_error();
  const auto ahora_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  std::vector<std::int64_t> enviados;
  const auto pulsar = [&] {
    enviados.push_back(ahora_ms());
    return s.orden("POST", "/element/" + *boton + "/click", Json::object()).has_value();
  };
  const auto larga = [&] { return s.ejecutar("return window.__larga;").value_or(Json()); };
  const auto cuenta = [](std::int64_t n) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
           ") SELECT count(*) AS n FROM n";
  };
  // Five clicks on the idle window.
  constexpr int kEnReposo = 5;
  for (int i = 0; i < kEnReposo; ++i) ASSERT_TRUE(pulsar()) << s.ultimo_error();

  constexpr std::int64_t kMuestra = 300'000;
  std::int64_t filas = 0;
  for (int intento = 0; intento < 3; ++intento) {
    // How long a short count takes now, sent as the page sends its statements.
    const auto muestra = s.ejecutar_asincrono(
        "const listo = arguments[arguments.length - 1]; const desde = performance.now();"
        "window.__TL__.invocar('lunvare_db_select', { sql: arguments[0], params: [] })"
        "  .then(() => listo(performance.now() - desde), (e) => listo('falló: ' + e));",
        Json::array({cuenta(kMuestra)}));
    ASSERT_TRUE(muestra && muestra->is_number()) << (muestra ? muestra->dump() : s.ultimo_error());
    filas = std::clamp<std::int64_t>(static_cast<std::int64_t>(kMuestra * 2500.0 / std::max(1.0, muestra->get<double>())),
                                     kMuestra, 50'000'000);
    // Sent as the page sends its statements, and not waited for.
    ASSERT_TRUE(s.ejecutar(
        "window.__larga = 'corre';"
        "window.__TL__.invocar('lunvare_db_select', { sql: arguments[0], params: [] })"
        "  .then((r) => { window.__larga = JSON.stringify(r); }, (e) => { window.__larga = 'falló: ' + e; });"
        "return true;",
        Json::array({cuenta(filas)})))
        << s.ultimo_error();
    std::this_thread::sleep_for(300ms);  // it has reached the database
    // Clicks while it runs, as many as come before its answer (five at most).
    for (int i = 0; i < 5 && larga() == "corre"; ++i) ASSERT_TRUE(pulsar()) << s.ultimo_error();
    // Photographed after those clicks: the driver's screenshot makes the page draw a
    // second of frames, which a loaded machine would put on the clicks' account.
    if (intento == 0) {
      CAPTURAR(s, "07-durante-una-consulta-larga");
    }
    ASSERT_TRUE(s.esperar_que("return window.__larga !== 'corre';", 60s)) << s.ultimo_error();
    const Json r = larga();
    if (!(r.is_string() && r.get<std::string>().find("pasó de 10 s") != std::string::npos)) break;
    std::printf("the count of %lld rows met the 10 s limit: sized again\n", static_cast<long long>(filas));
    ASSERT_TRUE(s.ejecutar("window.__larga = 'cortada'; return true;")) << s.ultimo_error();
  }
  EXPECT_EQ(larga(), "[{\"n\":" + std::to_string(filas) + "}]");
  // And on the idle window again.
  for (int i = 0; i < kEnReposo; ++i) ASSERT_TRUE(pulsar()) << s.ultimo_error();

  const Json clics = s.ejecutar("return window.__clics;").value_or(Json());
  ASSERT_TRUE(clics.is_array() && clics.size() == enviados.size()) << clics.dump();
  std::vector<std::int64_t> antes, durante, despues;
  for (std::size_t i = 0; i < clics.size(); ++i) {
    const std::int64_t demora = clics[i][0].get<std::int64_t>() - enviados[i];
    if (i < kEnReposo) {
      antes.push_back(demora);
    } else if (clics[i][1] == "corre") {
      durante.push_back(demora);
    } else if (i + kEnReposo >= clics.size()) {
      despues.push_back(demora);
    }
  }
  ASSERT_GE(durante.size(), 2u) << "the query was too short to show anything: " << clics.dump();
  const std::int64_t en_reposo = std::max(e2e::mediana(antes), e2e::mediana(despues));
  EXPECT_LE(e2e::mediana(durante), en_reposo + 100)
      << "clicks while the query ran: " << ::testing::PrintToString(durante) << "; on the idle window "
      << ::testing::PrintToString(antes) << " before it and " << ::testing::PrintToString(despues) << " after";
  std::printf("a count of %lld rows; clicks while the query ran: %s; idle before %s, after %s\n",
              static_cast<long long>(filas), ::testing::PrintToString(durante).c_str(),
              ::testing::PrintToString(antes).c_str(), ::testing::PrintToString(despues).c_str());
  // Every click changed the theme, and the window drew it.
  EXPECT_EQ(atributo_raiz(s, "data-theme"), clics.size() % 2 == 0 ? "light" : "dark");
}

}  // namespace
