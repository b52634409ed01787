// The screens a business's first day does not pass through (primerdia_test.cpp), in
// every language of the selector, in the real window against the loopback doubles of
// the outside services: a working area closed before any agent, the start-up record
// and the limits, the agent's hand-over and follow-up tabs and its guards' preview, the
// question before an agent goes to the trash and the trash itself, the feedback form
// and its thanks, the cloud inbox with customers writing in Arabic, Hebrew and a Latin
// script, and the channels step's cloud tiles with the web-chat and Meta dialogs.
//
// Every screen is read in both themes and again at the window's smallest size
// (revisiones.h): no text outside the chosen catalogue, every text and control at WCAG
// AA contrast, no text cut, covered or spilling; a screenshot of each under
// build/artefactos/e2e (pantallas-<language>-…). In the cloud inbox, what the
// customers wrote, their names in the list and the thread's header are laid out in
// their script's direction, the screen around them left to right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "dobles.h"
#include "escrituras.h"
#include "herramientas/requisitos.h"
#include "pasos.h"
#include "revisiones.h"

namespace {

namespace fs = std::filesystem;
using e2e::Dobles;
using e2e::Json;
using e2e::kClientes;
using namespace std::chrono_literals;

constexpr const char* kInstitucion = "inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e";
constexpr const char* kConfiguracion = "cfg_0a1b2c3d4e5f60718293a4b5c6d7e8f9";
constexpr const char* kUsuario = "9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162";
constexpr const char* kT0 = "2026-03-01T12:00:00.000Z";
constexpr const char* kPanaderia = "ag_000000000000000000000001";
constexpr const char* kMayoristas = "ag_000000000000000000000002";
constexpr const char* kAsunto = "Ver el total del pedido";
constexpr const char* kDetalle = "Cuando el cliente pide varias cosas, me gustaría ver el total.";
constexpr const char* kSaludo = "¡Hola! ¿En qué te ayudo?";

// The cloud conversation of the n-th customer (1-based) and her one message.
std::string conversacion_nube(int n) { return "665f1c2ab9e4d3a1c0f8e7d" + std::to_string(n); }
std::string mensaje_nube(int n) { return "m" + std::to_string(n); }

// The texts of the top bar that take more than one line.
constexpr const char* kBarraPartida = R"(
  const rango = document.createRange();
  return [...document.querySelectorAll('.app-topbar .app-nombre, .app-topbar .app-version, .app-topbar .app-area')]
    .filter((e) => {
      rango.selectNodeContents(e);
      return new Set([...rango.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size > 1;
    })
    .map((e) => e.textContent);
)";

void sql(e2e::Sesion& s, const std::string& texto, const Json& params = Json::array()) {
  Json r = s.invocar("lunvare_db_execute", {{"sql", texto}, {"params", params}});
  ASSERT_FALSE(r.contains("error")) << texto << ": " << r.dump();
}

Json respuesta(const Json& cuerpo, int estado = 200) { return {{"estado", estado}, {"cuerpo", cuerpo}}; }

bool mostrar(e2e::Sesion& s, const std::string& css, const char* bloque = "start") {
  return s.ejecutar("const e = document.querySelector(arguments[0]); if (!e) return false;"
                    "e.scrollIntoView({block: arguments[1]}); return true;",
                    Json::array({css, bloque}))
      .value_or(Json(false)) == true;
}

// Two agents with their instructions (so the working areas open), a verified account
// with its cloud session (valid for hours: no refresh), the installation's cloud space
// in the page's storage as a first provisioning leaves it, and what the doubles answer:
// the feedback, the linked Meta page, the widget's appearance, the cloud inbox's three
// customers and their messages.
void sembrar(e2e::Sesion& s) {
  std::string error;
  ASSERT_TRUE(e2e::crear_agente(s, {.id = kPanaderia, .nombre = "Panadería Centro", .instrucciones = "Vendemos pan.", .creado = kT0},
                                error))
      << error;
  ASSERT_TRUE(e2e::crear_agente(s, {.id = kMayoristas, .nombre = "Ventas mayoristas", .instrucciones = "Vendemos harina.",
                                    .creado = "2026-03-01T12:30:00.000Z"},
                                error))
      << error;
  sql(s,
      "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, sitio, verificado_en, remoto_id, created_at, updated_at) "
      "VALUES ('local', 'Ana Pérez', 'ana@mueblesdelsur.com', 'Muebles del Sur', 'https://mueblesdelsur.com', ?, ?, ?, ?)",
      {kT0, kUsuario, kT0, kT0});
  sql(s,
      "INSERT INTO lunvare_sesion (id, access_token, refresh_token, expira_en, created_at, updated_at) "
      "VALUES ('local', 'acceso-de-la-ventana', 'renovar-de-la-ventana', '2099-01-01T00:00:00.000Z', ?, ?)",
      {kT0, kT0});
  const Json provision = {{"institutionId", kInstitucion}, {"configurationId", kConfiguracion}, {"snippet", ""}};
  ASSERT_TRUE(s.ejecutar("localStorage.setItem('tovik-lunvare-provision', arguments[0]); return true;", Json::array({provision.dump()})))
      << s.ultimo_error();

  const std::string api = TL_BASE_API, chat = TL_BASE_CHAT;
  ASSERT_TRUE(Dobles::responder(api, "POST", "/personal/feedback", respuesta(nullptr, 201)));
  ASSERT_TRUE(Dobles::responder(api, "GET", "/lunvare/v1/meta/pages", respuesta(Json::parse(R"({"pages": [
    {"page_id": "104729384756102", "page_name": "Muebles del Sur", "platform": "facebook", "is_active": true, "health_status": "ok"}
  ]})"))));
  ASSERT_TRUE(Dobles::responder(chat, "POST", "/widget/init", respuesta({{"greeting", kSaludo},
                                                                          {"styles",
                                                                           {{"layout", 1},
                                                                            {"font_size", 15},
                                                                            {"header_bg", "#1e293b"},
                                                                            {"header_text", "#ffffff"},
                                                                            {"button_bg", "#34A953"},
                                                                            {"message_bg", "#f1f5f9"},
                                                                            {"answer_bg", "#dcfce7"},
                                                                            {"chat_name", "Muebles del Sur"}}}})));
  Json filas = Json::array();
  const char* canales[] = {"instagram", "facebook", "web"};
  for (int n = 1; n <= 3; ++n) {
    const auto& c = kClientes[n - 1];
    const std::string cuando = "2026-03-01T1" + std::to_string(6 - n) + ":00:00.000Z";
    filas.push_back({{"_id", conversacion_nube(n)},
                     {"name", c.nombre},
                     {"channel", canales[n - 1]},
                     {"last_message_preview", c.mensaje},
                     {"date_time", cuando},
                     {"awaiting_human_reply", n == 2},
                     {"automatic", n != 3},
                     {"seen", n != 1},
                     {"unread_count", n == 1 ? 1 : 0}});
    Json mensajes = Json::array({{{"_id", mensaje_nube(n)}, {"role", "user"}, {"content", c.mensaje}, {"date_time", cuando}}});
    if (n == 1) mensajes.push_back({{"_id", "m-respuesta"}, {"role", "agent"}, {"content", e2e::kRespuestaArabe}, {"date_time", cuando}});
    ASSERT_TRUE(Dobles::responder(chat, "GET", "/agents/messages/" + conversacion_nube(n), respuesta({{"messages", mensajes}})));
  }
  ASSERT_TRUE(Dobles::responder(chat, "POST", "/agents/agent-conversation-v2/", respuesta({{"response", {{"items", filas}, {"total_count", 3}}}})));
  ASSERT_TRUE(Dobles::responder(chat, "PUT", "/agents/uptate-conversation-seen-status", respuesta({{"message", "ok"}})));
}

class PantallasEnCadaIdioma : public ::testing::TestWithParam<const char*> {};

TEST_P(PantallasEnCadaIdioma, LasDemasPantallasEnLosDosTemasYEnLaVentanaMinima) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string base = TL_BASE_AUTENTICACION;
  if (base.rfind("http://127.", 0) != 0) GTEST_SKIP() << "los servicios de esta compilación no son los dobles: " << base;
  const std::string idioma = GetParam();
  std::string minusculas = idioma;
  for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  std::string error;
  e2e::Revisor revisor(error);
  ASSERT_TRUE(error.empty()) << error;
  std::string plantilla = (fs::temp_directory_path() / "tl-pantallas-XXXXXX").string();
  ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
  struct Carpeta {
    fs::path ruta;
    ~Carpeta() {
      std::error_code ec;
      fs::remove_all(ruta, ec);
    }
  } carpeta{plantilla};
  Dobles dobles;
  ASSERT_TRUE(dobles.arrancar(carpeta.ruta, error)) << error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();

  std::vector<std::string> datos = {"Panadería Centro", "Ventas mayoristas", "Vendemos pan.", "Vendemos harina.", "Ana Pérez", "ana@mueblesdelsur.com", "Muebles del Sur",
                                    "https://mueblesdelsur.com", kAsunto, kDetalle, kSaludo, e2e::kRespuestaArabe};
  for (const auto& c : kClientes) datos.insert(datos.end(), {c.nombre, c.mensaje});
  // What the screens showed wrong, reported at the end, or when a step cannot go on.
  struct Fallos {
    std::vector<std::string> lista;
    ~Fallos() { EXPECT_TRUE(lista.empty()) << lista.size() << " fallos:" << e2e::Revisor::juntar(lista); }
  } fallos;
  std::map<std::string, int> numeros;
  const auto anotar = [&](const std::vector<std::string>& f) { fallos.lista.insert(fallos.lista.end(), f.begin(), f.end()); };
  // "pantallas-<language>-<number>-<screen>", numbered in the order the screens come.
  const auto captura_de = [&](const std::string& pantalla) {
    const int n = numeros.emplace(pantalla, static_cast<int>(numeros.size()) + 1).first->second;
    return "pantallas-" + minusculas + "-" + (n < 10 ? "0" : "") + std::to_string(n) + "-" + pantalla;
  };
  const auto sufijo_tema = [&]() {
    return std::string(s.ejecutar("return document.documentElement.dataset.theme;").value_or(Json("light")) == "dark" ? "-oscuro" : "-claro");
  };
  // The screen at the window's smallest size in the theme it is in, and the window
  // back to its size. There too the top bar is one line: the name, the version and
  // every tab each on a single line.
  const auto en_la_minima = [&](const std::string& captura) {
    if (!e2e::ventana_minima(s)) {
      fallos.lista.push_back(captura + ": la ventana no tomó su tamaño mínimo: " + s.ultimo_error());
      return;
    }
    const Json partidos = s.ejecutar(kBarraPartida).value_or(Json());
    if (partidos != Json::array()) fallos.lista.push_back(captura + "-minima: en más de una línea en la barra: " + partidos.dump());
    anotar(revisor.revisar(s, idioma, captura + "-minima" + sufijo_tema(), datos));
    if (!e2e::ventana_de_siempre(s)) fallos.lista.push_back(captura + ": la ventana no volvió a su tamaño: " + s.ultimo_error());
  };
  // The screen in both themes, then at the smallest size.
  const auto revisar = [&](const std::string& pantalla) {
    const std::string captura = captura_de(pantalla);
    anotar(revisor.revisar_en_los_dos_temas(s, idioma, captura, datos));
    en_la_minima(captura);
  };
  // A screen under a dialog, which covers the top bar with its backdrop: in the theme
  // shown, and at the smallest size when `minima`; the dialog is closed and opened
  // again in the other theme by the caller.
  const auto revisar_dialogo = [&](const std::string& pantalla, bool minima) {
    const std::string captura = captura_de(pantalla);
    anotar(revisor.revisar(s, idioma, captura + sufijo_tema(), datos));
    if (minima) en_la_minima(captura);
  };
  const auto cambiar_tema = [&]() {
    const std::string otro = sufijo_tema() == "-oscuro" ? "light" : "dark";
    return s.pulsar("[data-testid='theme-toggle']") &&
           s.esperar_que("return document.documentElement.dataset.theme === '" + otro + "';", 5s);
  };
  // What the page shows of its own that is no text of the catalogue: the texts of `css`.
  const auto leer_datos = [&](const std::string& css) {
    for (const auto& v : s.ejecutar("return [...document.querySelectorAll(arguments[0])]"
                                    "  .map((e) => (e.matches('input, textarea') ? e.value : e.textContent).replace(/\\s+/g, ' ').trim());",
                                    Json::array({css}))
                             .value_or(Json::array())) {
      if (v.is_string()) datos.push_back(v.get<std::string>());
    }
  };
  // The text of `css` laid out in the direction `esperada` ("rtl" or "ltr").
  const auto en_direccion = [&](const std::string& css, const std::string& esperada, const std::string& donde) {
    const Json m = revisor.orden(s, css);
    EXPECT_EQ(m.value("direccion", ""), esperada) << donde << ": " << css << " " << m.dump();
    EXPECT_EQ(m.value("orden", ""), esperada) << donde << ": " << css << " " << m.dump();
  };

  // The language, chosen in the top bar, before there is any agent: the operation area
  // is closed and says where to begin.
  ASSERT_TRUE(s.pulsar("[data-testid='selector-idioma']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='selector-idioma-" + idioma + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return localStorage.getItem('tovik_lunvare_idioma') === " + Json(idioma).dump() + ";"))
      << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='area-cerrada']")) << s.ultimo_error();
  revisar("area-cerrada");

  sembrar(s);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(s.pulsar("[data-testid='area-cerrada-enlace']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');", 30s)) << s.ultimo_error();

  // The administration area: the start-up record, opened, and the limits of this
  // version under it. The record's values are this run's own (its process, paths).
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  ASSERT_TRUE(s.esperar("[data-testid='runtime-info']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_quieto("[data-testid='tarjeta-diagnostico-abrir']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar_hasta("[data-testid='tarjeta-diagnostico-abrir']",
                             "return document.querySelector('[data-testid=\"tarjeta-diagnostico\"]').open;"))
      << s.ultimo_error();
  leer_datos("[data-testid='runtime-info'] dd");
  // Under the frame, the engine's panel says what it found: no CLI on this run's PATH,
  // in the back end's words (Spanish in every language, as its texts are).
  ASSERT_TRUE(s.esperar("[data-testid='cli-resultado']", 30s)) << s.ultimo_error();
  leer_datos("[data-testid='cli-detalle'], [data-testid='cli-ruta']");
  ASSERT_TRUE(mostrar(s, "[data-testid='tarjeta-diagnostico']"));
  revisar("diagnostico");

  // The agent's hand-over and follow-up tabs.
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-general-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='pestanas-journey']", 20s)) << s.ultimo_error();
  for (const char* pestana : {"traspaso", "seguimiento"}) {
    ASSERT_TRUE(s.pulsar(std::string("[data-testid='journey-pestana-") + pestana + "']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que(std::string("return document.querySelector('[data-testid=\"journey-pestana-") + pestana +
                              "\"]').getAttribute('aria-selected') === 'true';"))
        << s.ultimo_error();
    ASSERT_TRUE(mostrar(s, "[data-testid='pestanas-journey']", "center"));
    revisar(std::string("agente-") + pestana);
  }
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-general-cabecera']")) << s.ultimo_error();

  // The guards' preview on the example of the chosen language. What the guards took
  // out and why: the reasons are the guards' own fixed texts, and the result is the
  // example as trimmed.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"panel-validadores\"]')?.dataset.estado === 'listo';", 20s))
      << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='validadores-ejemplo']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='validadores-informe']")) << s.ultimo_error();
  leer_datos("[data-testid^='validadores-recorte-'] p:not(.quitado), [data-testid='validadores-resultado']");
  ASSERT_TRUE(mostrar(s, "[data-testid='validadores-informe']", "center"));
  revisar("agente-validadores");

  // The question before the second agent goes to the trash, then the trash with it.
  ASSERT_TRUE(mostrar(s, "[data-testid='lista-agentes']"));
  ASSERT_TRUE(s.pulsar(std::string("[data-testid='eliminar-") + kMayoristas + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='confirmacion']")) << s.ultimo_error();
  revisar("agente-eliminar");
  ASSERT_TRUE(s.pulsar("[data-testid='confirmacion-si']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que(std::string("return !document.querySelector('[data-testid=\"agente-") + kMayoristas + "\"]');"))
      << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='agentes-papelera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar(std::string("[data-testid='papelera-") + kMayoristas + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar(std::string("[data-testid='purgar-") + kMayoristas + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='confirmacion']")) << s.ultimo_error();
  revisar("papelera-purgar");
  ASSERT_TRUE(s.pulsar("[data-testid='confirmacion-no']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='agentes-papelera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar(std::string("[data-testid='agente-") + kPanaderia + "']")) << s.ultimo_error();

  // The feedback form, filled in and asking for an answer, then its thanks.
  ASSERT_TRUE(s.pulsar("[data-testid='area-feedback']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='feedback-asunto']")) << s.texto("main");
  ASSERT_TRUE(s.teclear("[data-testid='feedback-asunto']", kAsunto)) << s.ultimo_error();
  ASSERT_TRUE(s.teclear("[data-testid='feedback-detalle']", kDetalle)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='feedback-contacto']")) << s.ultimo_error();
  // The maker's site, named under the form and in the channels step.
  leer_datos("[data-testid='feedback-sitio']");
  revisar("feedback");
  ASSERT_TRUE(s.pulsar("[data-testid='feedback-enviar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"feedback\"]')?.dataset.fase === 'enviado';", 20s))
      << s.texto("[data-testid='feedback']");
  revisar("feedback-gracias");

  // The cloud inbox: the customers' names and messages in the list, each in its
  // script's direction, and each conversation opened.
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='segmento-nube']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('[data-testid^=\"nube-fila-abrir-\"]').length === 3;", 20s))
      << s.texto("main");
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"nube\"]')?.dataset.enVivo === 'true';", 20s))
      << s.texto("main");
  // The rest of the screen keeps the interface's direction.
  const auto resto_ltr = [&](const std::string& donde) {
    EXPECT_EQ(s.ejecutar("return [document.documentElement, document.querySelector('[data-testid=\"nube-lista\"]'),"
                         "  document.querySelector('.fila-conversacion-hora'), document.querySelector('.fila-conversacion-marcas'),"
                         "  document.querySelector('.hilo-cabecera'), document.querySelector('.burbuja-pie')]"
                         "  .map((e) => e ? getComputedStyle(e).direction : null);")
                  .value_or(Json()),
              Json::parse(R"(["ltr","ltr","ltr","ltr","ltr","ltr"])"))
        << donde;
  };
  for (int n = 1; n <= 3; ++n) {
    const auto& c = kClientes[n - 1];
    const std::string esperada = c.derecha_a_izquierda ? "rtl" : "ltr";
    const std::string fila = "[data-testid='nube-fila-abrir-" + conversacion_nube(n) + "']";
    en_direccion(fila + " .nube-fila-titulo bdi", esperada, std::string(c.clave) + ", su nombre en la lista");
    en_direccion("[data-testid='nube-fila-preview-" + conversacion_nube(n) + "']", esperada, std::string(c.clave) + ", su mensaje en la lista");
  }
  revisar("nube-lista");
  for (int n = 1; n <= 3; ++n) {
    const auto& c = kClientes[n - 1];
    const std::string esperada = c.derecha_a_izquierda ? "rtl" : "ltr";
    ASSERT_TRUE(s.pulsar("[data-testid='nube-fila-abrir-" + conversacion_nube(n) + "']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar("[data-testid='nube-mensaje-" + mensaje_nube(n) + "'] .burbuja-texto", 20s)) << s.texto("[data-testid='nube-hilo']");
    ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"nube-titulo\"]')?.textContent === " + Json(c.nombre).dump() + ";"))
        << s.ultimo_error();
    en_direccion("[data-testid='nube-titulo']", esperada, std::string(c.clave) + ", su nombre en el hilo");
    en_direccion("[data-testid='nube-mensaje-" + mensaje_nube(n) + "'] .burbuja-texto", esperada, std::string(c.clave) + ", su mensaje");
    if (n == 1) en_direccion("[data-testid='nube-mensaje-m-respuesta'] .burbuja-texto", "rtl", "la respuesta en árabe");
    resto_ltr(c.clave);
    if (c.derecha_a_izquierda) revisar(std::string("nube-") + c.clave);
  }

  // The channels step with its cloud tiles, the web-chat dialog (its code and its
  // appearance) and the Meta dialog with the page linked.
  ASSERT_TRUE(e2e::abrir_paso_canales(s)) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"baldosa-facebook\"]')?.dataset.estado === 'activo';", 20s))
      << s.texto("main");
  revisar("canales-nube");
  // Each dialog in one theme, closed, and in the other; at the smallest size the first
  // time.
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_TRUE(s.pulsar("[data-testid='baldosa-web']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar("[data-testid='activacion-web-apariencia-fuente']", 20s)) << s.texto("[data-testid='activacion-modal-web']");
    // The code to paste in the site, as the dialog writes it for this space.
    leer_datos("[data-testid='activacion-web-snippet'], [data-testid='activacion-modal-web'] code");
    revisar_dialogo("widget", vez == 0);
    ASSERT_TRUE(mostrar(s, "[data-testid='activacion-web-apariencia']"));
    revisar_dialogo("widget-apariencia", vez == 0);
    ASSERT_TRUE(s.pulsar("[data-testid='activacion-modal-web-cerrar']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"activacion-modal-web\"]');")) << s.ultimo_error();
    ASSERT_TRUE(s.pulsar("[data-testid='baldosa-facebook']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"activacion-modal-meta\"]')?.dataset.estado === 'vinculada';", 20s))
        << s.texto("[data-testid='activacion-modal-meta']");
    revisar_dialogo("meta", vez == 0);
    ASSERT_TRUE(s.pulsar("[data-testid='activacion-meta-listo']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"activacion-modal-meta\"]');")) << s.ultimo_error();
    if (vez == 0) {
      ASSERT_TRUE(cambiar_tema()) << s.ultimo_error();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Idiomas, PantallasEnCadaIdioma, ::testing::Values("es", "es-ES", "en", "it", "fr", "zh"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

}  // namespace
