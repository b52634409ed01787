// The engine probe: the classifier and its matcher, candidate paths, the stored row
// with its freshness, and the breaker; the probes run the fake CLIs.
#include "motor/sondeo.h"

#include <gtest/gtest.h>

#include "herramientas/base_prueba.h"
#include "almacen/db.h"
#include "herramientas/cli_falso.h"

namespace {

using herramientas::escribir_todo;
using herramientas::leer_todo;

namespace fs = std::filesystem;
using base_prueba::kAhora;
using motor::EstadoCli;

// Checks the engine probe in layers, from pure functions up to the stored row. Classification
// works on results built by hand with salida, where a missing status stands for a process that
// left no exit code; the path search and the full probe use a private home and a fake tool. The
// later tests feed fixed times to sondear_cli, which reads the stored row, decides whether to
// probe and saves what it finds. The breaker test first computes successive rows in memory and
// then stores one to see how it holds the probe back.
cli::ResultadoCli salida(std::optional<std::int32_t> status, std::string out, std::string err = "") {
  cli::ResultadoCli r;
  r.status = status;
  r.salida = std::move(out);
  r.errores = std::move(err);
  r.ms = 42;
  return r;
}

TEST(Sondeo, Classifier) {
  struct Caso {
    std::string programa;
    cli::ResultadoCli r;
    EstadoCli estado;
    std::string detalle;
  };
  // A timeout also lacks a status, so the agotado flag has to be looked at before the missing code
  // is read as a signal.
  cli::ResultadoCli agotado = salida(std::nullopt, "");
  agotado.agotado = true;
  agotado.ms = 15003;
  cli::ResultadoCli error = salida(std::nullopt, "");
  error.error = "no se pudo lanzar /x: Permission denied";
  const std::string json_si = R"({"loggedIn":true,"authMethod":"claude.ai"})";
  // A positive answer needs exit 0: the same loggedIn=true with exit 1 or a signal becomes
  // inservible. A negative one holds with either exit code, but expired or rate-limit text on
  // standard error outranks it. Sizes in the details are bytes after trimming: " x " gives 1B, and
  // "vencida la sesión" gives 18B for 17 characters because ó takes two.
  const Caso casos[] = {
      {"claude", agotado, EstadoCli::timeout, "el CLI no contestó en 15003 ms y se cortó el proceso"},
      {"claude", error, EstadoCli::inservible,
       "no se pudo ejecutar (no se pudo lanzar /x: Permission denied); sesión no demostrada"},
      {"claude", salida(0, "  " + json_si + "\n"), EstadoCli::disponible, "auth status: loggedIn=true (claude.ai)"},
      {"claude", salida(1, json_si), EstadoCli::inservible,
       "auth status: loggedIn=true (claude.ai); DESCARTADO: la sonda salió con exit=1 (positivo contradictorio)"},
      {"claude", salida(std::nullopt, json_si), EstadoCli::inservible,
       "auth status: loggedIn=true (claude.ai); DESCARTADO: la sonda salió con exit=señal (positivo contradictorio)"},
      {"/opt/Claude", salida(0, R"({"loggedIn":true})"), EstadoCli::disponible, "auth status: loggedIn=true (método n/d)"},
      {"claude", salida(1, R"({"loggedIn":false})"), EstadoCli::deslogueado, "auth status: loggedIn=false"},
      {"claude", salida(1, R"({"loggedIn":false})", "Error: session expired"), EstadoCli::vencido,
       "la sesión del CLI está vencida: {\"loggedIn\":false} Error: session expired"},
      {"claude", salida(1, R"({"loggedIn":false})", "429 Too Many Requests"), EstadoCli::ocupado,
       "el CLI está ocupado o limitado: {\"loggedIn\":false} 429 Too Many Requests"},
      {"codex", salida(0, "Not logged in\n"), EstadoCli::deslogueado, "login status: sin sesión"},
      {"codex", salida(1, "Not logged in\n"), EstadoCli::deslogueado, "login status: sin sesión"},
      {"codex", salida(0, "Logged in using ChatGPT\n"), EstadoCli::disponible, "login status: Logged in using ChatGPT"},
      {"codex", salida(2, "Logged in using ChatGPT\n"), EstadoCli::inservible, "sin prueba de sesión (exit=2, stdout=23B)"},
      {"codex", salida(1, "", "Error: rate limit reached"), EstadoCli::ocupado,
       "el CLI está ocupado o limitado: Error: rate limit reached"},
      {"claude", salida(1, "Please run /login"), EstadoCli::deslogueado, "el CLI pidió iniciar sesión: Please run /login"},
      {"claude", salida(1, "Sesión vencida"), EstadoCli::vencido, "la sesión del CLI está vencida: Sesión vencida"},
      {"claude", salida(1, "vencida la sesión"), EstadoCli::inservible, "sin prueba de sesión (exit=1, stdout=18B)"},
      {"otra", salida(0, "  todo bien\n\tsí  "), EstadoCli::disponible, "respondió con exit=0 y salida: todo bien sí"},
      {"claude", salida(0, ""), EstadoCli::inservible, "sin prueba de sesión (exit=0, stdout=0B)"},
      {"claude", salida(std::nullopt, " x "), EstadoCli::inservible, "sin prueba de sesión (exit=señal, stdout=1B)"},
      {"claude", salida(0, "[1,2]"), EstadoCli::disponible, "respondió con exit=0 y salida: [1,2]"},
  };
  for (const auto& c : casos) {
    auto k = motor::clasificar_sondeo(c.programa, c.r);
    // States are compared by their text so that a failure prints a readable name.
    EXPECT_EQ(motor::texto(k.estado), motor::texto(c.estado)) << c.programa << " " << c.r.salida;
    EXPECT_EQ(k.detalle, c.detalle) << c.programa << " " << c.r.salida;
  }
}

TEST(Sondeo, Matcher) {
  struct Caso {
    std::string patron, texto;
    bool coincide;
  };
  // The pattern may match anywhere in the text, and only sets, groups, "|" and "?" are special. A
  // group commits to one alternative: in "a(bc|b)c" over "abc" it takes "bc", leaving nothing for
  // the final "c", so the match fails where a usual regex would retry with "b".
  const Caso casos[] = {
      {"log ?in", "Please LOGIN now", true},
      {"log ?in", "log in", true},
      {"log ?in", "logs in", false},
      {"sesi[oó]n (ha )?(expirad|vencid)", "La SESIÓN HA EXPIRADO", true},
      {"sesi[oó]n (ha )?(expirad|vencid)", "vencida la sesión", false},
      {"credentials? (have )?expired", "credential expired", true},
      {"a(b|bc)d", "abcd", true},  // the group takes its longest alternative
      {"a(bc|b)c", "abc", false},  // … and never gives it back
      {"(?:x|y)z", "yz", true},
      {"a.c", "abc", false},  // "." is only itself
      {"a.c", "a.c", true},
      {"a*", "aaa", false},
      {"a*", "a*", true},
      {"[ab", "x[ab", true},  // an unclosed set is the rest of the pattern, literally
      {"(ab", "(ab", true},
      {"x|", "anything", true},  // an empty alternative matches at once
      {"429", "HTTP 429", true},
      {"İ", "i̇", false},  // the pattern is used as written…
      {"i̇", "İ", true},   // …and the text is lower-cased in full
      {"[]", "a", false},
      {"ab?c", "ac", true},
      {"ab?c", "abbc", false},
  };
  for (const auto& c : casos) EXPECT_EQ(motor::patron_coincide(c.patron, c.texto), c.coincide) << c.patron << " / " << c.texto;

  // Only a "|" outside groups and sets separates alternatives, so "(b|c)" and "[d|e]" come back
  // whole and the result has four pieces, not six.
  const std::u32string p = U"a|(b|c)|[d|e]|f";
  EXPECT_EQ(motor::alternativas(p), (std::vector<std::u32string>{U"a", U"(b|c)", U"[d|e]", U"f"}));
}

TEST(Sondeo, Summaries) {
  // Runs of blanks, including tabs, line breaks and the no-break space, shrink to one space, and
  // both ends are trimmed.
  EXPECT_EQ(motor::resumir_salida("  uno\n\tdos \u00a0 tres  "), "uno dos tres");
  std::string largo;
  // Each round adds 6 characters but 8 bytes, 600 characters in total; the limit of 160 is counted
  // in characters, so no accented letter is split.
  for (int i = 0; i < 100; ++i) largo += "ñandú ";
  const std::string r = motor::resumir_salida(largo);
  EXPECT_EQ(motor::a_caracteres(r).size(), 160u);
  EXPECT_TRUE(r.starts_with("ñandú ñandú"));
  EXPECT_EQ(motor::resumir_salida(""), "");
}

TEST(Sondeo, CandidatePaths) {
  // PATH entries come first and in order. The trailing slash is dropped, so the second /usr/bin is
  // a duplicate, and the empty entry between the colons yields "/claude". The seven known folders
  // follow, but /usr/bin is already listed, which leaves 3 + 6 = 9 paths.
  auto c = motor::candidatos_cli("claude", "/home/ana", "/usr/bin/:/opt/x::/usr/bin");
  EXPECT_EQ(c, (std::vector<std::string>{"/usr/bin/claude", "/opt/x/claude", "/claude", "/home/ana/.npm-global/bin/claude",
                                         "/home/ana/.local/bin/claude", "/home/ana/bin/claude",
                                         "/home/ana/.codex/bin/claude", "/opt/homebrew/bin/claude",
                                         "/usr/local/bin/claude"}));
  // An empty home turns its four folders into paths from the root, and an empty PATH still counts
  // as one empty entry: 1 + 7 = 8 candidates.
  auto sin_home = motor::candidatos_cli("codex", "", "");
  EXPECT_EQ(sin_home, (std::vector<std::string>{"/codex", "/.npm-global/bin/codex", "/.local/bin/codex", "/bin/codex",
                                                "/.codex/bin/codex", "/opt/homebrew/bin/codex",
                                                "/usr/local/bin/codex", "/usr/bin/codex"}));

  cli_falso::EntornoPrivado e;
  fs::create_directories(e.home() / ".local/bin/claude");  // a folder does not count
  fs::create_directories(e.home() / "bin");
  escribir_todo(e.home() / "bin/claude", "#!/bin/sh\n");
  // The folder under .local/bin comes earlier in the candidate order, so finding bin/claude proves
  // the search passed over it and went on.
  EXPECT_EQ(motor::buscar_ejecutable("claude", e.home().string(), "/no/hay"), (e.home() / "bin/claude").string());
  // The arguments depend on the program name, whatever its case or folder: names with codex use
  // "login status", and an unknown tool falls back to "auth status".
  EXPECT_EQ(motor::comando_sondeo("Claude"), (std::vector<std::string>{"auth", "status"}));
  EXPECT_EQ(motor::comando_sondeo("/x/codex-cli"), (std::vector<std::string>{"login", "status"}));
  EXPECT_EQ(motor::comando_sondeo("gemini"), (std::vector<std::string>{"auth", "status"}));
}

TEST(Sondeo, ProbeRunAndVersion) {
  cli_falso::EntornoPrivado e;
  cli_falso::Falso f("claude");
  // Each version line is 500 characters with a carriage return; the first 80 stay.
  f.controlar(
      "REGISTRO=" + f.registro() +
      "\nif [ \"$1\" = --version ]; then SALIDA=\"$(i=0; while [ $i -lt 50 ]; do printf 0123456789; i=$((i+1)); done)\\r\\n"
      "segunda\"; else SALIDA='{\"loggedIn\":true,\"authMethod\":\"api\"}'; fi");
  // One call covers the search, the session check and the version, with the fake telling the last
  // two apart by their first argument.
  auto s = motor::correr_sondeo("claude", e.home().string(), f.carpeta().string(), 5000);
  EXPECT_EQ(motor::texto(s.estado), "disponible");
  EXPECT_EQ(s.detalle, "auth status: loggedIn=true (api)");
  EXPECT_EQ(s.ruta, f.ruta());
  std::string ochenta;
  for (int i = 0; i < 8; ++i) ochenta += "0123456789";
  EXPECT_EQ(s.version, ochenta);
  // argv holds the fake's latest call, which is why a single entry is enough to show the order.
  EXPECT_EQ(f.argv(), (std::vector<std::string>{"--version"})) << "the version is read last";

  // An empty standard output gives the version from standard error.
  f.controlar("if [ \"$1\" = --version ]; then ERRORES='  codex 0.9 \\n'; else SALIDA='Logged in'; fi");
  EXPECT_EQ(motor::leer_version(f.ruta(), 5000), "codex 0.9");

  // A tool that is not found is a normal result with an empty path, not an error.
  auto ausente = motor::correr_sondeo("claude", e.home().string(), "/no/hay", 5000);
  EXPECT_EQ(motor::texto(ausente.estado), "ausente");
  EXPECT_EQ(ausente.detalle, "no está en el PATH ni en los 7 directorios de instalación conocidos");
  EXPECT_EQ(ausente.ruta, "");
}

TEST(Sondeo, StoredRowFreshnessAndChange) {
  auto bd = base_prueba::abrir();
  cli_falso::EntornoPrivado e;
  cli_falso::Falso f("claude", R"(SALIDA='{"loggedIn":true}')");
  const std::string dir = f.carpeta().string();
  // The first probe finds no row, so it runs at once and stores what it measured.
  auto primero = motor::sondear_cli(*bd, "claude", "claude", e.home().string(), dir, kAhora);
  ASSERT_TRUE(primero) << primero.error();
  EXPECT_TRUE(primero->sondeado && primero->cambio) << "no row yet: a change even when available";
  EXPECT_EQ(primero->estado, EstadoCli::disponible);
  auto fila = motor::leer_estado_cli(*bd, "claude");
  ASSERT_TRUE(fila && *fila);
  EXPECT_EQ((*fila)->medido_at, kAhora);
  EXPECT_EQ((*fila)->ruta, f.ruta());
  EXPECT_EQ((*fila)->detalle, "auth status: loggedIn=true (método n/d)");
  EXPECT_EQ((*fila)->fallos, 0);

  // The tool is gone now; only a probe that runs can see it.
  fs::remove(f.ruta());
  // One second before the limit the stored row still counts as fresh, so the answer is the old
  // "disponible" although the executable has been deleted.
  auto a_los_299 = motor::sondear_cli(*bd, "claude", "claude", e.home().string(), dir, "2026-12-15T21:04:59.000Z");
  ASSERT_TRUE(a_los_299);
  EXPECT_FALSE(a_los_299->sondeado || a_los_299->cambio);
  EXPECT_EQ(a_los_299->estado, EstadoCli::disponible);
  EXPECT_EQ((*motor::leer_estado_cli(*bd, "claude"))->medido_at, kAhora) << "a skip writes nothing";

  // At exactly 21:05:00 the row is stale and the probe runs. Going from disponible to ausente is
  // reported as a change, and the stored path is cleared.
  auto a_los_300 = motor::sondear_cli(*bd, "claude", "claude", e.home().string(), dir, "2026-12-15T21:05:00.000Z");
  ASSERT_TRUE(a_los_300);
  EXPECT_TRUE(a_los_300->sondeado && a_los_300->cambio);
  EXPECT_EQ(a_los_300->estado, EstadoCli::ausente);
  auto luego = *motor::leer_estado_cli(*bd, "claude");
  EXPECT_EQ(luego->medido_at, "2026-12-15T21:05:00.000Z");
  EXPECT_EQ(luego->ruta, "");

  // A stored text outside the six names reads as "inservible".
  ASSERT_TRUE(bd->ejecutar("DROP TABLE lunvare_motor_cli"));
  // With the table gone the row cannot be read, and the failure comes back as an error instead of
  // being taken for a missing row.
  auto sin_tabla = motor::sondear_cli(*bd, "claude", "claude", "", "", kAhora);
  ASSERT_FALSE(sin_tabla);
  EXPECT_TRUE(sin_tabla.error().starts_with("motor: ")) << sin_tabla.error();
  EXPECT_EQ(motor::estado_de_texto("inservible"), EstadoCli::inservible);
  // An unknown text falls back to inservible, so an odd stored value is never read as available.
  EXPECT_EQ(motor::estado_de_texto("roto"), EstadoCli::inservible);
  EXPECT_EQ(motor::estado_de_texto("timeout"), EstadoCli::timeout);
}

TEST(Sondeo, BreakerOpensAfterThreeFailuresAndCloses) {
  auto bd = base_prueba::abrir();
  // Computes the next breaker values from a previous row and returns them as a new row without
  // storing it, so one row can be the start of several different continuations.
  auto paso = [&](const std::optional<motor::FilaMotorCli>& antes, EstadoCli nuevo) {
    auto d = motor::siguiente_disyuntor(*bd, antes, nuevo, kAhora);
    EXPECT_TRUE(d) << d.error();
    motor::FilaMotorCli f;
    f.cli = "claude";
    f.estado = nuevo;
    f.medido_at = kAhora;
    f.fallos = d->fallos;
    f.abierto_hasta = d->abierto_hasta;
    return f;
  };
  auto uno = paso(std::nullopt, EstadoCli::timeout);
  EXPECT_EQ(uno.fallos, 1);
  EXPECT_EQ(uno.abierto_hasta, "");
  // Two failures in a row only raise the count; the breaker stays closed until the third.
  auto dos = paso(uno, EstadoCli::timeout);
  EXPECT_EQ(dos.fallos, 2);
  EXPECT_EQ(dos.abierto_hasta, "");
  auto deslogueado = paso(dos, EstadoCli::deslogueado);
  EXPECT_EQ(deslogueado.fallos, 2) << "a logged-out result keeps the count";
  // Continues from dos, not from the logged-out row, so this is the third timeout in a row. It
  // opens the breaker until 21:02:00.
  auto tres = paso(dos, EstadoCli::timeout);
  EXPECT_EQ(tres.fallos, 3);
  EXPECT_EQ(tres.abierto_hasta, "2026-12-15T21:02:00.000Z");
  EXPECT_FALSE(motor::permite_generar(tres, kAhora));
  // A busy tool counts as a failure too, and the count goes on rising while the breaker is open.
  auto cuatro = paso(tres, EstadoCli::ocupado);
  EXPECT_EQ(cuatro.fallos, 4);
  // One available result clears both the count and the opening time.
  auto cerrado = paso(tres, EstadoCli::disponible);
  EXPECT_EQ(cerrado.fallos, 0);
  EXPECT_EQ(cerrado.abierto_hasta, "");
  EXPECT_TRUE(motor::permite_generar(cerrado, kAhora));
  EXPECT_EQ(paso(std::nullopt, EstadoCli::ausente).fallos, 0);

  // An open breaker skips the probe even when the measurement is old.
  tres.medido_at = "2026-12-15T20:00:00.000Z";
  ASSERT_TRUE(motor::guardar_estado_cli(*bd, tres));
  // One millisecond before the breaker ends, the stored timeout is returned. Had the probe run
  // with this folder, the state would have been ausente, as it is in the next call.
  auto dentro = motor::sondear_cli(*bd, "claude", "claude", "", "/no/hay", "2026-12-15T21:01:59.999Z");
  ASSERT_TRUE(dentro);
  EXPECT_FALSE(dentro->sondeado);
  EXPECT_EQ(dentro->estado, EstadoCli::timeout);
  // The end time itself is already outside the breaker: at exactly 21:02:00 the probe runs again.
  auto fuera = motor::sondear_cli(*bd, "claude", "claude", "", "/no/hay", "2026-12-15T21:02:00.000Z");
  ASSERT_TRUE(fuera);
  EXPECT_TRUE(fuera->sondeado);
  EXPECT_EQ(fuera->estado, EstadoCli::ausente);
  auto fila = *motor::leer_estado_cli(*bd, "claude");
  EXPECT_EQ(fila->fallos, 3) << "an absent tool neither counts nor resets";
  EXPECT_EQ(fila->abierto_hasta, "2026-12-15T21:02:00.000Z");

  // Copied from an available row with no failures, so the opening time, one millisecond ahead of
  // kAhora, is the sole reason to refuse.
  motor::FilaMotorCli abierta = cerrado;
  abierta.abierto_hasta = "2026-12-15T21:00:00.001Z";
  EXPECT_FALSE(motor::permite_generar(abierta, kAhora));
  // Without a stored row generation is refused: an engine that was never measured is not assumed
  // to work.
  EXPECT_FALSE(motor::permite_generar(std::nullopt, kAhora));
}

}  // namespace
