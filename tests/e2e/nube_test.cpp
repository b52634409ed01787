// The cloud features in the real window, against the loopback doubles of the outside
// services (the tests' program is built with them as its outside services, in its page
// and its Content-Security-Policy): the cloud inbox showing the chat host's conversations and a message pushed
// on its event stream, a reply; then the feedback form, and the web-chat and Meta
// dialogs of the channels step. A screenshot of every screen.
#include <gtest/gtest.h>

#include "dobles.h"
#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

namespace fs = std::filesystem;
using e2e::Dobles;
using e2e::Json;
using namespace std::chrono_literals;

// This id has to be the same everywhere it is used: it goes into the page's storage, and is then
// expected back in the stream's query and in both institution headers, and the pushed event
// carries it too.
constexpr const char* kInstitucion = "inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e";
constexpr const char* kConfiguracion = "cfg_0a1b2c3d4e5f60718293a4b5c6d7e8f9";
// The first row of the conversation list below spells this id out again inside its raw JSON, so
// the two must change together. The message route, the row selectors and the pushed event are all
// built from it.
constexpr const char* kAna = "665f1c2ab9e4d3a1c0f8e7d6";
// Stored as the account's remoto_id. The feedback checks use it to tell a message tied to the
// account from one that is not.
constexpr const char* kUsuario = "9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162";
constexpr const char* kT0 = "2026-03-01T12:00:00.000Z";

// A failed statement shows as an "error" key in the reply. The ASSERT leaves only this helper: the
// test is marked as failed, but the caller goes on to its next line.
void sql(e2e::Sesion& s, const std::string& texto, const Json& params = Json::array()) {
  Json r = s.invocar("lunvare_db_execute", {{"sql", texto}, {"params", params}});
  ASSERT_FALSE(r.contains("error")) << texto << ": " << r.dump();
}

struct Entorno {
  fs::path raiz;
  Dobles dobles;
  std::unique_ptr<e2e::Programa> programa;

  ~Entorno() {
    // The program is closed first, while the doubles it talks to still exist and before their
    // directory is deleted. Members are destroyed only after this body, in reverse order, so
    // dobles outlives the program.
    programa.reset();
    std::error_code ec;
    // raiz stays empty when arrancar fails before making its directory, and then there is nothing
    // to delete. The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!raiz.empty()) fs::remove_all(raiz, ec);
  }
};

// The doubles, then the program on a fresh installation with an agent that has its
// instructions (so the working areas are open) and the installation's cloud space in
// the page's storage, as a first provisioning leaves it.
void arrancar(Entorno& e) {
  // mkdtemp writes the final name over the six X's in place, so the template must be a modifiable
  // string and not a literal. raiz takes the name only once the directory exists.
  std::string plantilla = (fs::temp_directory_path() / "tl-nube-XXXXXX").string();
  ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
  e.raiz = plantilla;
  std::string error;
  ASSERT_TRUE(e.dobles.arrancar(e.raiz, error)) << error;
  e.programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(e.programa) << error;
  auto& s = e.programa->sesion();
  ASSERT_TRUE(e2e::crear_agente(s,
                                {.id = "ag_000000000000000000000001",
                                 .nombre = "Servicio al cliente",
                                 .instrucciones = "Vendemos muebles.",
                                 .creado = kT0},
                                error))
      << error;
  // localStorage keeps only strings, so the object is stored as its JSON text. Passing it as a
  // script argument spares quoting it inside the JavaScript.
  const Json provision = {{"institutionId", kInstitucion}, {"configurationId", kConfiguracion}, {"snippet", ""}};
  ASSERT_TRUE(s.ejecutar("localStorage.setItem('tovik-lunvare-provision', arguments[0]); return true;", Json::array({provision.dump()})))
      << s.ultimo_error();
}

// The envelope the doubles take for a canned reply: the HTTP status and the body. For example,
// respuesta(nullptr, 201) gives {"estado": 201, "cuerpo": null}.
Json respuesta(const Json& cuerpo, int estado = 200) { return {{"estado", estado}, {"cuerpo", cuerpo}}; }

TEST(Nube, LaBandejaDeNubeMuestraUnaConversacionYUnMensajeQueLlegaEnVivo) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string chat = TL_BASE_CHAT;
  Entorno e;
  arrancar(e);
  // An ASSERT that fails inside arrancar returns from arrancar alone. Without this check the next
  // line could dereference a programa that was never opened.
  if (HasFatalFailure()) return;
  auto& s = e.programa->sesion();

  // The rows differ on purpose: one is unread and awaits a person, one has automatic off, and one
  // comes from the web channel and carries no unread_count. They run from newest to oldest.
  const Json filas = Json::parse(R"([
    {"_id": "665f1c2ab9e4d3a1c0f8e7d6", "name": "Ana Pérez", "channel": "instagram", "last_message_preview": "¿Tienen la mesa en roble?",
     "date_time": "2026-03-01T13:45:10.123Z", "awaiting_human_reply": true, "automatic": true, "seen": false, "unread_count": 1},
    {"_id": "665f1c2ab9e4d3a1c0f8e7d7", "name": "Luis Mora", "channel": "facebook", "last_message_preview": "Gracias, paso el sábado",
     "date_time": "2026-03-01T11:02:00.000Z", "automatic": false, "seen": true, "unread_count": 0},
    {"_id": "665f1c2ab9e4d3a1c0f8e7d8", "name": "", "channel": "web", "last_message_preview": "¿Hacen envíos a Cartago?",
     "date_time": "2026-02-28T18:30:00.000Z", "automatic": true, "seen": true}
  ])");
  // The replies are set up before the first click, so each is already in place when the page asks
  // for it. total_count agrees with the three rows.
  ASSERT_TRUE(Dobles::responder(chat, "POST", "/agents/agent-conversation-v2/", respuesta({{"response", {{"items", filas}, {"total_count", 3}}}})));
  ASSERT_TRUE(Dobles::responder(chat, "GET", std::string("/agents/messages/") + kAna, respuesta(Json::parse(R"({"messages": [
    {"_id": "m1", "role": "user", "content": "Hola, ¿tienen la mesa de comedor en roble?", "date_time": "2026-03-01T13:40:00.000Z"},
    {"_id": "m2", "role": "agent", "content": "¡Hola Ana! Sí, la tenemos en roble, en 160 y 180 cm.", "date_time": "2026-03-01T13:41:00.000Z"},
    {"_id": "m3", "role": "user", "content": "¿Tienen la mesa en roble?", "date_time": "2026-03-01T13:45:10.123Z"}
  ]})"))));
  ASSERT_TRUE(Dobles::responder(chat, "PUT", "/agents/uptate-conversation-seen-status", respuesta({{"message", "ok"}})));
  // The id returned here becomes the id of the sent message in the thread, which is how the test
  // finds the reply bubble later.
  ASSERT_TRUE(Dobles::responder(chat, "POST", "/agents/save-message/", respuesta({{"id", "m-respuesta"}})));

  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='segmento-nube']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='nube-filas']", 20s)) << s.texto("main");
  // The stream must be open before anything is emitted, since the push further down requires at
  // least one listener. The list being visible does not prove that, so the live flag is awaited
  // separately.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"nube\"]')?.dataset.enVivo === 'true';", 20s))
      << s.texto("main");
  // The row's date_time is 2026-03-01T13:45:10.123Z: the expected text drops the seconds and keeps
  // the UTC hour unshifted.
  EXPECT_EQ(s.texto(std::string("[data-testid='nube-fila-cuando-") + kAna + "']"), "2026-03-01 13:45");
  EXPECT_NE(s.texto("[data-testid='nube-fila-665f1c2ab9e4d3a1c0f8e7d8']").find("Chat del sitio"), std::string::npos);
  CAPTURAR(s, "nube-01-lista");

  ASSERT_TRUE(s.pulsar(std::string("[data-testid='nube-fila-abrir-") + kAna + "']")) << s.ultimo_error();
  // m3 is the last of the three canned messages.
  ASSERT_TRUE(s.esperar("[data-testid='nube-mensaje-m3']", 20s)) << s.texto("[data-testid='nube-hilo']");
  EXPECT_EQ(s.texto("[data-testid='nube-titulo']"), "Ana Pérez");
  CAPTURAR(s, "nube-02-conversacion");

  // A message pushed on the event stream: in the open thread, and its row first.
  const Json evento = {{"type", "new_message"},
                       {"data",
                        {{"_id", "m-vivo"},
                         {"id", kAna},
                         {"institution_id", kInstitucion},
                         {"role", "user"},
                         {"content", "¿Y la entregan el viernes?"},
                         {"date_time", "2026-03-01T13:52:00.000Z"}}}};
  // In the event "id" is the conversation and "_id" the message: the first picks Ana's thread and
  // row, the second gives the new bubble its selector, nube-mensaje-m-vivo.
  ASSERT_GE(Dobles::emitir(evento), 1);
  ASSERT_TRUE(s.esperar("[data-testid='nube-mensaje-m-vivo']", 20s)) << s.texto("[data-testid='nube-hilo']");
  // The preview was "¿Tienen la mesa en roble?" and must become exactly the pushed text. It is
  // polled because the list may be redrawn later than the thread.
  EXPECT_TRUE(s.esperar_que(std::string("return document.querySelector('[data-testid=\"nube-fila-preview-") + kAna +
                            "\"]')?.textContent === '¿Y la entregan el viernes?';"))
      << s.texto("[data-testid='nube-filas']");
  CAPTURAR(s, "nube-03-en-vivo");

  ASSERT_TRUE(s.teclear("[data-testid='nube-composer-texto']", "Sí, el viernes por la tarde.\uE007")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='nube-mensaje-m-respuesta']", 20s)) << s.texto("[data-testid='nube-hilo']");
  CAPTURAR(s, "nube-04-respuesta");

  // What reached the chat host: the key and both institution headers on every REST
  // call, no Content-Type on the message read, the stream keyed by the institution.
  int rest = 0;
  bool flujo = false;
  for (const auto& p : Dobles::registro(chat)) {
    const std::string metodo = p.value("metodo", ""), ruta = p.value("ruta", "");
    // The browser's CORS preflights only name the custom headers and don't carry their values, so
    // they would fail the checks below.
    if (metodo == "OPTIONS") continue;
    const Json& h = p["cabeceras"];
    // rfind with position 0 is a starts-with test. The stream is checked by its URL alone and kept
    // out of the header checks and the count.
    if (ruta.rfind("/sse?", 0) == 0) {
      EXPECT_EQ(ruta, std::string("/sse?institutionId=") + kInstitucion);
      flujo = true;
      continue;
    }
    if (ruta.rfind("/agents/", 0) != 0) continue;
    ++rest;
    EXPECT_EQ(h.value("crondel-api-key", ""), TL_CLAVE_API_CHAT) << ruta;
    EXPECT_EQ(h.value("varupa_institution_id", ""), kInstitucion) << ruta;
    EXPECT_EQ(h.value("varupa-institution-id", ""), kInstitucion) << ruta;
    // This works in both directions: a GET must not have a content type, and every other method
    // must have one.
    EXPECT_EQ(h.contains("content-type"), metodo != "GET") << ruta;
  }
  // Four /agents/ routes have canned replies, so five calls means one was asked again or another
  // such path was used. It is a lower bound, so extra reads don't break the test.
  EXPECT_GE(rest, 5);
  // The loop's checks pass when nothing was recorded. This flag and the count above prove that the
  // requests took place.
  EXPECT_TRUE(flujo);
}

TEST(Nube, ElFormularioDeComentariosYLosDialogosDeLosCanalesDeNube) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string api = TL_BASE_API, chat = TL_BASE_CHAT;
  Entorno e;
  arrancar(e);
  if (HasFatalFailure()) return;
  // A verified account with its cloud session (valid for hours: no refresh).
  auto* s0 = &e.programa->sesion();
  // The four placeholders are, in order, verificado_en, remoto_id, created_at and updated_at. The
  // name and e-mail come back in the second feedback message, and sitio in the web-chat dialog.
  sql(*s0,
      "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, sitio, verificado_en, remoto_id, created_at, updated_at) "
      "VALUES ('local', 'Ana Pérez', 'ana@mueblesdelsur.com', 'Muebles del Sur', 'https://mueblesdelsur.com', ?, ?, ?, ?)",
      {kT0, kUsuario, kT0, kT0});
  // The access token written here is the one expected as the Bearer value when the Meta pages are
  // read.
  sql(*s0,
      "INSERT INTO lunvare_sesion (id, access_token, refresh_token, expira_en, created_at, updated_at) "
      "VALUES ('local', 'acceso-de-la-ventana', 'renovar-de-la-ventana', '2099-01-01T00:00:00.000Z', ?, ?)",
      {kT0, kT0});
  ASSERT_TRUE(Dobles::responder(api, "POST", "/personal/feedback", respuesta(nullptr, 201)));
  // The single active page is what the later steps wait for: its tile turns "activo" and its
  // dialog opens as "vinculada".
  ASSERT_TRUE(Dobles::responder(api, "GET", "/lunvare/v1/meta/pages", respuesta(Json::parse(R"({"pages": [
    {"page_id": "104729384756102", "page_name": "Muebles del Sur", "platform": "facebook", "is_active": true, "health_status": "ok"}
  ]})"))));
  ASSERT_TRUE(Dobles::responder(chat, "POST", "/widget/init", respuesta(Json::parse(R"({"greeting": "¡Hola! ¿En qué te ayudo?",
    "styles": {"layout": 1, "font_size": 15, "header_bg": "#1e293b", "header_text": "#ffffff", "button_bg": "#34A953",
               "message_bg": "#f1f5f9", "answer_bg": "#dcfce7", "chat_name": "Muebles del Sur"}})"))));

  // Feedback: what is typed is there again after the program was closed and opened.
  ASSERT_TRUE(s0->pulsar("[data-testid='area-feedback']")) << s0->ultimo_error();
  ASSERT_TRUE(s0->esperar("[data-testid='feedback']")) << s0->texto("main");
  ASSERT_TRUE(s0->teclear("[data-testid='feedback-asunto']", "Ver el total del pedido"));
  ASSERT_TRUE(s0->teclear("[data-testid='feedback-detalle']", "Cuando el cliente pide varias cosas, me gustaría ver el total."));
  std::string error;
  ASSERT_TRUE(e2e::reiniciar(*e.programa, error)) << error;
  // The session is fetched again after the restart, and s0 is not used from here on.
  auto& s = e.programa->sesion();
  ASSERT_TRUE(s.pulsar("[data-testid='area-feedback']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='feedback-contacto']")) << s.texto("main");
  // Both fields are read in one script. If the script fails, value_or gives a null, which doesn't
  // equal the array, so the check fails instead of throwing.
  EXPECT_EQ(s.ejecutar("return [document.querySelector('[data-testid=\"feedback-asunto\"]').value,"
                       " document.querySelector('[data-testid=\"feedback-detalle\"]').value];")
                .value_or(Json()),
            Json::array({"Ver el total del pedido", "Cuando el cliente pide varias cosas, me gustaría ver el total."}));
  // Sent as it stands, nothing says who wrote it: the person did not ask for an answer.
  EXPECT_EQ(s.ejecutar("return document.querySelector('[data-testid=\"feedback-contacto\"]').checked;").value_or(Json()), false);
  CAPTURAR(s, "feedback-01-formulario");
  // The lambda returns a value, so it has to use EXPECT: gtest's ASSERT macros need a function
  // returning void.
  const auto enviar_y_leer = [&]() -> Json {
    // The log keeps growing across sends, so its length is noted before the click and the search
    // starts there. With 6 entries recorded, it begins at index 6, and the second send cannot pick
    // up the first one's body.
    const std::size_t antes = Dobles::registro(api).size();
    EXPECT_TRUE(s.pulsar("[data-testid='feedback-enviar']"));
    // The log is read only after the form reports the send as done, when the request has already
    // reached the double.
    EXPECT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"feedback\"]')?.dataset.fase === 'enviado';", 20s))
        << s.texto("[data-testid='feedback']");
    const Json registro = Dobles::registro(api);
    for (std::size_t i = antes; i < registro.size(); ++i) {
      const Json& p = registro[i];
      if (p.value("metodo", "") == "POST" && p.value("ruta", "") == "/personal/feedback") return p["json"];
    }
    return Json();
  };
  Json enviado = enviar_y_leer();
  // Subject and detail travel as one message, joined by a blank line.
  EXPECT_EQ(enviado.value("message", ""), "Ver el total del pedido\n\nCuando el cliente pide varias cosas, me gustaría ver el total.");
  // The default is the opposite of what is expected, so a missing key fails too. The check after
  // the second send mirrors this with false.
  EXPECT_EQ(enviado.value("wants_contact", true), false) << enviado.dump();
  // Indexing a missing key gives null, so this accepts both an absent name and an explicit null.
  // The e-mail check works the same way.
  EXPECT_EQ(enviado["name"], nullptr);
  EXPECT_EQ(enviado["email"], nullptr);
  EXPECT_NE(enviado.value("installation_id", ""), kUsuario);
  CAPTURAR(s, "feedback-02-gracias");

  // The next one asks for an answer: then the account's name and e-mail go with it.
  ASSERT_TRUE(s.pulsar("[data-testid='feedback-otro']")) << s.ultimo_error();
  ASSERT_TRUE(s.teclear("[data-testid='feedback-detalle']", "Me pueden escribir para contarles más."));
  // A click toggles the box, so this relies on the new form starting unticked again, as the first
  // one did.
  ASSERT_TRUE(s.pulsar("[data-testid='feedback-contacto']")) << s.ultimo_error();
  CAPTURAR(s, "feedback-03-con-respuesta");
  enviado = enviar_y_leer();
  EXPECT_EQ(enviado.value("wants_contact", false), true) << enviado.dump();
  // The same field that must not hold the account's id in the first message now has to hold it.
  EXPECT_EQ(enviado.value("installation_id", ""), kUsuario);
  EXPECT_EQ(enviado.value("name", ""), "Ana Pérez");
  EXPECT_EQ(enviado.value("email", ""), "ana@mueblesdelsur.com");

  // The web-chat dialog, opened on the lines (the space is provisioned) and the appearance read.
  ASSERT_TRUE(s.pulsar("[data-testid='area-activacion']"));
  ASSERT_TRUE(s.pulsar("[data-testid='paso-canales']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='baldosa-web']", 20s)) << s.texto("main");
  // The tile can be drawn before the page list has been read, so its state is awaited apart from
  // its presence.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"baldosa-facebook\"]')?.dataset.estado === 'activo';", 20s))
      << s.texto("main");
  CAPTURAR(s, "nube-05-canales");
  ASSERT_TRUE(s.pulsar("[data-testid='baldosa-web']"));
  ASSERT_TRUE(s.esperar("[data-testid='activacion-web-apariencia-fuente']", 20s)) << s.texto("[data-testid='activacion-modal-web']");
  EXPECT_EQ(s.ejecutar("return document.querySelector('[data-testid=\"activacion-web-sitio\"]').value;").value_or(Json()),
            "https://mueblesdelsur.com");
  // dump() turns the value into searchable text. It escapes quotes and line breaks, which doesn't
  // matter here because the id has only letters, digits and an underscore.
  EXPECT_NE(s.ejecutar("return document.querySelector('[data-testid=\"activacion-web-snippet\"]').value;").value_or(Json()).dump().find(kConfiguracion),
            std::string::npos);
  CAPTURAR(s, "nube-06-widget");
  // The appearance section is brought to the top of the view so that the screenshot shows it.
  ASSERT_TRUE(s.ejecutar("document.querySelector('[data-testid=\"activacion-web-apariencia\"]').scrollIntoView({block: 'start'}); return true;"));
  CAPTURAR(s, "nube-07-apariencia");
  ASSERT_TRUE(s.pulsar("[data-testid='activacion-modal-web-cerrar']"));

  // The Meta dialog: the page already linked.
  ASSERT_TRUE(s.esperar("[data-testid='baldosa-facebook']"));
  ASSERT_TRUE(s.pulsar("[data-testid='baldosa-facebook']"));
  // No linking is done in the test: the state comes from the page list the double returns.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"activacion-modal-meta\"]')?.dataset.estado === 'vinculada';", 20s))
      << s.texto("[data-testid='activacion-modal-meta']");
  CAPTURAR(s, "nube-08-meta");
  // The list may be read more than once, by the tiles and by the dialog, so the token is checked
  // on every recorded read.
  for (const auto& p : Dobles::registro(api)) {
    if (p.value("ruta", "") == "/lunvare/v1/meta/pages" && p.value("metodo", "") == "GET") {
      EXPECT_EQ(p["cabeceras"].value("authorization", ""), "Bearer acceso-de-la-ventana");
    }
  }
  ASSERT_TRUE(s.pulsar("[data-testid='activacion-meta-listo']"));
}

}  // namespace
