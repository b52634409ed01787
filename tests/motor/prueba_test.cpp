// The agent test of the test chat on the encrypted schema with fake CLIs and the
// shipped validar.mjs: the refusals, the run's outcome, the hand-over marker, the
// history in the prompt, the reply's keys, and a database left exactly as it was.
#include "motor/prueba.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "herramientas/banco_turnos.h"
#include "herramientas/cli_falso.h"
#include "motor/prompt.h"

namespace {

using banco_turnos::Banco;
using tl_db::Json;

// Runs the agent test end to end against a prepared database and a fake command-line tool.
// Building an Escena points PATH at the fake's folder alone and, unless the given state is empty,
// stores an engine row; responder then scripts the fake, and probar sends the message with its
// history. The cases compare the returned text or error with what the fake recorded and with what
// the tables hold afterwards. Each scene swaps PATH for the whole process, so one has to end
// before the next starts.
struct Escena {
  Banco b;
  cli_falso::EntornoPrivado entorno_privado;
  cli_falso::Falso falso;
  // Read while the members are initialised, before the constructor body replaces PATH; saving it
  // any later would keep the fake's folder instead of the real value.
  std::string viejo_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  explicit Escena(const std::string& cli = "claude", const std::string& estado = "disponible",
                  const std::string& abierto_hasta = "")
      : falso(cli) {
    ::setenv("PATH", falso.carpeta().c_str(), 1);
    if (cli != "claude") b.ok("UPDATE lunvare_agentes SET cli = ?", {cli});
    // An empty state leaves the table without a row, which is how a test reaches the path where
    // the tool is probed first.
    if (!estado.empty())
      b.ok("INSERT INTO lunvare_motor_cli (cli, estado, medido_at, abierto_hasta) VALUES (?, ?, ?, ?)",
           {cli, estado, banco_turnos::kAhora, abierto_hasta});
  }
  ~Escena() { ::setenv("PATH", viejo_path.c_str(), 1); }
  void responder(const std::string& control) { falso.controlar("REGISTRO='" + falso.registro() + "'\n" + control); }
  plataforma::Resultado<prueba::ResultadoPrueba> probar(const std::string& mensaje,
                                                        const std::vector<prueba::TurnoPrueba>& historial = {}) {
    return prueba::probar_agente(b.bd(), b.agente, mensaje, historial);
  }
  // Every table's row count.
  Json conteos() const {
    Json r = Json::object();
    // Names come from the schema itself, so a table added later is counted with no change here.
    // Counts reveal added or removed rows, not a row edited in place.
    for (const Json& t : b.filas("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      const std::string nombre = t["name"];
      r[nombre] = b.filas("SELECT count(*) AS n FROM \"" + nombre + "\"")[0]["n"];
    }
    return r;
  }
};

TEST(ProbarAgente, LoQueSeRechazaAntesDeCorrer) {
  for (const char* mensaje : {"", "  \n\t "}) {
    Escena e;
    auto r = e.probar(mensaje);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no hay nada que probar: el mensaje está vacío");
  }
  struct Caso {
    // Two separate reasons to refuse: codex has an expired session with no breaker set, while
    // claude is available but its breaker stays open until 2999.
    std::string cli, estado, abierto;
  } casos[] = {{"codex", "vencido", ""}, {"claude", "disponible", "2999-01-01T00:00:00.000Z"}};
  for (const Caso& c : casos) {
    Escena e(c.cli, c.estado, c.abierto);
    e.responder("SALIDA=hola");
    auto r = e.probar("hola");
    ASSERT_FALSE(r) << c.cli;
    EXPECT_EQ(r.error(), "el motor no puede contestar todavía: revisá el estado de " + c.cli + " en Administración");
    // The fake records its input in this file, so its absence shows the refusal came before the
    // launch.
    EXPECT_FALSE(std::filesystem::exists(e.falso.registro() + ".entrada")) << "the tool ran";
  }
  // A breaker time already in the past does not block, even though the column is still filled in.
  Escena pasado("claude", "disponible", "2020-01-01T00:00:00.000Z");
  pasado.responder("SALIDA=hola");
  EXPECT_TRUE(pasado.probar("hola"));
}

TEST(ProbarAgente, SinFilaDelMotorSondeaUnaVezSinGuardarNada) {
  {
    Escena e("claude", "");
    // The same fake serves both calls: a first argument of "auth" gets the session answer, and the
    // other call gets the agent's reply.
    e.responder(R"(if [ "$1" = auth ]; then SALIDA='{"loggedIn":true}'; else SALIDA='Hola, soy Ana.'; fi)");
    auto r = e.probar("hola");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->texto, "Hola, soy Ana.");
    EXPECT_TRUE(e.b.filas("SELECT cli FROM lunvare_motor_cli").empty());
  }
  {
    Escena e("claude", "");
    // Here the probe itself finds no session, and the error is the one a stored unusable row
    // gives.
    e.responder(R"(if [ "$1" = auth ]; then SALIDA='{"loggedIn":false}'; else SALIDA='Hola.'; fi)");
    auto r = e.probar("hola");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "el motor no puede contestar todavía: revisá el estado de claude en Administración");
  }
}

TEST(ProbarAgente, LaSalidaDelCliDaSusTextos) {
  struct Caso {
    // The exit status appears in the error as Some(n), or as None when a signal ended the tool and
    // there is no code to show. Blank output is an error even with a successful exit.
    std::string control, error;
  } casos[] = {{"CODIGO=2", "claude salió con Some(2)"},
               {"kill -9 $$", "claude salió con None"},
               {"SALIDA='   '", "el proveedor no devolvió texto"},
               // One run only, even when the tool says the prompt was too long.
               {"ERRORES='prompt is too long'; CODIGO=1", "claude salió con Some(1)"}};
  for (const Caso& c : casos) {
    Escena e;
    e.responder(c.control);
    auto r = e.probar("hola");
    ASSERT_FALSE(r) << c.control;
    EXPECT_EQ(r.error(), c.error) << c.control;
  }
}

TEST(ProbarAgente, UnaRespuestaConElMarcadorDerivaYLoConserva) {
  Escena e;
  e.responder("SALIDA='  [PASAR_A_HUMANO] quiere un descuento'");
  auto r = e.probar("¿me hacés precio?");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->deriva);
  EXPECT_NE(r->texto.find("[PASAR_A_HUMANO]"), std::string::npos) << r->texto;
  // The marker only sets the flag in the result; no hand-over row is stored for a test.
  EXPECT_EQ(e.b.filas("SELECT id FROM lunvare_handoff").size(), 0u);
}

TEST(ProbarAgente, LaRespuestaYSuPromptConElHistorial) {
  Escena e;
  e.responder("SALIDA='Abrimos a las nueve.'");
  std::vector<prueba::TurnoPrueba> historial;
  // Ten turns with alternating sides, two more than the prompt keeps: 10 - 8 = 2 are dropped, so
  // turn 3 is the oldest one left.
  for (int i = 1; i <= 10; ++i) historial.push_back({i % 2 == 0, "turno numero " + std::to_string(i)});
  auto r = e.probar("¿a qué hora abren?", historial);
  ASSERT_TRUE(r) << r.error();
  // An ordered object keeps the keys as they were inserted, so the comparison below fixes their
  // order as well as their names.
  const nlohmann::ordered_json j = prueba::a_json(*r);
  std::vector<std::string> claves;
  for (const auto& [k, v] : j.items()) claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"texto", "prompt_chars", "peldano", "documentos", "rankeado",
                                              "recortes", "deriva"}));
  EXPECT_EQ(j["texto"], "Abrimos a las nueve.");
  EXPECT_EQ(j["peldano"], "completo");
  EXPECT_EQ(j["documentos"], 0);
  EXPECT_EQ(j["rankeado"], false);
  EXPECT_EQ(j["deriva"], false);
  EXPECT_EQ(j["recortes"], nlohmann::ordered_json::array());
  const std::string prompt = e.falso.entrada();
  // The reported length is checked against the text the fake really received, not against a prompt
  // rebuilt by the test.
  EXPECT_EQ(j["prompt_chars"].get<std::uint64_t>(), motor::contar_caracteres(prompt));
  // The 8 newest turns only, and the message itself.
  EXPECT_EQ(prompt.find("turno numero 2\n"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("turno numero 3"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("turno numero 10"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("¿a qué hora abren?"), std::string::npos) << prompt;
}

TEST(ProbarAgente, DosPruebasSeguidasNoCambianNingunaTabla) {
  Escena e;
  e.responder("SALIDA='Hola, ¿en qué te ayudo?'");
  // Taken after the scene is built, so the engine row it stores is already part of the baseline.
  const Json antes = e.conteos();
  for (int i = 0; i < 2; ++i) {
    auto r = e.probar("hola", {{false, "buenas"}, {true, "¡Hola!"}});
    ASSERT_TRUE(r) << r.error();
  }
  EXPECT_EQ(e.conteos(), antes);
  EXPECT_EQ(e.b.bitacora().find("presupuesto_recorte"), std::string::npos);
}

}  // namespace
