// The agent's panels in the real window, with a stand-in claude CLI on the program's
// PATH: the engine panel finds and probes it, the guards panel previews the example,
// a DOCX dropped on the documents zone is indexed by the program's indexer, and a
// question in the test chat is answered from that document through the real reply
// path (the stand-in answers with the line of its prompt that holds the opening
// hours, so the answer can only come from the document's fragment). On this fresh
// installation the indexer logs no failed pass. And codex on an account where it was
// never used (no ~/.codex): its sign-in and its test run both read as not signed in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "documentos/zip_prueba.h"
#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

namespace fs = std::filesystem;
using e2e::Json;
using namespace std::chrono_literals;

const char* const kAgente = "4c3b2a19-0f8e-4d7c-9b6a-5f4e3d2c1b0a";
const char* const kHorario = "Horario de atención: martes a sábado de 8 a 14 h.";

// A stand-in of the engine's suites (`nombre`, claude or codex) in `carpeta`, beside
// the control script it reads.
fs::path falso_con_control(const fs::path& carpeta, const char* nombre, const std::string& control) {
  fs::create_directories(carpeta);
  fs::copy_file(fs::path(TL_FALSOS) / nombre, carpeta / nombre, fs::copy_options::overwrite_existing);
  std::ofstream(carpeta / "control") << control;
  return carpeta;
}

// The claude stand-in: signed in, and it answers with the opening hours of its prompt.
fs::path claude_de_mentira(const fs::path& carpeta) {
  return falso_con_control(carpeta, "claude",
                           "if [ \"$1\" = auth ]; then SALIDA='{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}'\n"
                           "else SALIDA=$(/bin/cat | /bin/grep -o 'Horario de atención: [^.]*\\.' | /usr/bin/head -n 1)\n"
                           "  [ -n \"$SALIDA\" ] || SALIDA='No encontré el horario.'\n"
                           "fi\n");
}

bool mostrar(e2e::Sesion& s, const std::string& testid) {
  return s
      .ejecutar("const e = document.querySelector(`[data-testid='${arguments[0]}']`);"
                "if (!e) return false; e.scrollIntoView({block: 'start'}); return true;",
                Json::array({testid}))
      .value_or(Json(false))
      .get<bool>();
}

TEST(PanelesAgente, MotorValidadoresDocumentosYPruebaEnLaVentana) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const fs::path falsos = fs::temp_directory_path() / ("tl-e2e-claude-" + std::to_string(::getpid()));
  claude_de_mentira(falsos);
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error, TL_PROGRAMA, "PATH=" + e2e::comillas(falsos.string() + ":/usr/bin:/bin"));
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(e2e::crear_agente(
      s, {.id = kAgente, .nombre = "Panadería Lunes", .instrucciones = "Atendemos la panadería del barrio."}, error))
      << error;
  ASSERT_TRUE(s.recargar()) << s.ultimo_error();
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;

  // The engine panel: the stand-in is found on the PATH and its sign-in answers.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"cli-resultado\"]')?.dataset.estado === 'disponible';",
                            30s))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='cli-ruta']"), (falsos / "claude").string());
  EXPECT_EQ(s.texto("[data-testid='cli-detalle']"), "auth status: loggedIn=true (claude.ai)");
  ASSERT_TRUE(s.pulsar("[data-testid='cli-probar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"panel-cli\"]').dataset.estado === 'listo';", 60s))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='cli-estado']"), "Disponible");
  ASSERT_TRUE(mostrar(s, "panel-cli"));
  CAPTURAR(s, "panelesagente-01-motor");

  // The guards panel: the example previews to «¡Hola!» with two trims.
  ASSERT_TRUE(s.pulsar("[data-testid='validadores-ejemplo']")) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='validadores-resultado']"), "¡Hola!");
  EXPECT_EQ(s.ejecutar("return document.querySelectorAll('[data-testid^=\"validadores-recorte-\"]').length;").value_or(Json()),
            Json(2));
  ASSERT_TRUE(mostrar(s, "panel-validadores"));
  CAPTURAR(s, "panelesagente-02-validadores");

  // The documents section: a DOCX dropped on the zone is stored, listed and indexed.
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-documentos-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='zona-carga']")) << s.ultimo_error();
  const std::string docx = zip_prueba::armar_docx(zip_prueba::parrafo("Panadería Lunes, pan de masa madre.") +
                                                  zip_prueba::parrafo(kHorario) +
                                                  zip_prueba::parrafo("Encargos por este mismo chat."));
  ASSERT_TRUE(e2e::soltar_archivo(s, "Horario.docx", docx, "application/vnd.openxmlformats-officedocument.wordprocessingml.document"))
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='zona-carga-avisos']", 20s)) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='zona-carga-avisos'] li"), "«Horario.docx» se cargó y está en cola de indexado.");
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid^=\"documento-\"][data-estado=\"indexed\"]') !== null;",
                            90s))
      << s.ultimo_error();
  EXPECT_NE(s.texto("[data-testid='documentos-lista']").find("Indexado · 1 fragmento"), std::string::npos)
      << s.texto("[data-testid='documentos-lista']");
  // The notice that it was queued went with the queue.
  EXPECT_FALSE(s.buscar("[data-testid='zona-carga-avisos']"));
  // A kind the extraction cannot read fails at its first attempt, with the sentence that
  // says which kinds it reads, and its notice goes as well.
  ASSERT_TRUE(e2e::soltar_archivo(s, "Viejo.doc", "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid^=\"documento-\"][data-estado=\"failed\"]') !== null;",
                            60s))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid^='documento-error-']"),
            "No se reconoce el formato de «Viejo.doc» (tipo declarado: «application/octet-stream»). Se admiten PDF, "
            "DOCX y texto plano.");
  const Json intentos = s.invocar("lunvare_db_select", {{"sql", "SELECT embedding_attempt_count AS n FROM lunvare_documentos "
                                                                "WHERE name = 'Viejo.doc'"},
                                                        {"params", Json::array()}});
  EXPECT_EQ(intentos, Json::parse(R"([{"n":1}])")) << intentos.dump();
  EXPECT_EQ(s.texto("[data-testid='documentos-lista']").find("intentos de indexado"), std::string::npos);
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"zona-carga-avisos\"]');", 10s))
      << s.texto("[data-testid='zona-carga-avisos']");
  EXPECT_NE(s.texto("[data-testid^='documento-reintentar-']").find("Reintentar"), std::string::npos);
  ASSERT_TRUE(mostrar(s, "marco-agente"));
  CAPTURAR(s, "panelesagente-03-documentos");

  // The test chat answers from the document.
  ASSERT_TRUE(s.pulsar("[data-testid='area-probar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='probar-texto']")) << s.ultimo_error();
  ASSERT_TRUE(s.teclear("[data-testid='probar-texto']", "¿Qué horario tienen?\xee\x80\x87")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"probar\"]').dataset.fase === 'listo' && "
                            "!!document.querySelector('[data-testid=\"probar-diagnostico\"]');",
                            90s))
      << s.ultimo_error() << " " << s.texto("[data-testid='probar']");
  EXPECT_EQ(s.texto("[data-testid='probar-turno-1'] .inbox-burbuja-texto"), kHorario);
  EXPECT_EQ(s.texto("[data-testid='probar-documentos']"), "1");
  CAPTURAR(s, "panelesagente-04-probar");

  // The program started on a fresh data folder, where its indexer's first passes run
  // before the page has migrated the database: they waited, so none of them failed.
  std::ifstream log(programa->datos() / "e7c_bitacora.log");
  const std::string bitacora{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  EXPECT_NE(bitacora.find("evento=\"documento_indexado\""), std::string::npos) << bitacora;
  EXPECT_EQ(bitacora.find("indexador_falla"), std::string::npos) << bitacora;

  std::error_code ec;
  fs::remove_all(falsos, ec);
}

// A codex stand-in that behaves as codex does with its folder: it refuses a
// CODEX_HOME that does not exist, and without a login in its folder (CODEX_HOME, or
// ~/.codex by default) says it is not logged in.
fs::path codex_sin_sesion(const fs::path& carpeta) {
  return falso_con_control(
      carpeta, "codex",
      "if [ -n \"$CODEX_HOME\" ] && [ ! -d \"$CODEX_HOME\" ]; then\n"
      "  ERRORES=\"Error: CODEX_HOME points to \\\"$CODEX_HOME\\\", but that path does not exist\"; CODIGO=1\n"
      "elif [ ! -f \"${CODEX_HOME:-$HOME/.codex}/auth.json\" ]; then ERRORES='Error: Not logged in'; CODIGO=1\n"
      "else SALIDA='Logged in using ChatGPT'; RESPUESTA=ok; fi\n");
}

TEST(PanelesAgente, CodexSinSuCarpetaSeLeeSinSesionTambienAlProbarLaConexion) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const fs::path falsos = fs::temp_directory_path() / ("tl-e2e-codex-" + std::to_string(::getpid()));
  codex_sin_sesion(falsos);
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error, TL_PROGRAMA, "PATH=" + e2e::comillas(falsos.string() + ":/usr/bin:/bin"));
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(e2e::crear_agente(s, {.id = kAgente, .nombre = "Panadería Lunes", .instrucciones = "Pan."}, error)) << error;
  const Json codex = s.invocar("lunvare_db_execute", {{"sql", "UPDATE lunvare_agentes SET cli = 'codex' WHERE id = ?"},
                                                      {"params", Json::array({kAgente})}});
  ASSERT_EQ(codex.value("rowsAffected", 0), 1) << codex.dump();
  ASSERT_TRUE(s.recargar()) << s.ultimo_error();
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  const fs::path carpeta_codex = programa->datos().parent_path().parent_path().parent_path() / ".codex";

  // Its sign-in: not logged in.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"cli-resultado\"]')?.dataset.estado === 'deslogueado';",
                            30s))
      << s.ultimo_error() << " " << s.texto("[data-testid='panel-cli']");
  EXPECT_EQ(s.texto("[data-testid='cli-ruta']"), (falsos / "codex").string());
  EXPECT_EQ(s.texto("[data-testid='cli-estado']"), "Sin sesión");
  // Its test run, in the throw-away home: not logged in either, not a broken tool. The
  // page notes when the panel starts probing, so the wait is for this probe's end.
  ASSERT_TRUE(s.ejecutar("const p = document.querySelector('[data-testid=\"panel-cli\"]');"
                         "window.__probo = false;"
                         "new MutationObserver(() => { if (p.dataset.estado === 'probando') window.__probo = true; })"
                         "  .observe(p, { attributes: true, attributeFilter: ['data-estado'] });"
                         "return true;"))
      << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='cli-probar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__probo === true && "
                            "document.querySelector('[data-testid=\"panel-cli\"]').dataset.estado === 'listo';",
                            60s))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='cli-estado']"), "Sin sesión") << s.texto("[data-testid='cli-detalle']");
  EXPECT_EQ(s.texto("[data-testid='cli-detalle']"), "login status: sin sesión");
  EXPECT_FALSE(fs::exists(carpeta_codex)) << "nothing is written among the user's files";
  ASSERT_TRUE(mostrar(s, "panel-cli"));
  CAPTURAR(s, "panelesagente-05-codex-sin-sesion");

  std::error_code ec;
  fs::remove_all(falsos, ec);
}

}  // namespace
