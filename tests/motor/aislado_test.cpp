// The isolated provider run, with the fake claude and codex of tests/motor/falsos.
#include "motor/aislado.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "herramientas/cli_falso.h"
#include "motor/sondeo.h"

namespace {

using herramientas::escribir_todo;
using herramientas::leer_todo;

namespace fs = std::filesystem;
using cli_falso::EntornoPrivado;
using cli_falso::Falso;

std::vector<std::string> nombres(const std::map<std::string, std::string>& m) {
  std::vector<std::string> v;
  for (const auto& [k, _] : m) v.push_back(k);
  return v;
}

// The homes left under the parent folder (the parent itself is kept).
std::vector<fs::path> casas_restantes(const EntornoPrivado& e) {
  std::vector<fs::path> v;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator(e.tmp() / aislado::kMarcaCasa, ec)) v.push_back(d.path());
  return v;
}

aislado::ResultadoMotor correr(const Falso& f, const std::string& bin, const std::string& prompt,
                               const EntornoPrivado& e, std::uint64_t limite_ms = 10000) {
  auto r = aislado::ejecutar_aislado(bin, f.ruta(), prompt, limite_ms, e.home().string());
  EXPECT_TRUE(r) << r.error();
  return r ? std::move(*r) : aislado::ResultadoMotor{};
}

TEST(Aislado, ProviderByName) {
  struct Caso {
    std::string bin;
    std::optional<aislado::Proveedor> esperado;
  };
  const Caso casos[] = {{"Claude", aislado::Proveedor::claude},   {"/usr/local/bin/claude", aislado::Proveedor::claude},
                        {"claude-code", aislado::Proveedor::claude}, {"codex-cli", aislado::Proveedor::codex},
                        {"CODEX", aislado::Proveedor::codex},       {"claudecodex", aislado::Proveedor::claude},
                        {"gemini", std::nullopt},                   {"", std::nullopt}};
  for (const auto& c : casos) EXPECT_EQ(aislado::proveedor_de(c.bin), c.esperado) << c.bin;

  EntornoPrivado e;
  for (const std::string& bin : std::vector<std::string>{"gemini", "", "Gémini"}) {
    auto r = aislado::ejecutar_aislado(bin, "/bin/true", "p", 1000, e.home().string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "'" + bin + "' no es un proveedor con contrato de aislamiento demostrado (claude|codex)");
  }
  EXPECT_FALSE(fs::exists(e.tmp() / aislado::kMarcaCasa)) << "nothing is created for an unknown provider";
}

TEST(Aislado, ClaudeRunsWithItsArgumentsEnvironmentAndPrompt) {
  EntornoPrivado e;
  ::setenv("USER", "ana", 1);
  ::unsetenv("LOGNAME");
  Falso f("claude");
  f.controlar("REGISTRO=" + f.registro() + "\nSALIDA='  la respuesta\\n\\n'\n" +
              "/usr/bin/stat -c %a . > " + f.registro() + ".modo\n" +
              "/usr/bin/stat -c %a .. > " + f.registro() + ".modo_padre");
  auto r = correr(f, "claude", "¿Hola?\n", e);
  EXPECT_EQ(r.texto, "la respuesta");
  EXPECT_EQ(r.salida.salida, "  la respuesta\n\n") << "the runner's record is kept untrimmed";
  EXPECT_EQ(r.salida.status, 0);
  EXPECT_EQ(f.entrada(), "¿Hola?\n") << "the prompt comes on standard input";
  EXPECT_EQ(f.argv(), (std::vector<std::string>{"-p", "--output-format", "text", "--no-session-persistence",
                                                "--strict-mcp-config", "--allowedTools", "", "--setting-sources", "",
                                                "--settings", R"({"hooks":{},"enabledPlugins":{}})"}));
  EXPECT_EQ(std::string(R"({"hooks":{},"enabledPlugins":{}})").size(), 32u);

  auto env = cli_falso::como_mapa(f.entorno());
  EXPECT_EQ(nombres(env), (std::vector<std::string>{"HOME", "LANG", "LOGNAME", "PATH", "TL_CLI_SONDEO", "TMPDIR", "USER"}));
  EXPECT_EQ(env["HOME"], e.home().string()) << "claude keeps the user's real home";
  EXPECT_EQ(env["USER"], "ana");
  EXPECT_EQ(env["LOGNAME"], "");
  EXPECT_EQ(env["LANG"], "en_US.UTF-8");
  EXPECT_EQ(env["TMPDIR"], r.traza.cwd);
  EXPECT_EQ(env["PATH"], f.carpeta().string() + ":" + e.home().string() + "/.npm-global/bin:" + e.home().string() +
                             "/.local/bin:" + e.home().string() + "/bin:" + e.home().string() +
                             "/.codex/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
  EXPECT_EQ(leer_todo(f.registro() + ".modo"), "700\n");
  EXPECT_EQ(leer_todo(f.registro() + ".modo_padre"), "700\n");

  const auto& t = r.traza;
  EXPECT_EQ(t.proveedor, "claude");
  EXPECT_EQ(t.ruta, f.ruta());
  EXPECT_TRUE(t.cwd.starts_with((e.tmp() / aislado::kMarcaCasa).string() + "/" + std::to_string(::getpid()) + "-"))
      << t.cwd;
  EXPECT_EQ(t.claves_env, (std::vector<std::string>{"HOME", "LANG", "LOGNAME", "PATH", "TMPDIR", "USER"}));
  EXPECT_FALSE(t.prompt_en_argv);
  EXPECT_EQ(t.prompt_bytes, std::string("¿Hola?\n").size());
  EXPECT_TRUE(t.casa_marcada);
  EXPECT_EQ(t.entradas_en_casa, 0u);
  EXPECT_FALSE(t.rastro_purgado.has_value());
  EXPECT_FALSE(t.cercado);
  EXPECT_TRUE(casas_restantes(e).empty());
  EXPECT_TRUE(fs::is_directory(e.tmp() / aislado::kMarcaCasa)) << "the parent stays";
}

TEST(Aislado, CodexAnswersFromItsFileAndLivesInTheThrowAwayHome) {
  EntornoPrivado e;
  Falso f("codex");
  f.controlar("REGISTRO=" + f.registro() + "\nSALIDA='registro de la sesión'\nRESPUESTA='\\n respuesta final \\n'");
  auto r = correr(f, "codex", "prompt", e);
  EXPECT_EQ(r.texto, "respuesta final");
  const std::string casa = r.traza.cwd;
  EXPECT_EQ(f.argv(), (std::vector<std::string>{"exec", "--sandbox", "read-only", "--skip-git-repo-check", "--ephemeral",
                                                "--ignore-user-config", "--ignore-rules", "-C", casa,
                                                "--output-last-message", casa + "/ultimo.txt", "-"}));
  auto env = cli_falso::como_mapa(f.entorno());
  EXPECT_EQ(nombres(env), (std::vector<std::string>{"CODEX_HOME", "HOME", "LANG", "LOGNAME", "PATH", "TL_CLI_SONDEO",
                                                    "TMPDIR", "USER"}));
  EXPECT_EQ(env["HOME"], casa);
  // No "~/.codex" on this account: an empty one of the run's own.
  EXPECT_EQ(env["CODEX_HOME"], casa + "/.codex");
  EXPECT_FALSE(fs::exists(e.home() / ".codex")) << "nothing is written among the user's files";
  EXPECT_EQ(f.entrada(), "prompt");
  EXPECT_EQ(r.traza.entradas_en_casa, 0u) << "the answer file and codex's own folder are expected";
  EXPECT_TRUE(casas_restantes(e).empty());

  // With the user's folder there, codex reaches it.
  fs::create_directories(e.home() / ".codex");
  f.controlar("REGISTRO=" + f.registro() + "\nRESPUESTA=r");
  (void)correr(f, "codex", "p", e);
  EXPECT_EQ(cli_falso::como_mapa(f.entorno())["CODEX_HOME"], e.home().string() + "/.codex");
  fs::remove_all(e.home() / ".codex");

  // Without an answer file the standard output stands in.
  f.controlar("SALIDA='  solo la salida  '");
  EXPECT_EQ(correr(f, "codex-cli", "p", e).texto, "solo la salida");
  // An answer file that is not UTF-8 does not count.
  f.controlar("SALIDA=salida\nRESPUESTA='\\377'");
  EXPECT_EQ(correr(f, "codex", "p", e).texto, "salida");
}

// codex refuses a CODEX_HOME that does not exist. On a fresh account (no "~/.codex",
// or a link to nothing, or a file of that name) it still answers as it does without a
// login, which reads as not logged in, not as a broken tool.
TEST(Aislado, CodexOnAFreshAccountReadsAsNotLoggedIn) {
  const std::string control =
      "if [ ! -d \"$CODEX_HOME\" ]; then\n"
      "  ERRORES=\"Error: CODEX_HOME points to \\\"$CODEX_HOME\\\", but that path does not exist\"; CODIGO=1\n"
      "elif [ ! -f \"$CODEX_HOME/auth.json\" ]; then ERRORES='Error: Not logged in'; CODIGO=1\n"
      "else RESPUESTA=hola; fi";
  const struct {
    const char* nombre;
    std::function<void(const fs::path&)> preparar;
  } cuentas[] = {
      {"sin carpeta", [](const fs::path&) {}},
      {"un enlace a nada", [](const fs::path& c) { fs::create_symlink(c.parent_path() / "no-existe", c); }},
      {"un archivo", [](const fs::path& c) { escribir_todo(c, "x"); }},
  };
  for (const auto& cuenta : cuentas) {
    SCOPED_TRACE(cuenta.nombre);
    EntornoPrivado e;
    Falso f("codex", control);
    cuenta.preparar(e.home() / ".codex");
    auto r = correr(f, "codex", "p", e);
    EXPECT_EQ(r.salida.errores, "Error: Not logged in");
    const motor::Clasificacion c = motor::clasificar_sondeo("codex", r.salida);
    EXPECT_EQ(c.estado, motor::EstadoCli::deslogueado) << c.detalle;
    EXPECT_TRUE(casas_restantes(e).empty());
  }
  // Logged in, it answers.
  EntornoPrivado e;
  Falso f("codex", control);
  fs::create_directories(e.home() / ".codex");
  escribir_todo(e.home() / ".codex" / "auth.json", "{}");
  EXPECT_EQ(correr(f, "codex", "p", e).texto, "hola");
}

TEST(Aislado, LeftoversInTheHomeAreCounted) {
  EntornoPrivado e;
  Falso f("codex", "RESPUESTA=r\nDEJAR='uno dos'");
  auto r = correr(f, "codex", "p", e);
  EXPECT_EQ(r.traza.entradas_en_casa, 2u);
  EXPECT_TRUE(casas_restantes(e).empty());
}

TEST(Aislado, NoHomeIsLeftAfterATimeOutOrARefusal) {
  EntornoPrivado e;
  Falso f("codex", "DORMIR=10\nRESPUESTA=tarde");
  const auto inicio = std::chrono::steady_clock::now();
  auto r = correr(f, "codex", "p", e, 300);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1500));
  EXPECT_TRUE(r.salida.agotado);
  EXPECT_FALSE(r.salida.status.has_value());
  EXPECT_EQ(r.texto, "");
  EXPECT_TRUE(casas_restantes(e).empty());

  auto no = aislado::ejecutar_aislado("claude", (e.tmp() / "no-hay").string(), "p", 1000, e.home().string());
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error(), "no es un ejecutable: " + (e.tmp() / "no-hay").string());
  EXPECT_TRUE(casas_restantes(e).empty());
  EXPECT_TRUE(fs::is_directory(e.tmp() / aislado::kMarcaCasa));
}

TEST(Aislado, TheToolsProjectTraceIsPurged) {
  EntornoPrivado e;
  Falso f("claude", "PROYECTO=1\nSALIDA=hecho");
  auto r = correr(f, "claude", "p", e);
  ASSERT_TRUE(r.traza.rastro_purgado.has_value());
  const fs::path proyectos = e.home() / ".claude" / "projects";
  const std::string nombre = aislado::nombre_de_proyecto(fs::canonical(e.tmp()).string() + "/" +
                                                         aislado::kMarcaCasa + "/" +
                                                         fs::path(r.traza.cwd).filename().string());
  EXPECT_EQ(*r.traza.rastro_purgado, (proyectos / nombre).string());
  EXPECT_TRUE(fs::is_directory(proyectos));
  EXPECT_TRUE(fs::is_empty(proyectos)) << "only the run's own folder goes";
  EXPECT_EQ(serializar_traza(r.traza)["rastro_purgado"], (proyectos / nombre).string());
}

TEST(Aislado, RemovingNeverFollowsALink) {
  EntornoPrivado e;
  const fs::path fuera = e.raiz() / "fuera";
  fs::create_directories(fuera);
  escribir_todo(fuera / "valioso", "x");
  Falso f("claude", "PROYECTO=1\n/bin/ln -s " + fuera.string() + " enlace\n" +
                        "p=$(/bin/pwd -P | /usr/bin/tr -d '\\n' | /usr/bin/tr -c A-Za-z0-9 -)\n"
                        "/bin/mkdir -p \"$HOME/.claude/projects/$p\"\n"
                        "/bin/ln -s " + fuera.string() + " \"$HOME/.claude/projects/$p/enlace\"");
  auto r = correr(f, "claude", "p", e);
  EXPECT_TRUE(r.traza.rastro_purgado.has_value());
  EXPECT_EQ(r.traza.entradas_en_casa, 1u);
  EXPECT_TRUE(casas_restantes(e).empty());
  EXPECT_EQ(leer_todo(fuera / "valioso"), "x") << "what a link points at is left alone";
}

TEST(Aislado, TheParentFolderMustBeOursAndNoLink) {
  EntornoPrivado e;
  const fs::path padre = e.tmp() / aislado::kMarcaCasa;
  const fs::path otra = e.raiz() / "otra";
  fs::create_directories(otra);
  fs::create_directory_symlink(otra, padre);
  auto enlace = aislado::crear_casa(e.tmp());
  ASSERT_FALSE(enlace);
  EXPECT_EQ(enlace.error(), "no se pudo crear la casa aislada: " + padre.string() + " es un enlace");
  EXPECT_TRUE(fs::is_empty(otra));

  fs::remove(padre);
  fs::create_directory(padre);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(padre.c_str(), 65534, 65534), 0);
    auto ajena = aislado::crear_casa(e.tmp());
    ASSERT_FALSE(ajena);
    EXPECT_EQ(ajena.error(), "no se pudo crear la casa aislada: " + padre.string() + " pertenece a otro usuario");
    ASSERT_EQ(::chown(padre.c_str(), 0, 0), 0);
  }
  auto buena = aislado::crear_casa(e.tmp());
  ASSERT_TRUE(buena) << buena.error();
  const fs::path casa = buena->carpeta();
  struct stat st {};
  ASSERT_EQ(::stat(casa.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  {
    aislado::CasaAislada soltada = std::move(*buena);
    buena = plataforma::fallo("soltada");  // the moved-from record goes and removes nothing
    EXPECT_TRUE(fs::is_directory(casa));
  }
  EXPECT_FALSE(fs::exists(casa));
}

TEST(Aislado, PurgeRefusesAFolderWithoutTheMark) {
  EntornoPrivado e;
  const fs::path raiz = e.home() / ".claude" / "projects";
  fs::create_directories(raiz / "-tmp-otra");
  auto r = aislado::purgar_casa(raiz, "/tmp/otra");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "me niego a purgar: el directorio de proyecto '-tmp-otra' no lleva la marca 'tovik-lunvare-motor', así "
            "que no es una casa de este módulo");
  EXPECT_TRUE(fs::is_directory(raiz / "-tmp-otra"));
  auto nada = aislado::purgar_casa(raiz, "/tmp/tovik-lunvare-motor/1-2-3");
  ASSERT_TRUE(nada);
  EXPECT_FALSE(nada->has_value());
}

TEST(Aislado, ProjectNames) {
  EXPECT_EQ(aislado::nombre_de_proyecto("/tmp/tovik-lunvare-motor/12-34-0"), "-tmp-tovik-lunvare-motor-12-34-0");
  EXPECT_EQ(aislado::nombre_de_proyecto("/tmp/á b_c.d"), "-tmp---b-c-d") << "one - per character";
  EXPECT_EQ(aislado::nombre_de_proyecto("x\xff" "y"), "x-y");
}

TEST(Aislado, PathTable) {
  struct Caso {
    std::string ruta, home, esperado;
  };
  const Caso casos[] = {
      {"/opt/x/claude", "/home/ana",
       "/opt/x:/home/ana/.npm-global/bin:/home/ana/.local/bin:/home/ana/bin:/home/ana/.codex/bin:/opt/homebrew/bin:"
       "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
      {"/usr/local/bin/claude", "/h",
       "/usr/local/bin:/h/.npm-global/bin:/h/.local/bin:/h/bin:/h/.codex/bin:/opt/homebrew/bin:/usr/bin:/bin:"
       "/usr/sbin:/sbin"},
      {"claude", "",
       "/.npm-global/bin:/.local/bin:/bin:/.codex/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/usr/sbin:/sbin"},
  };
  for (const auto& c : casos) EXPECT_EQ(aislado::armar_path(c.ruta, c.home), c.esperado) << c.ruta;
}

TEST(Aislado, InvocationAndTraceEdges) {
  const auto vacio = aislado::armar_invocacion(aislado::Proveedor::codex, "/x/codex", "/t/tovik-lunvare-motor/1", "", 5);
  EXPECT_EQ(vacio.entorno.back(), (std::pair<std::string, std::string>{"CODEX_HOME", "/.codex"}));
  EXPECT_EQ(vacio.limite_ms, 5u);
  EXPECT_FALSE(vacio.cercado);

  const auto claude = aislado::armar_invocacion(aislado::Proveedor::claude, "/x/claude", "/t/otra", "", 5);
  EXPECT_EQ(claude.entorno[5], (std::pair<std::string, std::string>{"HOME", ""}));
  EXPECT_FALSE(claude.archivo_respuesta.has_value());
  EXPECT_TRUE(aislado::armar_traza(claude, " text ").prompt_en_argv) << "it occurs in the third argument";
  const auto vacia = aislado::armar_traza(claude, "");
  EXPECT_FALSE(vacia.prompt_en_argv);
  EXPECT_EQ(vacia.prompt_bytes, 0u);
  EXPECT_FALSE(vacia.casa_marcada);
}

TEST(Aislado, ResultInJson) {
  aislado::ResultadoMotor r;
  r.texto = "hola";
  r.traza.proveedor = "claude";
  r.traza.ruta = "/x/claude";
  r.traza.argv = {"-p"};
  r.traza.cwd = "/t";
  r.traza.claves_env = {"HOME"};
  r.traza.prompt_bytes = 4;
  EXPECT_EQ(aislado::serializar_resultado(r).dump(),
            R"({"salida":{"status":null,"stdout":"","stderr":"","agotado":false,"abortado":false,"error":null,"ms":0,)"
            R"("fugados":[]},"texto":"hola","traza":{"proveedor":"claude","ruta":"/x/claude","argv":["-p"],"cwd":"/t",)"
            R"("claves_env":["HOME"],"prompt_en_argv":false,"prompt_bytes":4,"casa_marcada":false,"entradas_en_casa":0,)"
            R"("rastro_purgado":null,"cercado":false}})");
}

TEST(Aislado, TheCommandBody) {
  EntornoPrivado e;
  Falso f("claude", "SALIDA=ok");
  auto j = aislado::lunvare_motor_generar("claude", f.ruta(), "p", 5000, e.home().string());
  ASSERT_TRUE(j) << j.error();
  EXPECT_EQ((*j)["texto"], "ok");
  EXPECT_EQ((*j)["salida"]["status"], 0);
  auto no = aislado::lunvare_motor_generar("gpt", f.ruta(), "p", 5000, std::nullopt);
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error(), "'gpt' no es un proveedor con contrato de aislamiento demostrado (claude|codex)");
}

}  // namespace
