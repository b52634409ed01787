// The local inbox in the real window: the conversation list over the program's own
// database, filtered and searched; and, with the simulated channel daemon in place
// of the real one, a customer message that shows up live, a reply written in the
// composer that goes out through the daemon, and an automatic reply of the agent (a
// stand-in claude CLI on the program's PATH) that shows up in the open conversation,
// as does the agent's hand-over to a person, which marks the conversation manual.
// And the program ending while the agent's reply hangs in the AI tool or in the reply
// validators, its window closed or the program killed: nothing of its tree is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "cerrar_ventana.h"
#include "herramientas/estado_en_sitio.h"
#include "herramientas/requisitos.h"
#include "pasos.h"
#include "plataforma/proceso.h"

namespace {

using e2e::Json;
using namespace std::chrono_literals;

constexpr const char* kAgente = "ag_000000000000000000000001";
constexpr const char* kT0 = "2026-03-01T12:00:00.000Z";

// One statement through the page's own bridge; fails the test when the back end refuses it.
void sql(e2e::Sesion& s, const std::string& texto, const Json& params = Json::array()) {
  Json r = s.invocar("lunvare_db_execute", {{"sql", texto}, {"params", params}});
  ASSERT_FALSE(r.contains("error")) << texto << ": " << r.dump();
}

// A contact and its conversation, last active at `ultima`.
void conversacion(e2e::Sesion& s, int n, const std::string& nombre, const std::string& ultima, bool vista) {
  const std::string sufijo = std::string(24 - std::to_string(n).size(), '0') + std::to_string(n);
  const std::string jid = "5068" + std::string(7 - std::to_string(n).size(), '0') + std::to_string(n) + "@s.whatsapp.net";
  sql(s, "INSERT INTO lunvare_contactos (id, jid, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
      {"ct_" + sufijo, jid, nombre, kT0, kT0});
  sql(s,
      "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, seen, last_interaction_at, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {"cv_" + sufijo, "ct_" + sufijo, kAgente, vista ? 1 : 0, ultima, kT0, kT0});
}

TEST(Bandeja, LaListaSobreLaBaseDelPrograma) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  // The computer in Tokyo (UTC+9), the agent in Costa Rica (UTC−6).
  auto programa = e2e::abrir_instalacion_nueva(error, TL_PROGRAMA, "TZ=Asia/Tokyo");
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();

  ASSERT_TRUE(e2e::crear_agente(
      s, {.id = kAgente, .nombre = "Servicio al cliente", .instrucciones = "Vendemos pan.", .creado = kT0}, error))
      << error;
  sql(s, "INSERT INTO lunvare_agente_config (agente_id, timezone, updated_at) VALUES (?, 'America/Costa_Rica', ?)",
      {kAgente, kT0});
  conversacion(s, 1, "Ana Rojas", "2026-03-01T15:04:00.000Z", true);
  conversacion(s, 2, "", "2026-03-01T14:30:00.000Z", false);
  conversacion(s, 3, "Promo 50% Café", "2026-02-28T09:15:00.000Z", true);
  sql(s,
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, content, orden, created_at, updated_at) "
      "VALUES ('msg_000000000000000000000001', 'cv_000000000000000000000002', ?, 'inbound', 'hola', 1, ?, ?)",
      {kAgente, kT0, kT0});
  // Ana's last reply went out and its outcome is unknown: the operator must decide.
  constexpr const char* kRespuesta = "msg_000000000000000000000002";
  sql(s,
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, content, orden, created_at, updated_at) "
      "VALUES (?, 'cv_000000000000000000000001', ?, 'outbound', 'Sí, mañana a las 8.', 1, ?, ?)",
      {kRespuesta, kAgente, "2026-03-01T15:04:00.000Z", "2026-03-01T15:04:00.000Z"});
  sql(s,
      "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, estado, attempts, "
      "last_error, attempt_started_at, created_at, updated_at) VALUES ('ob_000000000000000000000001', "
      "'cv_000000000000000000000001', ?, ?, ?, 'ambiguous', 1, 'sin respuesta', ?, ?, ?)",
      {kAgente, kRespuesta, kRespuesta, kT0, kT0, kT0});

  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='lista-conversaciones']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='lista-actualizar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.fila-conversacion').length === 3;")) << s.ultimo_error();
  // The counters follow the rows.
  EXPECT_TRUE(s.esperar_que("return document.querySelector(\"[data-testid='lista-pie']\").textContent === "
                            "'Mostrando 3 de 3 · no hay más';"))
      << s.texto("[data-testid='lista-pie']");
  EXPECT_EQ(s.texto("[data-testid='insignia-en_espera']"), "1");
  // The rows give the last activity as this computer's date and hour in the chosen
  // language, never the stored UTC text; the transcript gives its hours in the agent's
  // zone.
  EXPECT_EQ(s.ejecutar("return [...document.querySelectorAll('.fila-conversacion-hora')].map((e) => e.textContent);")
                .value_or(Json()),
            Json::array({"2 mar 2026, 00:04", "1 mar 2026, 23:30", "28 feb 2026, 18:15"}));
  // A contact without a name is its phone number, not its WhatsApp id.
  EXPECT_EQ(s.ejecutar("return [...document.querySelectorAll('.fila-conversacion-titulo')].map((e) => e.textContent);")
                .value_or(Json()),
            Json::array({"Ana Rojas", "+50680000002", "Promo 50% Café"}));
  CAPTURAR(s, "bandeja-01-lista");

  // The transcript gives Ana's reply at its hour in the agent's zone; giving the send
  // up is drawn as the destructive action it is, in the theme's error colour.
  ASSERT_TRUE(s.pulsar("[data-testid='conversacion-cv_000000000000000000000001'] .fila-conversacion-abrir"))
      << s.ultimo_error();
  const std::string peligro = std::string("[data-testid='dar-por-no-enviado-") + kRespuesta + "']";
  ASSERT_TRUE(s.esperar(peligro)) << s.ultimo_error();
  EXPECT_EQ(s.texto(".transcripto .burbuja-pie"), "09:04");
  const Json colores = s.ejecutar(
                            "const b = document.querySelector(arguments[0]);"
                            "const muestra = document.createElement('span');"
                            "muestra.style.color = 'var(--color-error-dark)';"
                            "document.body.append(muestra);"
                            "const error = getComputedStyle(muestra).color;"
                            "muestra.remove();"
                            "return [getComputedStyle(b).color, error, getComputedStyle(document.querySelector("
                            "'[data-testid=\"citar-" + std::string(kRespuesta) + "\"]')).color];",
                            Json::array({peligro}))
                           .value_or(Json());
  ASSERT_TRUE(colores.is_array() && colores.size() == 3) << colores.dump() << s.ultimo_error();
  EXPECT_EQ(colores[0], colores[1]) << "Dar por no enviado no lleva el color de error";
  EXPECT_NE(colores[0], colores[2]) << "Dar por no enviado se ve como cualquier enlace";
  CAPTURAR(s, "bandeja-01b-envio-incierto");
  ASSERT_TRUE(s.pulsar("[data-testid='cerrar-conversacion']")) << s.ultimo_error();

  ASSERT_TRUE(s.teclear("[data-testid='buscar-conversaciones']", "50%")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.fila-conversacion').length === 1;")) << s.ultimo_error();
  EXPECT_EQ(s.ejecutar("return document.querySelector('.fila-conversacion-titulo').textContent;").value_or(Json()),
            "Promo 50% Café");
  CAPTURAR(s, "bandeja-02-busqueda");
}

constexpr const char* kCliente = "50688776655@s.whatsapp.net";

// A customer's message as the daemon journals it, dropped where the simulator picks
// it up on its next journal read.
void soltar(const e2e::fs::path& datos, const std::string& nombre, const std::string& id, const std::string& texto) {
  namespace fs = e2e::fs;
  const fs::path carpeta = datos / "canal" / "sim-entrada";
  fs::create_directories(carpeta);
  Json registro = {{"tipo", "notify"},
                   {"record",
                    {{"key", {{"remoteJid", kCliente}, {"fromMe", false}, {"id", id}}},
                     {"message", {{"conversation", texto}}},
                     {"messageTimestamp", 1772377200},
                     {"pushName", "Lucía Méndez"}}}};
  std::ofstream(carpeta / (nombre + ".tmp")) << registro.dump();
  fs::rename(carpeta / (nombre + ".tmp"), carpeta / (nombre + ".json"));
}

Json filas(e2e::Sesion& s, const std::string& consulta) {
  return s.invocar("lunvare_db_select", {{"sql", consulta}, {"params", Json::array()}});
}

// "Live" means the page shows a message because the back end's notice told it, with
// no reload and nothing asked of it, and soon. The page itself records, on its own
// clock, when the next transport notice came and when `selector` first showed `n`
// times (the notice's listener is in place before `vigilar` returns): the time between
// is the page's own work, two reads and a render, without this harness's polling of
// the database and the page, each step of which is a round trip through the driver
// that a busy machine stretches to hundreds of milliseconds.
bool vigilar(e2e::Sesion& s, std::size_t n, const std::string& selector) {
  auto r = s.ejecutar_asincrono(
      "const [selector, n, listo] = arguments;"
      "window.__enVivoDejar?.();"
      "const v = (window.__enVivo = { aviso: null, vista: null });"
      "const mirar = () => {"
      "  if (v.vista === null && document.querySelectorAll(selector).length >= n) {"
      "    v.vista = performance.now();"
      "    observador.disconnect();"
      "  }"
      "};"
      "const observador = new MutationObserver(mirar);"
      "observador.observe(document.body, { childList: true, subtree: true, characterData: true });"
      "window.__TL__.escuchar('lunvare://transporte', () => { v.aviso ?\?= performance.now(); }).then("
      "  (dejar) => { window.__enVivoDejar = dejar; mirar(); listo(v.vista === null); }, (e) => listo(String(e)));",
      Json::array({selector, n}));
  return r && *r == true;
}

// Waits (20 s: only a message that never shows ends it) for what `vigilar` watches;
// answers the milliseconds from the notice to the showing, or nothing.
std::optional<double> en_vivo(e2e::Sesion& s) {
  if (!s.esperar_que("return window.__enVivo.vista !== null;", 20s)) return std::nullopt;
  const Json v = s.ejecutar("return window.__enVivo;").value_or(Json());
  if (!v.is_object() || !v["aviso"].is_number() || !v["vista"].is_number()) return std::nullopt;
  return v["vista"].get<double>() - v["aviso"].get<double>();
}

// A folder of the build for what the running test lays out, named after the test:
// window runs go side by side, and each empties its own before it starts.
e2e::fs::path carpeta_de_la_prueba(const std::string& nombre) {
  return e2e::fs::path(TL_CARPETA_PRUEBA) /
         (nombre + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The program with the simulated daemon as its channel (`entorno` as in
// Programa::arrancar), an agent with instructions that owns the local channel (so the
// pump starts the daemon), shown on its empty inbox. The page is marked once: a reload
// would lose the mark, which the tests look for after every live change. `preparar`
// is given the program's tree (the folder that holds bin/ and sidecar/) before it starts.
void bandeja_con_canal(std::unique_ptr<e2e::Programa>& programa, const std::string& entorno = "",
                       const std::function<void(const e2e::fs::path&)>& preparar = {}) {
  std::string error;
  const auto raiz = carpeta_de_la_prueba("bandeja-programa");
  auto binario = e2e::programa_con_canal_simulado(raiz, error);
  ASSERT_TRUE(binario) << error;
  if (preparar) preparar(raiz);
  programa = e2e::abrir_instalacion_nueva(error, binario->string(), entorno);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(e2e::crear_agente(
      s, {.id = kAgente, .nombre = "Panadería", .instrucciones = "Vendemos pan.", .creado = kT0}, error))
      << error;
  sql(s, "INSERT INTO lunvare_agente_config (agente_id, timezone, updated_at) VALUES (?, 'America/Costa_Rica', ?)",
      {kAgente, kT0});
  sql(s, "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)",
      {kAgente, kT0, kT0});
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='lista-vacia']", 20s)) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='lista-vacia']"), "Todavía no hay conversaciones.");
  ASSERT_TRUE(s.ejecutar("window.__sinRecargar = true; return true;"));
}

TEST(Bandeja, UnMensajeEnVivoYUnaRespuestaQueSaleComoEnviadaPorElCanalSimulado) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::unique_ptr<e2e::Programa> programa;
  bandeja_con_canal(programa);
  if (HasFatalFailure()) return;
  auto& s = programa->sesion();

  // A customer writes: the list shows the conversation on its own, after the notice.
  ASSERT_TRUE(vigilar(s, 1, ".fila-conversacion")) << s.ultimo_error();
  soltar(programa->datos(), "001", "3EB0A1B2C3D4E5F6A7B8C9D0", "Hola, ¿tienen pan integral?");
  const auto lista = en_vivo(s);
  ASSERT_TRUE(lista) << "la conversación no apareció tras un aviso: " << s.ultimo_error()
                     << s.ejecutar("return window.__enVivo;").value_or(Json()).dump();
  std::printf("mensaje en la lista: %.0f ms después del aviso\n", *lista);
  EXPECT_GE(*lista, 0) << "shown before the notice came";
  EXPECT_LE(*lista, 2000);
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  EXPECT_EQ(s.ejecutar("return document.querySelector('.fila-conversacion-titulo').textContent;").value_or(Json()),
            "Lucía Méndez");
  // The new conversation is counted at once, and it waits.
  EXPECT_TRUE(s.buscar(".fila-conversacion .marca-espera"));
  EXPECT_EQ(s.texto("[data-testid='lista-pie']"), "Mostrando 1 de 1 · no hay más");
  EXPECT_EQ(s.texto("[data-testid='insignia-todas']"), "1");
  EXPECT_EQ(s.texto("[data-testid='insignia-en_espera']"), "1");
  CAPTURAR(s, "bandeja-03-mensaje-en-vivo");

  // Opened, it shows the message; the next one comes into the open transcript.
  ASSERT_TRUE(s.pulsar(".fila-conversacion-abrir")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.transcripto .burbuja').length === 1;"))
      << s.ultimo_error();
  ASSERT_TRUE(vigilar(s, 2, ".transcripto .burbuja")) << s.ultimo_error();
  soltar(programa->datos(), "002", "3EB0A1B2C3D4E5F6A7B8C9D1", "Y si hay, ¿hasta qué hora abren?");
  const auto hilo = en_vivo(s);
  ASSERT_TRUE(hilo) << "el mensaje no apareció en el hilo tras un aviso: " << s.ultimo_error()
                    << s.ejecutar("return window.__enVivo;").value_or(Json()).dump();
  std::printf("mensaje en el hilo: %.0f ms después del aviso\n", *hilo);
  EXPECT_GE(*hilo, 0) << "shown before the notice came";
  EXPECT_LE(*hilo, 2000);
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  CAPTURAR(s, "bandeja-04-hilo-en-vivo");

  // The operator answers; the dispatcher sends it through the daemon, whose echo
  // confirms it, and the open transcript shows it sent without being read again.
  ASSERT_TRUE(s.teclear("[data-testid='composer-texto']", "Sí, hay. Abrimos hasta las 6 pm.\xEE\x80\x87"))  // Enter
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.burbuja-outbound:not(.burbuja-optimista)')]"
                            "  .some((b) => b.textContent.includes('En cola') || b.textContent.includes('Saliendo'));"))
      << s.ultimo_error();
  const e2e::fs::path envios = programa->datos() / "canal" / "sim-envios.jsonl";
  const auto fin = std::chrono::steady_clock::now() + 20s;
  Json enviado;
  while (std::chrono::steady_clock::now() < fin) {
    std::ifstream f(envios);
    std::string linea;
    if (std::getline(f, linea)) {
      enviado = Json::parse(linea, nullptr, false);
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(enviado.is_object()) << "el canal no recibió ningún envío";
  EXPECT_EQ(enviado.value("jid", ""), kCliente);
  EXPECT_EQ(enviado.value("texto", ""), "Sí, hay. Abrimos hasta las 6 pm.");
  bool salio = false;
  for (int i = 0; i < 200 && !salio; ++i) {
    Json r = filas(s, "SELECT estado FROM lunvare_outbox");
    salio = r.is_array() && !r.empty() && r[0].value("estado", "") == "sent";
    if (!salio) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(salio) << filas(s, "SELECT * FROM lunvare_outbox").dump();
  ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.burbuja-envio')]"
                            "  .some((e) => e.textContent === 'Entregado a WhatsApp');",
                            5s))
      << s.ultimo_error();
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  // One bubble for the reply: the stored one took the place of the one being saved.
  EXPECT_EQ(s.ejecutar("return document.querySelectorAll('.transcripto .burbuja-outbound').length;").value_or(Json()),
            1);
  // With the card pane beside it, the thread header still shows its buttons whole.
  EXPECT_EQ(s.ejecutar("const c = document.querySelector('[data-testid=\"hilo-cabecera\"]').getBoundingClientRect();"
                       "const b = document.querySelector('[data-testid=\"cerrar-conversacion\"]').getBoundingClientRect();"
                       "return b.right <= c.right && b.left >= c.left;")
                .value_or(Json()),
            true);
  // The reply took the conversation out of waiting.
  EXPECT_FALSE(s.buscar(".fila-conversacion .marca-espera"));
  EXPECT_FALSE(s.buscar("[data-testid='insignia-en_espera']"));
  CAPTURAR(s, "bandeja-05-respuesta-enviada");
}

// The claude stand-in of the engine's suites in its own folder: signed in, and every
// generation answers `respuesta`.
e2e::fs::path claude_que_contesta(const std::string& respuesta) {
  namespace fs = e2e::fs;
  const fs::path carpeta = carpeta_de_la_prueba("bandeja-claude");
  fs::create_directories(carpeta);
  fs::copy_file(fs::path(TL_FALSOS) / "claude", carpeta / "claude", fs::copy_options::overwrite_existing);
  std::ofstream(carpeta / "control") << "if [ \"$1\" = auth ]; then SALIDA='{\"loggedIn\":true}'; elif [ \"$1\" = --version ]; "
                                        "then SALIDA='1.0.0'; else SALIDA='"
                                     << respuesta << "'; fi\n";
  return carpeta;
}

TEST(Bandeja, LaRespuestaAutomaticaApareceEnLaConversacionAbiertaSinRecargar) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const auto claude = claude_que_contesta("Sí, tenemos pan integral hasta las 6 pm.");
  std::unique_ptr<e2e::Programa> programa;
  bandeja_con_canal(programa, "PATH=" + e2e::comillas(claude.string() + ":/usr/bin:/bin"));
  if (HasFatalFailure()) return;
  auto& s = programa->sesion();

  // The customer writes; the conversation is open when the agent's reply comes.
  soltar(programa->datos(), "001", "3EB0A1B2C3D4E5F6A7B8C9D0", "Hola, ¿tienen pan integral?");
  ASSERT_TRUE(s.esperar(".fila-conversacion-abrir", 20s)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar(".fila-conversacion-abrir")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.transcripto .burbuja').length === 1;"))
      << s.ultimo_error();
  EXPECT_TRUE(s.buscar(".fila-conversacion .marca-espera"));
  CAPTURAR(s, "bandeja-06-espera-la-respuesta");

  // The burst waits to settle (12 s with nothing new) before the agent is asked; the
  // reply is then on screen as soon as its notice comes, with no reload.
  ASSERT_TRUE(vigilar(s, 1, ".transcripto .burbuja-outbound")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__enVivo.vista !== null;", 90s))
      << "la respuesta automática no apareció: " << filas(s, "SELECT id, direction, content FROM lunvare_mensajes").dump()
      << "\n" << programa->registro();
  const Json v = s.ejecutar("return window.__enVivo;").value_or(Json());
  ASSERT_TRUE(v["aviso"].is_number()) << "shown without a notice: " << v.dump();
  std::printf("respuesta automática en el hilo: %.0f ms después del aviso\n", v["vista"].get<double>() - v["aviso"].get<double>());
  EXPECT_LE(v["vista"].get<double>() - v["aviso"].get<double>(), 2000);
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  EXPECT_EQ(s.ejecutar("return [...document.querySelectorAll('.transcripto .burbuja-outbound .burbuja-texto')]"
                       ".map((e) => e.textContent);")
                .value_or(Json()),
            Json::array({"Sí, tenemos pan integral hasta las 6 pm."}));
  EXPECT_TRUE(s.ejecutar("return document.querySelector('.transcripto .burbuja-outbound').textContent.includes('Agente IA');")
                  .value_or(Json(false))
                  .get<bool>());
  // The list took the conversation out of waiting with the same notice.
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('.fila-conversacion .marca-espera');", 5s))
      << s.ultimo_error();
  // Sent through the daemon, its echo marks it delivered to WhatsApp, still without a reload.
  ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.burbuja-envio')]"
                            "  .some((e) => e.textContent === 'Entregado a WhatsApp');",
                            30s))
      << s.ultimo_error() << filas(s, "SELECT estado, last_error FROM lunvare_outbox").dump();
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  CAPTURAR(s, "bandeja-07-respuesta-automatica");
}

TEST(Bandeja, UnaDerivacionDelAgenteMarcaLaConversacionManualSinRecargar) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const auto claude = claude_que_contesta("[PASAR_A_HUMANO] quiere hablar con el dueño");
  std::unique_ptr<e2e::Programa> programa;
  bandeja_con_canal(programa, "PATH=" + e2e::comillas(claude.string() + ":/usr/bin:/bin"));
  if (HasFatalFailure()) return;
  auto& s = programa->sesion();
  sql(s, "UPDATE lunvare_agente_config SET send_to_human_message = 'Te paso con una persona del equipo.' WHERE agente_id = ?",
      {kAgente});

  soltar(programa->datos(), "001", "3EB0A1B2C3D4E5F6A7B8C9D0", "Quiero hablar con el dueño, por favor.");
  ASSERT_TRUE(s.esperar(".fila-conversacion-abrir", 20s)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar(".fila-conversacion-abrir")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.transcripto .burbuja').length === 1;"))
      << s.ultimo_error();
  EXPECT_FALSE(s.buscar(".fila-conversacion .marca-manual"));
  ASSERT_TRUE(s.esperar("[data-testid='automatico-estado']")) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='automatico-estado']"), "La IA está contestando este hilo.");

  // The agent hands the conversation over: its notice to the customer comes into the
  // open conversation, and the very notice that brings it has the row say "manual".
  ASSERT_TRUE(vigilar(s, 1, ".fila-conversacion .marca-manual")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__enVivo.vista !== null;", 90s))
      << "la fila no quedó manual: "
      << filas(s, "SELECT automatic, (SELECT COUNT(*) FROM lunvare_handoff) AS derivaciones FROM lunvare_conversaciones").dump()
      << "\n" << programa->registro();
  const Json v = s.ejecutar("return window.__enVivo;").value_or(Json());
  ASSERT_TRUE(v["aviso"].is_number()) << "manual without a notice: " << v.dump();
  EXPECT_LE(v["vista"].get<double>() - v["aviso"].get<double>(), 2000);
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.transcripto .burbuja-outbound').length === 1;", 5s))
      << s.ultimo_error();
  EXPECT_EQ(s.ejecutar("return [...document.querySelectorAll('.transcripto .burbuja-outbound .burbuja-texto')]"
                       ".map((e) => e.textContent);")
                .value_or(Json()),
            Json::array({"Te paso con una persona del equipo."}));
  // The card beside it says so too.
  EXPECT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"automatico\"]')?.dataset.automatico === 'no';", 5s))
      << s.texto("[data-testid='automatico']");
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  CAPTURAR(s, "bandeja-08-derivada-a-una-persona");
}

// A process of the program's tree as it was seen: its name and command line, and its
// start time, which tells it from a later process that took its pid.
struct Visto {
  std::string nombre, orden;
  std::string inicio;
};
using Arbol = std::map<pid_t, Visto>;

// The fields of /proc/PID/stat after the name (the first is the state, field 3 of
// proc(5)); empty when the process is gone.
std::vector<std::string> campos_stat(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  const std::string s{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  const auto cierre = s.rfind(')');
  std::vector<std::string> r;
  if (cierre == std::string::npos) return r;
  std::istringstream in(s.substr(cierre + 1));
  for (std::string c; in >> c;) r.push_back(c);
  return r;
}
constexpr std::size_t kPadre = 1, kGrupo = 2, kInicio = 19;  // fields 4, 5 and 22

// Every process of the program's tree: its descendants, and whatever is in a process
// group one of them leads (a grandchild whose parent ended belongs to init by then, but
// stays in its group). Groups the program did not make (its own, its parent's) are not
// followed.
Arbol arbol_de(pid_t programa) {
  std::map<pid_t, std::vector<std::string>> todos;
  std::error_code ec;
  for (const auto& e : e2e::fs::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(n));
    if (auto c = campos_stat(pid); c.size() > kInicio) todos[pid] = std::move(c);
  }
  std::set<pid_t> dentro, grupos;
  for (const auto& [pid, c] : todos) {
    for (pid_t q = pid, pasos = 0; q > 1 && pasos < 64; ++pasos) {
      auto i = todos.find(q);
      if (i == todos.end()) break;
      q = static_cast<pid_t>(std::stol(i->second[kPadre]));
      if (q == programa) {
        dentro.insert(pid);
        break;
      }
    }
  }
  for (const auto& [pid, c] : todos)
    if (const pid_t g = static_cast<pid_t>(std::stol(c[kGrupo])); dentro.contains(pid) && dentro.contains(g))
      grupos.insert(g);
  for (const auto& [pid, c] : todos)
    if (pid != programa && grupos.contains(static_cast<pid_t>(std::stol(c[kGrupo])))) dentro.insert(pid);
  Arbol r;
  for (pid_t pid : dentro) {
    if (!plataforma::proceso_vivo(pid)) continue;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string nombre;
    std::getline(comm, nombre);
    r[pid] = {nombre, plataforma::linea_de_orden(pid).value_or("?"), todos[pid][kInicio]};
  }
  return r;
}

bool sigue(pid_t pid, const Visto& v) {
  const auto c = campos_stat(pid);
  return c.size() > kInicio && c[kInicio] == v.inicio && plataforma::proceso_vivo(pid);
}

std::string listar(const Arbol& arbol) {
  std::string t;
  for (const auto& [pid, v] : arbol) t += "\n  " + std::to_string(pid) + " " + v.nombre + ": " + v.orden.substr(0, 160);
  return t;
}

// Waits (20 s at most: they should go at once) until no process of `arbol` runs;
// answers those still running.
Arbol esperar_que_terminen(const Arbol& arbol) {
  const auto limite = std::chrono::steady_clock::now() + 20s;
  Arbol quedan = arbol;
  while (!quedan.empty()) {
    std::erase_if(quedan, [](const auto& p) { return !sigue(p.first, p.second); });
    if (quedan.empty() || std::chrono::steady_clock::now() > limite) break;
    std::this_thread::sleep_for(50ms);
  }
  return quedan;
}

// Where the agent's reply hangs: in the AI tool, or in the reply validators once the
// tool has answered.
enum class Colgado { Herramienta, Validador };

// The hung one tells its pid, its grandchild's (started in its group) and its
// parent's (the program) in `corriendo` under its folder, and then waits for ever.
constexpr const char* kCuelgaYAvisa =
    "/bin/sleep 1000 & echo \"$$ $! $PPID\" > \"$dir/corriendo.tmp\" && /bin/mv \"$dir/corriendo.tmp\" "
    "\"$dir/corriendo\"";

// The claude stand-in hung in the middle of a reply.
e2e::fs::path claude_que_se_cuelga() {
  namespace fs = e2e::fs;
  const fs::path carpeta = carpeta_de_la_prueba("bandeja-claude");
  fs::remove_all(carpeta);
  fs::create_directories(carpeta);
  fs::copy_file(fs::path(TL_FALSOS) / "claude", carpeta / "claude", fs::copy_options::overwrite_existing);
  std::ofstream(carpeta / "control")
      << "if [ \"$1\" = auth ]; then SALIDA='{\"loggedIn\":true}'; elif [ \"$1\" = --version ]; then SALIDA='1.0.0'\n"
      << "else " << kCuelgaYAvisa << "; DORMIR=1000; fi\n";
  return carpeta;
}

// In the program's tree, in place of the shipped validar.mjs: a validator that hangs,
// telling its pids in `carpeta` as kCuelgaYAvisa does.
void validador_que_se_cuelga(const e2e::fs::path& raiz, const e2e::fs::path& carpeta) {
  std::ofstream(raiz / "sidecar" / "validar.mjs")
      << "import { spawn } from 'node:child_process';\n"
         "import fs from 'node:fs';\n"
         "const carpeta = " << Json(carpeta.string()).dump() << ";\n"
         "const nieto = spawn('/bin/sleep', ['1000'], { stdio: 'ignore' });\n"
         "fs.writeFileSync(`${carpeta}/corriendo.tmp`, `${process.pid} ${nieto.pid} ${process.ppid}\\n`);\n"
         "fs.renameSync(`${carpeta}/corriendo.tmp`, `${carpeta}/corriendo`);\n"
         "setInterval(() => {}, 60000);\n";
}

struct Colgada {
  pid_t colgado = 0, nieto = 0, programa = 0;
  Arbol arbol;  // the program's tree while the reply hangs
};

// The program with the simulated channel and the claude stand-in on its PATH; a
// customer writes, and the agent's reply hangs where `donde` says: once the hung one
// says it runs (the burst settles first, 12 s), its pids and the program's tree,
// which holds it and its grandchild.
void con_respuesta_colgada(std::unique_ptr<e2e::Programa>& programa, Colgado donde, Colgada& c) {
  namespace fs = e2e::fs;
  const auto claude = donde == Colgado::Herramienta ? claude_que_se_cuelga()
                                                    : claude_que_contesta("Sí, tenemos pan integral.");
  const fs::path carpeta = donde == Colgado::Herramienta ? claude : carpeta_de_la_prueba("bandeja-validador");
  if (donde == Colgado::Validador) {
    fs::remove_all(carpeta);
    fs::create_directories(carpeta);
  }
  bandeja_con_canal(programa, "PATH=" + e2e::comillas(claude.string() + ":/usr/bin:/bin"),
                    [&](const fs::path& raiz) {
                      if (donde == Colgado::Validador) validador_que_se_cuelga(raiz, carpeta);
                    });
  if (::testing::Test::HasFatalFailure()) return;
  soltar(programa->datos(), "001", "3EB0A1B2C3D4E5F6A7B8C9D0", "Hola, ¿tienen pan integral?");
  const auto limite = std::chrono::steady_clock::now() + 120s;
  while (!fs::exists(carpeta / "corriendo") && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(100ms);
  std::ifstream f(carpeta / "corriendo");
  ASSERT_TRUE(f >> c.colgado >> c.nieto >> c.programa) << "la respuesta no llegó a colgarse:\n" << programa->registro();
  c.arbol = arbol_de(c.programa);
  ASSERT_TRUE(c.arbol.contains(c.colgado) && c.arbol.contains(c.nieto)) << listar(c.arbol);
}

std::string bitacora_de(const e2e::Programa& programa) {
  std::ifstream f(programa.datos() / "e7c_bitacora.log");
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The program ends while its agent's reply hangs, its window closed (the exit steps
// run) or the program killed with SIGKILL (none runs): every process of its tree ends
// with it, the hung one's grandchild too, and so do the heartbeat, the process guard,
// WebKit's processes and the channel daemon (which keeps its own rule: stopped by the
// exit steps, or gone by itself once its parent is). The validator's own time limit
// must not be what ended it.
void terminar_durante_una_respuesta(Colgado donde, bool matar) {
  std::unique_ptr<e2e::Programa> programa;
  Colgada c;
  con_respuesta_colgada(programa, donde, c);
  if (::testing::Test::HasFatalFailure()) return;
  const Json registro = herramientas::leer_estado_en_sitio(programa->datos() / "e1f_report.json");
  const auto pid = registro.find("node_daemon_pid");
  const pid_t latido = pid != registro.end() && pid->is_number_integer() ? pid->get<pid_t>() : 0;
  EXPECT_TRUE(latido > 0 && c.arbol.contains(latido)) << "the heartbeat " << latido << " is not in" << listar(c.arbol);
  const auto daemon = std::find_if(c.arbol.begin(), c.arbol.end(),
                                   [](const auto& p) { return p.second.orden.find("canal.mjs") != std::string::npos; });
  EXPECT_NE(daemon, c.arbol.end()) << "no channel daemon in" << listar(c.arbol);

  if (matar) {
    ASSERT_EQ(::kill(c.programa, SIGKILL), 0);
  } else {
    std::string error;
    ASSERT_TRUE(e2e::cerrar_ventana_de(c.programa, error)) << error;
  }
  ASSERT_TRUE(plataforma::esperar_fin(c.programa, std::chrono::steady_clock::now() + 60s))
      << "the program did not end";
  const Arbol quedan = esperar_que_terminen(c.arbol);
  EXPECT_TRUE(quedan.empty()) << quedan.size() << " processes outlived the program:" << listar(quedan)
                              << "\nof its tree:" << listar(c.arbol);
  const std::string bitacora = bitacora_de(*programa);
  if (!matar) {
    EXPECT_NE(bitacora.find("evento=\"canal_parada\""), std::string::npos) << "the exit steps did not run:\n" << bitacora;
  }
  EXPECT_EQ(bitacora.find("el validador no terminó"), std::string::npos) << bitacora;
}

TEST(Bandeja, CerrarLaVentanaDuranteUnaRespuestaNoDejaNadaDeLaHerramienta) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  terminar_durante_una_respuesta(Colgado::Herramienta, false);
}

TEST(Bandeja, MatarElProgramaDuranteUnaRespuestaNoDejaNadaDeLaHerramienta) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  terminar_durante_una_respuesta(Colgado::Herramienta, true);
}

TEST(Bandeja, CerrarLaVentanaMientrasSeValidaLaRespuestaNoDejaNadaDelValidador) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  terminar_durante_una_respuesta(Colgado::Validador, false);
}

TEST(Bandeja, MatarElProgramaMientrasSeValidaLaRespuestaNoDejaNadaDelValidador) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  terminar_durante_una_respuesta(Colgado::Validador, true);
}

}  // namespace
