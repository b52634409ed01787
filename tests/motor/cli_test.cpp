// The CLI runner, its gate and its record, with /bin/sh one-liners as the children.
#include "motor/cli.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "herramientas/cli_falso.h"
#include "herramientas/despertares.h"
#include "plataforma/proceso.h"

namespace {

using herramientas::despertares_del_hilo;
using herramientas::escribir_todo;
using herramientas::leer_todo;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

cli::PeticionCli sh(const std::string& guion, std::uint64_t limite_ms = 10000) {
  cli::PeticionCli p;
  p.programa = "/bin/sh";
  p.argumentos = {"-c", guion};
  p.directorio = "/";
  p.entorno = {{"PATH", "/usr/bin:/bin"}};
  p.limite_ms = limite_ms;
  return p;
}

cli::ResultadoCli correr(cli::PeticionCli p) {
  auto r = cli::ejecutar(std::move(p));
  EXPECT_TRUE(r) << r.error();
  return r ? *r : cli::ResultadoCli{};
}

std::int64_t ms_desde(Reloj::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - t).count();
}

TEST(Cli, ExitCodeAndBothStreams) {
  auto r = correr(sh("printf 'a la salida'; printf 'a errores' >&2; exit 3"));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.salida, "a la salida");
  EXPECT_EQ(r.errores, "a errores");
  EXPECT_FALSE(r.agotado || r.abortado || r.error);
  EXPECT_TRUE(r.fugados.empty());

  auto cero = correr(sh("exit 0"));
  EXPECT_EQ(cero.status, 0);
}

TEST(Cli, TimeLimitKillsTheChild) {
  const auto inicio = Reloj::now();
  auto r = correr(sh("printf antes; exec /bin/sleep 10", 200));
  EXPECT_LT(ms_desde(inicio), 1500);
  EXPECT_TRUE(r.agotado);
  EXPECT_FALSE(r.abortado);
  EXPECT_FALSE(r.status.has_value());
  EXPECT_EQ(r.salida, "antes") << "what was read before the kill is kept";
  EXPECT_GE(r.ms, 200u);

  // A limit of 0 is 1 ms.
  auto cero = correr(sh("exec /bin/sleep 10", 0));
  EXPECT_TRUE(cero.agotado);
}

TEST(Cli, CancelFlagSetBeforeTheRun) {
  auto p = sh("exec /bin/sleep 10");
  p.cancelar = std::make_shared<plataforma::Bandera>(true);
  const auto inicio = Reloj::now();
  auto r = correr(std::move(p));
  EXPECT_LT(ms_desde(inicio), 1500);
  EXPECT_TRUE(r.abortado);
  EXPECT_FALSE(r.agotado);
  EXPECT_FALSE(r.status.has_value());
}

TEST(Cli, CancelFlagSetDuringTheRun) {
  auto p = sh("exec /bin/sleep 10");
  auto bandera = std::make_shared<plataforma::Bandera>();
  p.cancelar = bandera;
  auto fin = std::async(std::launch::async, [&] { return correr(std::move(p)); });
  std::this_thread::sleep_for(100ms);
  bandera->levantar();
  auto r = fin.get();
  EXPECT_TRUE(r.abortado);
  EXPECT_LT(r.ms, 1500u);
}

// Waiting for a child with a cancel flag beside it polls neither: over a second the
// caller wakes a few times (its readers' start and end), not every few milliseconds.
TEST(Cli, WaitingForTheChildAndTheFlagDoesNotPoll) {
  auto p = sh("/bin/sleep 1; exit 0");
  p.cancelar = std::make_shared<plataforma::Bandera>();
  const long antes = despertares_del_hilo();
  auto r = correr(std::move(p));
  const long despues = despertares_del_hilo();
  EXPECT_EQ(r.status, 0);
  EXPECT_GE(r.ms, 1000u);
  ASSERT_GE(antes, 0);
  EXPECT_LT(despues - antes, 15) << "the run woke its caller " << despues - antes << " times";
}

TEST(Cli, ChildKilledByASignalHasNoExitCode) {
  auto r = correr(sh("kill -9 $$"));
  EXPECT_FALSE(r.status.has_value());
  EXPECT_FALSE(r.agotado || r.abortado || r.error);
  EXPECT_EQ(cli::serializar_resultado(r)["status"], nullptr);
}

TEST(Cli, EnvironmentIsExactlyThePairsAndTheMarker) {
  auto pedir = [] {
    cli::PeticionCli p = sh("/bin/cat /proc/$$/environ");
    p.entorno = {{"A", "1"}, {"B", "dos"}, {"A", "3"}};  // a later pair replaces an earlier one
    return correr(std::move(p));
  };
  ::setenv("TL_NO_DEBE_PASAR", "x", 1);
  auto r1 = pedir();
  auto r2 = pedir();
  auto e1 = cli_falso::como_mapa(cli_falso::Falso::partes(r1.salida));
  auto e2 = cli_falso::como_mapa(cli_falso::Falso::partes(r2.salida));
  std::vector<std::string> nombres;
  for (const auto& [k, v] : e1) nombres.push_back(k);
  EXPECT_EQ(nombres, (std::vector<std::string>{"A", "B", "TL_CLI_SONDEO"}));
  EXPECT_EQ(e1["A"], "3");
  EXPECT_EQ(e1["B"], "dos");
  const std::regex marca("^tl-sondeo-[0-9]+-[0-9]+-[0-9]+$");
  EXPECT_TRUE(std::regex_match(e1["TL_CLI_SONDEO"], marca)) << e1["TL_CLI_SONDEO"];
  EXPECT_TRUE(std::regex_match(e2["TL_CLI_SONDEO"], marca));
  EXPECT_NE(e1["TL_CLI_SONDEO"], e2["TL_CLI_SONDEO"]);
  EXPECT_TRUE(e1["TL_CLI_SONDEO"].starts_with("tl-sondeo-" + std::to_string(::getpid()) + "-"));
  ::unsetenv("TL_NO_DEBE_PASAR");
}

// A sidecar of ours keeps the application's environment, gets no marker, and its
// error output goes nowhere.
TEST(Cli, SidecarInheritsTheEnvironmentAndDropsItsErrors) {
  ::setenv("TL_DEBE_PASAR", "si", 1);
  cli::PeticionCli p = sh("/bin/cat /proc/$$/environ; printf ruido >&2; exit 0");
  p.entorno = {};
  p.sidecar = true;
  auto r = correr(std::move(p));
  ::unsetenv("TL_DEBE_PASAR");
  auto e = cli_falso::como_mapa(cli_falso::Falso::partes(r.salida));
  EXPECT_EQ(e["TL_DEBE_PASAR"], "si");
  EXPECT_EQ(e.count("TL_CLI_SONDEO"), 0u);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.lanzado);
}

TEST(Cli, WorkingDirectoryAndStandardInput) {
  cli_falso::EntornoPrivado entorno;
  auto p = sh("/bin/pwd; /bin/cat");
  p.directorio = entorno.tmp();
  p.entrada = "línea de entrada\n";
  auto r = correr(std::move(p));
  EXPECT_EQ(r.salida, entorno.tmp().string() + "\nlínea de entrada\n");

  // No input: the null device, read at once to its end.
  auto nula = correr(sh("/bin/cat; echo fin"));
  EXPECT_EQ(nula.salida, "fin\n");
}

TEST(Cli, InvalidUtf8BecomesReplacementCharacters) {
  auto r = correr(sh("printf 'a\\377b'; printf '\\300' >&2"));
  EXPECT_EQ(r.salida, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(r.errores, "\xEF\xBF\xBD");
  EXPECT_NO_THROW((void)cli::serializar_resultado(r).dump());
}

// A child that ended by itself still takes its group with it: a grandchild it left
// behind does not outlive the run. One that left the group (setsid) and holds the
// output open does not hold the record past the readers' grace either.
TEST(Cli, GrandchildHoldingTheOutputDoesNotHoldTheRecord) {
  auto r = correr(sh("/bin/sleep 30 & echo $!; exit 0"));
  EXPECT_EQ(r.status, 0);
  ASSERT_FALSE(r.salida.empty());
  EXPECT_TRUE(plataforma::esperar_fin(std::stoi(r.salida), Reloj::now() + 20s)) << "the group went with the child";

  const auto inicio = Reloj::now();
  // It says its pid through a FIFO once it has left the group, before the child ends.
  auto fuera = correr(
      sh("f=$(mktemp -u); mkfifo \"$f\"; /usr/bin/setsid /bin/sh -c 'echo $$ > \"$1\"; exec /bin/sleep 30' x \"$f\" & "
         "read p < \"$f\"; rm \"$f\"; echo $p; exit 0"));
  EXPECT_LT(ms_desde(inicio), 5000);
  EXPECT_EQ(fuera.status, 0);
  ASSERT_FALSE(fuera.salida.empty());
  const pid_t nieto = std::stoi(fuera.salida);
  EXPECT_TRUE(plataforma::proceso_vivo(nieto)) << "out of the group, out of reach";
  ::kill(nieto, SIGKILL);
  // The reader that outlived the run now meets the end of its pipe and writes into a
  // buffer the run let go (a sanitizer build sees any use after free here).
  EXPECT_TRUE(plataforma::esperar_fin(nieto, Reloj::now() + 20s));
  std::this_thread::sleep_for(200ms);
}

TEST(Cli, TimeLimitKillsTheChildsGroup) {
  auto r = correr(sh("/bin/sleep 30 & echo $!; wait", 300));
  EXPECT_TRUE(r.agotado);
  ASSERT_FALSE(r.salida.empty());
  const pid_t nieto = std::stoi(r.salida);
  for (int i = 0; i < 100 && plataforma::proceso_vivo(nieto); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(plataforma::proceso_vivo(nieto));
}

// SIGPIPE is left at its default here on purpose: the writer must not need the
// process-wide rule to survive a child that stops reading.
TEST(Cli, ChildThatNeverReadsItsInput) {
  struct sigaction actual {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &actual), 0);
  ASSERT_EQ(actual.sa_handler, SIG_DFL);
  for (const char* guion : {"exit 0", "exec /bin/sleep 10"}) {
    auto p = sh(guion, 300);
    p.entrada = std::string(1 << 20, 'x');
    auto r = correr(std::move(p));
    EXPECT_TRUE(r.status == 0 || r.agotado) << guion;
  }
  std::this_thread::sleep_for(200ms);  // time for the writers to meet the broken pipe
  SUCCEED() << "still alive";
}

TEST(Cli, LargeInputAndOutputFlowAtOnce) {
  auto p = sh("/bin/cat");
  p.entrada = std::string(3 << 20, 'y');
  auto r = correr(std::move(p));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.salida.size(), 3u << 20);
}

TEST(Cli, ProgramThatIsNotAFileStartsNothing) {
  cli_falso::EntornoPrivado entorno;
  for (const std::string& ruta : {std::string("/no/existe"), entorno.tmp().string(), std::string()}) {
    auto p = sh("exit 0");
    p.programa = ruta;
    auto r = cli::ejecutar(std::move(p));
    ASSERT_FALSE(r) << ruta;
    EXPECT_EQ(r.error(), "no es un ejecutable: " + ruta);
  }
  // A file that cannot be started is a record with `error`.
  const fs::path sin_permiso = entorno.tmp() / "claude";
  escribir_todo(sin_permiso, "#!/bin/sh\n");
  fs::permissions(sin_permiso, fs::perms::owner_read | fs::perms::owner_write);
  auto p = sh("exit 0");
  p.programa = sin_permiso.string();
  auto r = correr(std::move(p));
  ASSERT_TRUE(r.error.has_value());
  EXPECT_NE(r.error->find("Permission denied"), std::string::npos) << *r.error;
  EXPECT_FALSE(r.status || r.agotado || r.abortado);
  EXPECT_TRUE(r.salida.empty() && r.errores.empty());
}

TEST(Cli, RecordInJsonHasItsEightKeysInOrder) {
  cli::ResultadoCli r;
  r.status = -2;
  r.salida = "o";
  r.errores = "e";
  r.ms = 12;
  EXPECT_EQ(cli::serializar_resultado(r).dump(),
            R"({"status":-2,"stdout":"o","stderr":"e","agotado":false,"abortado":false,"error":null,"ms":12,"fugados":[]})");
  r.status.reset();
  r.error = "no se pudo lanzar x: y";
  EXPECT_EQ(cli::serializar_resultado(r).dump(),
            R"({"status":null,"stdout":"o","stderr":"e","agotado":false,"abortado":false,"error":"no se pudo lanzar x: y","ms":12,"fugados":[]})");
}

TEST(Cli, TheGate) {
  cli_falso::EntornoPrivado entorno;
  const fs::path dir = entorno.tmp();
  for (const char* nombre : {"claude", "codex", "claude.exe", "Claude", "codex-cli"})
    escribir_todo(dir / nombre, "#!/bin/sh\n");
  fs::create_directories(dir / "carpeta" / "claude");
  struct Caso {
    std::string ruta;
    std::string error;  // empty: let through
  };
  const std::string solo = "esta puerta solo ejecuta los CLI del producto (claude/codex), no `";
  const std::string absoluto = "la ruta del CLI no es un archivo absoluto: ";
  const Caso casos[] = {
      {(dir / "claude").string(), ""},
      {(dir / "codex").string(), ""},
      {(dir / "claude.exe").string(), solo + "claude.exe`"},
      {(dir / "Claude").string(), solo + "Claude`"},
      {(dir / "codex-cli").string(), solo + "codex-cli`"},
      {"claude", absoluto + "claude"},
      {"bin/claude", absoluto + "bin/claude"},
      {(dir / "nada" / "claude").string(), absoluto + (dir / "nada" / "claude").string()},
      {(dir / "carpeta" / "claude").string(), absoluto + (dir / "carpeta" / "claude").string()},
      {(dir / "claude").string() + "/", solo + "`"},
      {"/bin/sh", solo + "sh`"},
      {"", solo + "`"},
      {"/x/\xff", solo + "`"},
  };
  for (const auto& c : casos) {
    auto v = cli::validar_ruta(c.ruta);
    if (c.error.empty()) {
      EXPECT_TRUE(v) << c.ruta << ": " << v.error();
    } else {
      ASSERT_FALSE(v) << c.ruta;
      EXPECT_EQ(v.error(), c.error);
    }
  }
}

TEST(Cli, AllowListedEnvironmentAndTheCommandBody) {
  cli_falso::EntornoPrivado entorno;
  ::setenv("LANG", "es_ES.UTF-8", 1);
  ::setenv("USER", "u\xff", 1);  // not text: left out
  ::unsetenv("LC_ALL");
  ::setenv("TL_OTRA", "x", 1);
  cli_falso::Falso falso("claude");
  falso.controlar("REGISTRO=" + falso.registro() + "\nSALIDA='{\"loggedIn\":true}'\nCODIGO=0");
  auto j = cli::lunvare_cli_ejecutar(falso.ruta(), {"auth", "status"}, 5000);
  ASSERT_TRUE(j) << j.error();
  EXPECT_EQ((*j)["status"], 0);
  EXPECT_EQ((*j)["stdout"], R"({"loggedIn":true})");
  EXPECT_EQ(falso.argv(), (std::vector<std::string>{"auth", "status"}));
  auto e = cli_falso::como_mapa(falso.entorno());
  std::vector<std::string> nombres;
  for (const auto& [k, v] : e) nombres.push_back(k);
  EXPECT_EQ(nombres, (std::vector<std::string>{"HOME", "LANG", "PATH", "TL_CLI_SONDEO", "TMPDIR"}));
  EXPECT_EQ(e["HOME"], entorno.home().string());
  EXPECT_EQ(e["TMPDIR"], entorno.tmp().string());
  EXPECT_EQ(falso.entrada(), "") << "no input: the null device";

  auto no = cli::lunvare_cli_ejecutar(falso.ruta() + "-no", {}, 5000);
  ASSERT_FALSE(no);
  EXPECT_EQ(no.error(), "no es un ejecutable: " + falso.ruta() + "-no");
  ::unsetenv("TL_OTRA");
}

// Twenty short runs of cat, each fed and read through its pipes, finish while runs
// of sleep start beside them: a pipe end that leaked into a sleeping child would
// keep cat's input open until that child ended.
TEST(Cli, ConcurrentRunsKeepTheirPipesToThemselves) {
  constexpr int kGatos = 20;
  std::vector<std::future<cli::ResultadoCli>> dormidos, gatos;
  for (int i = 0; i < 4; ++i) {
    dormidos.push_back(std::async(std::launch::async, [] {
      auto p = sh("exec /bin/sleep 3");
      p.entrada = "";
      return correr(std::move(p));
    }));
  }
  for (int i = 0; i < kGatos; ++i) {
    if (i % 5 == 0) {
      dormidos.push_back(std::async(std::launch::async, [] {
        auto p = sh("exec /bin/sleep 3");
        p.entrada = "x";
        return correr(std::move(p));
      }));
    }
    gatos.push_back(std::async(std::launch::async, [i] {
      auto p = sh("exec /bin/cat");
      p.entrada = std::string(50000 + i, static_cast<char>('a' + i));
      return correr(std::move(p));
    }));
  }
  for (int i = 0; i < kGatos; ++i) {
    auto r = gatos[i].get();
    EXPECT_EQ(r.status, 0) << i;
    EXPECT_EQ(r.salida, std::string(50000 + i, static_cast<char>('a' + i))) << i;
    EXPECT_LT(r.ms, 2500u) << i;
  }
  for (auto& d : dormidos) EXPECT_EQ(d.get().status, 0);
}

}  // namespace
