// A business's first day in the real window, once per language of the selector: the
// program on a fresh installation, the language chosen in the top bar, then the
// activation (the account against the loopback doubles of the hosted services,
// WhatsApp paired with the simulated daemon, a document, the agent's instructions),
// the agent's settings (a persona block, a block on the flow canvas, the journey
// tabs), its documents (and one of a kind it cannot read) and its channel, the test
// chat with an answer that asks for a person, the inbox with a customer's message, the
// automatic reply and a reply written by hand, both shown with no reload, and a second
// agent that the frame administers once the first is paused. The AI tool is a
// stand-in claude on the program's PATH.
//
// Every screen is read in both themes, switched with the top bar's button, and again
// at the window's smallest size (revisiones.h): no text outside the chosen catalogue,
// every text and control at WCAG AA contrast, no text cut, covered or spilling, and a
// screenshot of each under build/artefactos/e2e (primerdia-<language>-…).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "dobles.h"
#include "herramientas/requisitos.h"
#include "pasos.h"
#include "revisiones.h"

namespace {

namespace fs = std::filesystem;
using e2e::Dobles;
using e2e::Json;
using namespace std::chrono_literals;

constexpr const char* kCliente = "50688776655@s.whatsapp.net";
constexpr const char* kNombreCliente = "Lucía Méndez";
constexpr const char* kPregunta = "Hola, ¿tienen pan integral hoy?";
constexpr const char* kRespuestaIa = "¡Hola! Sí, tenemos pan integral. Abrimos de 8 a 18 h.";
constexpr const char* kRespuestaManual = "Le guardamos dos, pase cuando quiera.";
constexpr const char* kPideUnaPersona = "Quiero hablar con una persona, por favor (DERIVAR)";
constexpr const char* kDerivacion = "[PASAR_A_HUMANO] El cliente pide hablar con una persona.";
constexpr const char* kBloque = "Ofrecé siempre el pan del día.";

// The program linked into a folder of its own, with the simulated daemon as the
// channel script it finds beside itself, and a claude stand-in on its PATH: it says
// it is signed in, asks for a person when the prompt holds DERIVAR, and otherwise
// answers the customer once the file "responder" beside it exists (so the test
// chooses when the automatic reply arrives: after the conversation is open).
class Instalacion {
 public:
  bool preparar(std::string& error) {
    std::string plantilla = (fs::temp_directory_path() / "tl-primerdia-XXXXXX").string();
    if (::mkdtemp(plantilla.data()) == nullptr) {
      error = "no se pudo crear la carpeta temporal";
      return false;
    }
    raiz_ = plantilla;
    std::error_code ec;
    const fs::path carpeta = raiz_ / "programa/arranque";
    fs::create_directories(carpeta, ec);
    fs::create_directories(raiz_ / "sidecar", ec);
    fs::create_hard_link(TL_PROGRAMA, carpeta / "tovik-lunvare", ec);
    if (ec) fs::copy_file(TL_PROGRAMA, carpeta / "tovik-lunvare", ec);
    if (const char* node = std::getenv("TL_NODE"); node != nullptr && *node != '\0') {
      fs::create_symlink(node, carpeta / "node", ec);
    }
    for (const auto& [de, a] : {std::pair{"canal-sim.mjs", "canal.mjs"}, std::pair{"canal-protocolo.mjs", "canal-protocolo.mjs"},
                                std::pair{"canal-mapeo.mjs", "canal-mapeo.mjs"}, std::pair{"validar.mjs", "validar.mjs"},
                                std::pair{"guardas.mjs", "guardas.mjs"}}) {
      fs::copy_file(fs::path(TL_SIDECAR) / de, raiz_ / "sidecar" / a, ec);
    }
    fs::create_symlink(fs::path(TL_SIDECAR) / "node_modules", raiz_ / "sidecar/node_modules", ec);
    // WhatsApp links at the first code requested, and stays linked.
    std::ofstream(raiz_ / "guion.json") << R"({"vincular":{"estado":"vinculado"},"qr":[{"estado":"vinculado"}]})";
    const fs::path falsos = raiz_ / "falsos";
    fs::create_directories(falsos, ec);
    fs::copy_file(fs::path(TL_FALSOS) / "claude", falsos / "claude", ec);
    std::ofstream(falsos / "control")
        << "if [ \"$1\" = auth ]; then SALIDA='{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}'\n"
           "elif [ \"$1\" = --version ]; then SALIDA='2.1.0 (Claude Code)'\n"
           "else case $(/bin/cat) in\n"
           "  *DERIVAR*) SALIDA='" << kDerivacion << "' ;;\n"
           "  *) i=0; while [ ! -f \"$dir/responder\" ] && [ $i -lt 600 ]; do /bin/sleep 0.1; i=$((i+1)); done\n"
           "     SALIDA='" << kRespuestaIa << "' ;;\n"
           "esac; fi\n";
    if (!fs::exists(carpeta / "tovik-lunvare") || !fs::exists(raiz_ / "sidecar/canal.mjs") || !fs::exists(falsos / "claude")) {
      error = "no se pudo preparar la instalación en " + raiz_.string();
      return false;
    }
    return true;
  }

  ~Instalacion() {
    std::error_code ec;
    if (!raiz_.empty()) fs::remove_all(raiz_, ec);
  }

  fs::path raiz() const { return raiz_; }
  // Lets the stand-in answer the customer.
  void dejar_responder() const { std::ofstream(raiz_ / "falsos/responder") << ""; }
  fs::path programa() const { return raiz_ / "programa/arranque/tovik-lunvare"; }
  std::string entorno() const {
    return "TL_SIM_GUION=" + e2e::comillas((raiz_ / "guion.json").string()) +
           " PATH=" + e2e::comillas((raiz_ / "falsos").string() + ":/usr/bin:/bin");
  }

 private:
  fs::path raiz_;
};

// The customer's message as the daemon journals it, where the simulator takes it up.
void escribe_el_cliente(const fs::path& datos, const std::string& id, const std::string& texto) {
  const fs::path carpeta = datos / "canal" / "sim-entrada";
  fs::create_directories(carpeta);
  const Json registro = {{"tipo", "notify"},
                         {"record",
                          {{"key", {{"remoteJid", kCliente}, {"fromMe", false}, {"id", id}}},
                           {"message", {{"conversation", texto}}},
                           {"messageTimestamp", static_cast<std::int64_t>(std::time(nullptr))},
                           {"pushName", kNombreCliente}}}};
  std::ofstream(carpeta / (id + ".tmp")) << registro.dump();
  fs::rename(carpeta / (id + ".tmp"), carpeta / (id + ".json"));
}

bool mostrar(e2e::Sesion& s, const std::string& css, const char* bloque = "start") {
  return s.ejecutar("const e = document.querySelector(arguments[0]); if (!e) return false;"
                    "e.scrollIntoView({block: arguments[1]}); return true;",
                    Json::array({css, bloque}))
      .value_or(Json(false)) == true;
}

bool esperar_css(e2e::Sesion& s, const std::string& css, std::chrono::milliseconds limite = e2e::Sesion::kEspera) {
  return s.esperar_que("return !!document.querySelector(" + Json(css).dump() + ");", limite);
}


class PrimerDia : public ::testing::TestWithParam<const char*> {};

TEST_P(PrimerDia, LaActivacionLosAjustesLaPruebaYLaBandejaEnElIdiomaElegido) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string base = TL_BASE_AUTENTICACION;
  if (base.rfind("http://127.", 0) != 0) GTEST_SKIP() << "los servicios de esta compilación no son los dobles: " << base;
  const std::string idioma = GetParam();
  std::string nombre_captura = idioma;
  for (char& c : nombre_captura) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto inicio = std::chrono::steady_clock::now();

  std::string error;
  e2e::Revisor revisor(error);
  ASSERT_TRUE(error.empty()) << error;
  Instalacion instalacion;
  ASSERT_TRUE(instalacion.preparar(error)) << error;
  Dobles dobles;
  ASSERT_TRUE(dobles.arrancar(instalacion.raiz(), error)) << error;
  auto programa = e2e::abrir_instalacion_nueva(error, instalacion.programa().string(), instalacion.entorno());
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();

  std::vector<std::string> datos = {"Ana Pérez", "ana@example.com", "Muebles del Sur", "precios.txt"};
  // What the screens showed wrong, reported at the end, or when a step cannot go on.
  struct Fallos {
    std::vector<std::string> lista;
    ~Fallos() { EXPECT_TRUE(lista.empty()) << lista.size() << " fallos:" << e2e::Revisor::juntar(lista); }
  } fallos;
  int paso = 0;
  auto nombre_de = [&](const std::string& pantalla) {
    char numero[8];
    std::snprintf(numero, sizeof numero, "%02d", ++paso);
    return "primerdia-" + nombre_captura + "-" + numero + "-" + pantalla;
  };
  auto anotar = [&](const std::vector<std::string>& f) { fallos.lista.insert(fallos.lista.end(), f.begin(), f.end()); };
  auto tema = [&]() { return s.ejecutar("return document.documentElement.dataset.theme || 'light';").value_or(Json("light")); };
  auto sufijo_tema = [&]() { return std::string(tema() == "dark" ? "-oscuro" : "-claro"); };
  // The screen also at the window's smallest size, in the theme it is in, and the
  // window back to its size.
  auto en_la_minima = [&](const std::string& captura) {
    if (!e2e::ventana_minima(s)) {
      fallos.lista.push_back(captura + ": la ventana no tomó su tamaño mínimo: " + s.ultimo_error());
      return;
    }
    anotar(revisor.revisar(s, idioma, captura + "-minima" + sufijo_tema(), datos));
    if (!e2e::ventana_de_siempre(s)) fallos.lista.push_back(captura + ": la ventana no volvió a su tamaño: " + s.ultimo_error());
  };
  auto revisar = [&](const std::string& pantalla) {
    const std::string captura = nombre_de(pantalla);
    anotar(revisor.revisar_en_los_dos_temas(s, idioma, captura, datos));
    en_la_minima(captura);
  };

  // The language, chosen in the top bar: every text follows, `lang` with it.
  ASSERT_TRUE(s.pulsar("[data-testid='selector-idioma']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='selector-idioma-" + idioma + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return localStorage.getItem('tovik_lunvare_idioma') === " + Json(idioma).dump() + ";"))
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='cuenta-form-datos']", 20s)) << s.ultimo_error();
  revisar("activacion-inicio");

  // The account, verified with the code the sign-in double "e-mailed".
  ASSERT_TRUE(s.teclear("[data-testid='cuenta-campo-nombre']", "Ana Pérez"));
  ASSERT_TRUE(s.teclear("[data-testid='cuenta-campo-email']", "ana@example.com"));
  ASSERT_TRUE(s.teclear("[data-testid='cuenta-campo-empresa']", "Muebles del Sur"));
  revisar("cuenta");
  ASSERT_TRUE(s.pulsar("[data-testid='cuenta-pedir']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='cuenta-form-codigo']", 20s)) << s.texto("[data-testid='paso-cuenta']");
  const std::string codigo = Dobles::codigo("ana@example.com");
  ASSERT_EQ(codigo.size(), 6u);
  revisar("cuenta-codigo");
  ASSERT_TRUE(s.teclear("[data-testid='caja-codigo-0']", codigo));

  // WhatsApp, paired through the dialog with the simulated daemon.
  ASSERT_TRUE(s.esperar("[data-testid='baldosa-whatsapp']", 20s)) << s.ultimo_error();
  // The maker's site, a setting of the build, is named as it is.
  datos.push_back(s.ejecutar("return document.querySelector('[data-testid=\"via-meta\"] .btn-enlace')?.textContent ?? '';")
                      .value_or(Json(""))
                      .get<std::string>());
  ASSERT_TRUE(e2e::esperar_canales(s, revisor.texto(idioma, "activacion.pasos.canales.detallePendiente"),
                                   revisor.texto(idioma, "activacion.canales.estado.inactivo")))
      << s.texto("[data-testid='activacion']");
  revisar("canales");
  // The dialog covers the top bar: it is read in one theme, closed, and read again in
  // the other one.
  const std::string dialogo = nombre_de("whatsapp-vinculado");
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_TRUE(s.pulsar("[data-testid='baldosa-whatsapp']")) << s.ultimo_error();
    // Open: the dialog holds the focus (its trap is in place) before its button is pressed.
    ASSERT_TRUE(s.esperar_que("return !!document.activeElement?.closest('[data-testid=\"modal-whatsapp\"]');")) << s.ultimo_error();
    // One press asks for the code.
    ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-generar']")) << s.ultimo_error();
    if (!s.esperar_que("return document.querySelector('[data-testid=\"modal-whatsapp\"]')?.dataset.estado !== 'cerrado';", 5s)) {
      CAPTURAR(s, dialogo + "-pulsacion-perdida");
      FAIL() << "la pulsación de «Generar código» no pidió nada (vez " << vez
             << "): " << s.texto("[data-testid='modal-whatsapp']");
    }
    if (!s.esperar("[data-testid='whatsapp-vinculado']", 30s)) {
      CAPTURAR(s, dialogo + "-sin-vincular");
      FAIL() << s.texto("[data-testid='modal-whatsapp']");
    }
    anotar(revisor.revisar(s, idioma, dialogo + sufijo_tema(), datos));
    if (vez == 1) en_la_minima(dialogo);
    ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-cerrar']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"modal-whatsapp\"]');")) << s.ultimo_error();
    if (vez == 0) {
      ASSERT_TRUE(s.pulsar("[data-testid='theme-toggle']")) << s.ultimo_error();
    }
  }
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"paso-canales\"]')?.dataset.estado === 'hecho';", 20s))
      << s.ultimo_error();
  // Linked, with no agent to keep what comes in yet: the step says so, as the tile does.
  ASSERT_TRUE(e2e::esperar_canales(s, revisor.texto(idioma, "activacion.pasos.canales.detalleSinDueno"),
                                   revisor.texto(idioma, "activacion.canales.estado.vinculado")))
      << s.texto("[data-testid='activacion']");
  revisar("canal-activo");

  // A document on the documents step.
  ASSERT_TRUE(mostrar(s, "[data-testid='activacion']"));
  ASSERT_TRUE(s.pulsar("[data-testid='paso-documentos']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='zona-carga']")) << s.ultimo_error();
  ASSERT_TRUE(e2e::soltar_archivo(s, "precios.txt", "Pan integral: 1 500 colones la unidad. Abrimos de lunes a sábado de 8 a 18 h.",
                                  "text/plain"))
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='documentos-lista'] li", 20s)) << s.texto("[data-testid='paso-documentos']");
  revisar("documentos");

  // The agent's instructions: the example, saved; every step done.
  // Just after the window's size came back, a click can land before the page is where
  // it was: "Continue" is pressed again until its step gives way.
  ASSERT_TRUE(s.pulsar_hasta("[data-testid='documentos-continuar']",
                             "return !document.querySelector('[data-testid=\"documentos-continuar\"]');"))
      << s.ultimo_error();
  if (!s.esperar("[data-testid='agente-instrucciones']")) {
    CAPTURAR(s, nombre_de("agente-sin-instrucciones"));
    FAIL() << s.ultimo_error() << ": " << s.texto("[data-testid='activacion']");
  }
  ASSERT_TRUE(s.pulsar("[data-testid='agente-copiar-ejemplo']"));
  const std::string nombre_agente =
      s.ejecutar("return document.querySelector('[data-testid=\"agente-nombre\"]').value;").value_or(Json("")).get<std::string>();
  datos.push_back(nombre_agente);
  revisar("agente");
  ASSERT_TRUE(s.pulsar("[data-testid='agente-guardar']"));
  ASSERT_TRUE(s.esperar("[data-testid='activacion-listo']", 20s)) << s.texto("[data-testid='activacion']");
  ASSERT_TRUE(mostrar(s, "[data-testid='activacion-listo']", "center"));
  revisar("activacion-lista");
  ASSERT_TRUE(s.pulsar("[data-testid='activacion-listo']"));
  ASSERT_TRUE(s.esperar_que("return document.querySelector('main').dataset.area === 'operacion';")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='onboarding-bandeja'][data-estado='listo']", 20s)) << s.ultimo_error();
  // WhatsApp is linked but no agent keeps what comes in yet: the inbox's guide does not
  // call that step done, and says where it is done.
  EXPECT_EQ(s.texto("[data-testid='onboarding-marca-whatsapp']"), revisor.texto(idioma, "inbox.onboarding.estado.pendiente"));
  EXPECT_EQ(s.texto("[data-testid='onboarding-paso-whatsapp'] > p"), revisor.texto(idioma, "inbox.onboarding.pasos.whatsapp.sinAgente"));
  revisar("bandeja-vacia");

  // The agent's settings: a persona block, a block on the canvas, the journey tabs.
  // Under them the engine panel shows where it found the stand-in and its sign-in.
  datos.push_back((instalacion.raiz() / "falsos/claude").string());
  datos.push_back("auth status: loggedIn=true (claude.ai)");
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-general-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='editor-persona']", 20s)) << s.ultimo_error();
  ASSERT_TRUE(s.teclear("[data-testid='bloque-texto']", kBloque)) << s.ultimo_error();
  datos.push_back(kBloque);
  ASSERT_TRUE(s.pulsar("[data-testid='bloque-agregar']")) << s.ultimo_error();
  ASSERT_TRUE(esperar_css(s, "[data-testid^='bloque-'][data-activo='si']")) << s.ultimo_error();
  ASSERT_TRUE(s.ejecutar("const dt = new DataTransfer(); dt.setData('application/reactflow', 'TriggerBlock');"
                         "const t = document.querySelector('[data-testid=\"lienzo-tablero\"]'); const r = t.getBoundingClientRect();"
                         "t.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true,"
                         "  clientX: r.left + 40, clientY: r.top + 30}));"
                         "return true;"));
  ASSERT_TRUE(s.pulsar("[data-testid^='nodo-']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='lienzo-config']")) << s.ultimo_error();
  ASSERT_TRUE(mostrar(s, "[data-testid='editor-persona']"));
  revisar("agente-general");
  ASSERT_TRUE(mostrar(s, "[data-testid='pestanas-journey']", "center"));
  revisar("agente-journey");

  // Its channel: the paired WhatsApp, taken by this agent, which lets messages in.
  ASSERT_TRUE(e2e::tomar_canal(s)) << s.ultimo_error();
  // The engine panel finds the stand-in and its sign-in.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"cli-resultado\"]')?.dataset.estado === 'disponible';", 30s))
      << s.ultimo_error();
  revisar("agente-whatsapp");
  // A customer writes now that the channel has an owner: her message lands while the
  // documents and the test chat are looked at, and is answered once she has been
  // quiet for a while, when her conversation is open in the inbox (below).
  escribe_el_cliente(programa->datos(), "3EB0A1B2C3D4E5F6A7B8C9D0", kPregunta);
  // The card shows the customer's initial, as its avatar.
  datos.insert(datos.end(), {kPregunta, kNombreCliente, kRespuestaIa, kRespuestaManual, "+50688776655", "L"});

  // Its documents: one of a kind the extraction cannot read dropped beside the one of
  // the activation.
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-documentos-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='zona-carga']")) << s.ultimo_error();
  ASSERT_TRUE(e2e::soltar_archivo(s, "Viejo.doc", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")) << s.ultimo_error();
  // Taken: its "queued" notice shows, unless the extraction failed it before the upload
  // came back (the notice says only what is still true, and it no longer is).
  ASSERT_TRUE(s.esperar_que("return !!document.querySelector('[data-testid=\"zona-carga-avisos\"]') || "
                            "!!document.querySelector('[data-testid^=\"documento-\"][data-estado=\"failed\"]');"))
      << s.ultimo_error();
  datos.push_back("Viejo.doc");

  // The activation's document indexed, and the one the extraction cannot read failed
  // at its first attempt, with the sentence the extraction writes (in Spanish in every
  // language, as the back end's texts are).
  ASSERT_TRUE(s.esperar_que("return !!document.querySelector('[data-testid^=\"documento-\"][data-estado=\"indexed\"]') && "
                            "!!document.querySelector('[data-testid^=\"documento-\"][data-estado=\"failed\"]');",
                            60s))
      << s.ultimo_error()
      << s.invocar("lunvare_db_select", {{"sql", "SELECT * FROM lunvare_documentos"}, {"params", Json::array()}}).dump();
  EXPECT_EQ(s.invocar("lunvare_db_select", {{"sql", "SELECT embedding_attempt_count AS n FROM lunvare_documentos WHERE name = 'Viejo.doc'"},
                                            {"params", Json::array()}}),
            Json::parse(R"([{"n":1}])"));
  datos.push_back(s.texto("[data-testid^='documento-error-']"));
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"zona-carga-avisos\"]');", 10s)) << s.ultimo_error();
  ASSERT_TRUE(mostrar(s, "[data-testid='marco-agente']"));
  revisar("agente-documentos");

  ASSERT_TRUE(mostrar(s, "[data-testid='panel-cli']"));
  revisar("agente-motor");

  // The test chat: the answer asks for a person, and the screen says what that means.
  ASSERT_TRUE(s.pulsar("[data-testid='area-probar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='probar-texto']")) << s.ultimo_error();
  revisar("probar-vacio");
  ASSERT_TRUE(s.teclear("[data-testid='probar-texto']", std::string(kPideUnaPersona) + "\xee\x80\x87")) << s.ultimo_error();
  datos.insert(datos.end(), {kPideUnaPersona, kDerivacion});
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"probar\"]').dataset.fase === 'listo' && "
                            "!!document.querySelector('[data-testid=\"probar-diagnostico\"]');",
                            60s))
      << s.texto("[data-testid='probar']");
  EXPECT_EQ(s.texto("[data-testid='probar-turno-1'] .inbox-burbuja-texto"), kDerivacion);
  EXPECT_EQ(s.texto("[data-testid='probar-turno-1'] [data-testid='probar-deriva-aviso']"),
            revisor.texto(idioma, "probar.derivaAviso"));
  ASSERT_TRUE(mostrar(s, "[data-testid='probar-turno-1']", "center"));
  revisar("probar-derivacion");

  // The inbox: her conversation came in and is opened; the automatic reply, once her
  // burst has settled, and a reply by hand then show in it, with no reload.
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.ejecutar("window.__sinRecargar = true; return true;"));
  ASSERT_TRUE(s.esperar(".fila-conversacion-abrir", 30s)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar(".fila-conversacion-abrir")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar(".transcripto .burbuja-inbound", 20s)) << s.ultimo_error();
  revisar("bandeja-mensaje");
  // The reply is not written yet: the stand-in waits for the word. Meanwhile, the tags
  // of the card.
  EXPECT_FALSE(s.buscar(".transcripto .burbuja-outbound"));
  ASSERT_TRUE(s.pulsar("[data-testid='etiquetas-etiquetar']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='etiquetas-nueva']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='etiqueta-formulario']")) << s.ultimo_error();
  ASSERT_TRUE(mostrar(s, "[data-testid='etiquetas']", "center"));
  revisar("bandeja-etiquetas");
  instalacion.dejar_responder();
  ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.transcripto .burbuja-outbound')]"
                            "  .some((b) => b.textContent.includes(" + Json(kRespuestaIa).dump() + "));",
                            60s))
      << s.texto("[data-testid='transcripto']")
      << s.invocar("lunvare_db_select", {{"sql", "SELECT direction, automatic, content, status FROM lunvare_mensajes"}, {"params", Json::array()}})
             .dump();
  ASSERT_TRUE(s.teclear("[data-testid='composer-texto']", std::string(kRespuestaManual) + "\xee\x80\x87")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.transcripto .burbuja-outbound:not(.burbuja-optimista)')]"
                            "  .filter((b) => b.querySelector('.burbuja-envio')?.dataset.estado === 'sent').length === 2;",
                            30s))
      << s.texto("[data-testid='transcripto']");
  EXPECT_EQ(s.ejecutar("return window.__sinRecargar === true;").value_or(Json()), true);
  revisar("bandeja-conversacion");

  // A second agent: the frame administers the first by name and says so; pausing that
  // one hands the frame to the other. The second is named after the first, so that it
  // sorts after it in the database's byte order whatever the language of the first name
  // (a Chinese name sorts after any Latin one): in every language the one paused is
  // the channel's owner, and the channels step is read with its owner paused.
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  const std::string segundo = nombre_agente + " 2";
  ASSERT_TRUE(s.pulsar("[data-testid='agentes-nuevo']")) << s.ultimo_error();
  ASSERT_TRUE(s.teclear("[data-testid='agente-nuevo-nombre']", segundo)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='agente-nuevo-crear']")) << s.ultimo_error();
  datos.push_back(segundo);
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('[data-testid^=\"pausar-\"]').length === 2;")) << s.ultimo_error();
  const auto administrado = [&]() { return s.texto("[data-testid='marco-agente-nombre']"); };
  const std::string primero = administrado();
  ASSERT_EQ(primero, nombre_agente);
  EXPECT_EQ(s.texto("[data-testid='marco-administrado']"), revisor.texto(idioma, "admin.marco.administrado", {{"nombre", primero}}));
  // Beside its pause button, the owner's row says that it receives the WhatsApp
  // messages, before it is paused.
  const Json filas = s.ejecutar("return [...document.querySelectorAll('[data-testid^=\"canal-de-\"]')]"
                                "  .map((p) => [p.closest('li').querySelector('.agente-nombre-campo').value, p.textContent]);")
                         .value_or(Json());
  EXPECT_EQ(filas, Json::array({Json::array({nombre_agente, revisor.texto(idioma, "admin.marco.agentes.recibeWhatsapp")})}));
  const std::string pausar = s.ejecutar("const c = [...document.querySelectorAll('.agente-nombre-campo')].find((c) => c.value === arguments[0]);"
                                        "return c.closest('li').querySelector('[data-testid^=\"pausar-\"]').dataset.testid;",
                                        Json::array({primero}))
                                 .value_or(Json(""))
                                 .get<std::string>();
  ASSERT_TRUE(s.pulsar("[data-testid='" + pausar + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"marco-agente-nombre\"]')?.textContent === " +
                            Json(segundo).dump() + ";"))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='marco-administrado']"), revisor.texto(idioma, "admin.marco.administrado", {{"nombre", segundo}}));
  ASSERT_TRUE(mostrar(s, "[data-testid='lista-agentes']"));
  revisar("agentes-segundo-administrado");

  // Back in the wizard, the channels step says whether what comes in reaches the inbox:
  // with the channel's owner paused, nothing does; resumed, it comes in as its
  // conversations.
  ASSERT_TRUE(e2e::abrir_paso_canales(s)) << s.ultimo_error();
  ASSERT_TRUE(e2e::esperar_canales(s, revisor.texto(idioma, "activacion.pasos.canales.detalleDuenoPausado", {{"nombre", nombre_agente}}),
                                   revisor.texto(idioma, "activacion.canales.estado.vinculado")))
      << s.texto("[data-testid='activacion']");
  EXPECT_EQ(s.texto("[data-testid='advertencia-whatsapp']"),
            revisor.texto(idioma, "activacion.canales.avisos.duenoPausado", {{"nombre", nombre_agente}}));
  revisar("canal-pausado");
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  ASSERT_TRUE(s.pulsar("[data-testid^='reanudar-']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid^=\"reanudar-\"]');", 20s)) << s.ultimo_error();
  ASSERT_TRUE(e2e::abrir_paso_canales(s)) << s.ultimo_error();
  ASSERT_TRUE(e2e::esperar_canales(s, revisor.texto(idioma, "activacion.pasos.canales.detalleAtiende", {{"nombre", nombre_agente}}),
                                   revisor.texto(idioma, "activacion.canales.estado.activo")))
      << s.texto("[data-testid='activacion']");
  EXPECT_FALSE(s.buscar("[data-testid='advertencia-whatsapp']"));
  revisar("canal-atendido");

  const auto segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  std::printf("primer día en %s: %.1f s\n", idioma.c_str(), segundos);
}

INSTANTIATE_TEST_SUITE_P(Idiomas, PrimerDia, ::testing::Values("es", "es-ES", "en", "it", "fr", "zh"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

}  // namespace
