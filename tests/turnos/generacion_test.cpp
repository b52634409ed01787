// One turn's generation on the encrypted schema with a fake claude: the engine gate,
// the cancel flag, the run's outcome texts, the retries after a context overflow, the
// filter, the validators' three outcomes, the hand-over marker and the settle.
#include "turnos/generacion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "herramientas/cli_falso.h"
#include "herramientas/banco_turnos.h"
#include "motor/sondeo.h"
#include "plataforma/bytes.h"
#include "documentos/rag_consulta.h"
#include "turnos/asentar.h"

namespace {

using banco_turnos::Banco;
using banco_turnos::id_de;
using banco_turnos::jid_de;
using tl_db::Json;
using validadores::ResultadoValidador;

// A turn of one conversation with two customer messages, the agent on claude, and a
// fake claude on the settings' PATH.
struct Escena {
  Banco b;
  cli_falso::EntornoPrivado entorno_privado;
  cli_falso::Falso falso{"claude"};
  std::string cv = id_de("cv_", 1);
  std::string jid = jid_de(1);
  // Members are initialised in declaration order, so `b`, `cv` and `jid` must stay above this one,
  // which copies their values into the queued turn.
  cola::TurnoEnCola turno{b.agente, cv, jid};
  // The turn receives this same shared flag, so a test that raises it through `cancelar` is seen
  // by the generation.
  cola::Bandera cancelar = std::make_shared<plataforma::Bandera>();
  std::vector<orden::EventoRafaga> rafaga;

  // With the defaults the engine row lets generation through. An empty `estado` leaves out the row
  // for claude altogether, and `abierto_hasta` is the time until which the breaker stays open,
  // with "" for a closed one.
  explicit Escena(const std::string& estado = "disponible", const std::string& abierto_hasta = "") {
    b.conversacion(cv, jid);
    // Each event and its inbox row share one id, which ties the burst held in memory to what the
    // database stores. The two rows get the timestamps 1765832401 and 1765832402, so their order
    // is fixed.
    for (int i = 1; i <= 2; ++i) {
      orden::EventoRafaga e;
      e.id = id_de("in_", static_cast<std::uint64_t>(i));
      e.texto = "mensaje " + std::to_string(i);
      e.posicion = static_cast<std::size_t>(i);
      b.fila({.id = e.id, .jid = jid, .estado = "done", .provider_timestamp = 1765832400 + i}, cv);
      rafaga.push_back(e);
    }
    if (!estado.empty())
      b.ok("INSERT INTO lunvare_motor_cli (cli, estado, medido_at, abierto_hasta) VALUES ('claude', ?, ?, ?)",
           {estado, banco_turnos::kAhora, abierto_hasta});
  }
  // The fake answers `control` (shell text run before it acts) and counts its runs.
  void responder(const std::string& control) {
    // The count is written before `control` runs, so a run that then kills itself, fails or sleeps
    // past its limit still leaves its line.
    falso.controlar("echo x >> '" + corridas_ruta() + "'\nREGISTRO='" + falso.registro() + "'\n" + control);
  }
  std::string corridas_ruta() const { return (falso.carpeta() / "corridas").string(); }
  // One line per run. If the tool never ran there is no file, the stream fails to open and the
  // loop ends at once with 0, which is what the "nothing ran" tests rely on.
  std::size_t corridas() const {
    std::ifstream f(corridas_ruta());
    std::size_t n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    return n;
  }
  // The path holds only the fake's folder, so a claude installed on the machine cannot be picked
  // up, and the home is the private one. The 20 s limit leaves the fake ample time; the timeout
  // case lowers it on its own copy.
  motor::EntornoMotor motor() const {
    motor::EntornoMotor m = motor::entorno_motor("claude");
    m.home = entorno_privado.home().string();
    m.path = falso.carpeta().string();
    m.limite_ms = 20000;
    return m;
  }
  // Runs the whole turn in the calling thread and returns the turn's key or the error text. Tests
  // replace only the step they study: by default the validator approves everything and there is no
  // query vector.
  plataforma::Resultado<std::string> generar(const cola::Validador& validar = aprobar,
                                             const cola::VectorConsulta& consultar = sin_vector) {
    return cola::procesar_turno(b.bd(), motor(), turno, cancelar, rafaga, validar, consultar);
  }
  // The table name is pasted into the SQL, since a name cannot be a bound parameter, so pass only
  // literals.
  std::int64_t contar(const std::string& tabla) const {
    return b.filas("SELECT count(*) AS n FROM " + tabla)[0]["n"].get<std::int64_t>();
  }

  static std::optional<std::vector<float>> sin_vector(const std::vector<orden::EventoRafaga>&) { return std::nullopt; }
  // Returns the text unchanged with an empty list of cuts.
  static plataforma::Resultado<ResultadoValidador> aprobar(std::string_view texto,
                                                           const validadores::ContextoValidador&) {
    return ResultadoValidador{std::string(texto), {}};
  }
};

TEST(Generacion, LaClaveDelTurnoEsElResumenDeLaConversacionYSusFilas) {
  // The key is "t_" plus the first 24 hex digits of the SHA-256 of the conversation id and the row
  // ids joined with "|", hence 2 + 24 = 26 characters. The expected values are rebuilt here by
  // hand, so a change of separator or length shows up.
  const std::string cv = id_de("cv_", 7), a = id_de("in_", 1), b = id_de("in_", 2);
  const std::string uno = plataforma::sha256_hex(plataforma::como_bytes(cv + "|" + a));
  EXPECT_EQ(cola::huella_turno(cv, {a}), "t_" + uno.substr(0, 24));
  const std::string dos = plataforma::sha256_hex(plataforma::como_bytes(cv + "|" + a + "|" + b));
  EXPECT_EQ(cola::huella_turno(cv, {a, b}), "t_" + dos.substr(0, 24));
  EXPECT_EQ(cola::huella_turno(cv, {a, b}).size(), 26u);
  // The ids are hashed in the order given, so callers must keep the burst's order to get the same
  // key again.
  EXPECT_NE(cola::huella_turno(cv, {a, b}), cola::huella_turno(cv, {b, a}));
}

TEST(Generacion, LaPuertaDelMotorMiraLaFilaGuardadaYElDisyuntor) {
  const std::string ahora = "2026-12-15T21:00:00.000Z";
  auto fila = [](std::string estado, std::string abierto) {
    motor::FilaMotorCli f;
    f.cli = "claude";
    f.estado = motor::estado_de_texto(estado);
    f.abierto_hasta = std::move(abierto);
    return std::optional<motor::FilaMotorCli>(f);
  };
  // The breaker's end is exclusive: at 21:00:00.000 a row open until that very instant passes,
  // while one open until 21:00:00.001 is refused. A missing row and any state here other than
  // "disponible" are refused even with no breaker time set.
  struct Caso {
    std::optional<motor::FilaMotorCli> fila;
    bool pasa;
  } casos[] = {
      {std::nullopt, false},
      {fila("disponible", ""), true},
      {fila("disponible", ahora), true},
      {fila("disponible", "2026-12-15T21:00:00.001Z"), false},
      {fila("disponible", "2026-12-15T20:59:59.999Z"), true},
      {fila("vencido", ""), false},
      {fila("timeout", ""), false},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(motor::permite_generar(c.fila, ahora), c.pasa)
        << (c.fila ? motor::texto(c.fila->estado) : "sin fila") << " " << (c.fila ? c.fila->abierto_hasta : "");
}

TEST(Generacion, SinFilaDelMotorODisyuntorAbiertoNoCorreNada) {
  // No row, a state that is not available and an open breaker all give the same error text, and
  // the tool is not started. The turn takes no time from the test, so the breaker dates lie far in
  // the future here and far in the past below.
  for (const auto& [estado, abierto] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"vencido", ""}, {"disponible", "2999-01-01T00:00:00.000Z"}}) {
    Escena e(estado, abierto);
    e.responder("SALIDA=hola");
    auto r = e.generar();
    ASSERT_FALSE(r) << estado;
    EXPECT_EQ(r.error(), "el motor no puede contestar todavía") << estado;
    EXPECT_EQ(e.corridas(), 0u) << estado;
  }
  // A breaker whose time has passed no longer blocks, although its date is still stored in the
  // row.
  Escena pasado("disponible", "2020-01-01T00:00:00.000Z");
  pasado.responder("SALIDA=hola");
  EXPECT_TRUE(pasado.generar());
  EXPECT_EQ(pasado.corridas(), 1u);
}

TEST(Generacion, UnaBanderaDeCancelacionYaAlzadaParaAntesDeLeerNada) {
  Escena e;
  e.responder("SALIDA=hola");
  // The flag goes up before the call and the agent is then made inactive. Were the flag checked
  // only after the agent is read, a different error would come back, so the cancellation text
  // proves the order.
  e.cancelar->levantar();
  e.b.ok("UPDATE lunvare_agentes SET is_active = 0");  // the persona would fail
  auto r = e.generar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "generación cancelada: la conversación dejó de ser automática");
  EXPECT_EQ(e.corridas(), 0u);
}

TEST(Generacion, LosDesenlacesDeLaCorridaDanSusTextos) {
  // Only the last case sets its own limit: the fake sleeps 8 s against 2000 ms. A run ended by a
  // signal has no exit code, which the text shows as None, and output made only of white space
  // counts as no text.
  struct Caso {
    std::string control, texto;
    std::int64_t limite_ms = 20000;
  } casos[] = {
      {"CODIGO=2", "claude salió con Some(2)"},
      {"kill -9 $$", "claude salió con None"},
      {"SALIDA='  \\n\\t '", "el proveedor no devolvió texto"},
      // The filter deletes a UUID: nothing is left to send.
      {"SALIDA='123e4567-e89b-12d3-a456-426614174000'", "el proveedor no devolvió texto"},
      // An overflow on a run that also timed out is not retried.
      {"ERRORES='prompt is too long'; DORMIR=8", "claude no contestó en 2000 ms", 2000},
  };
  for (const Caso& c : casos) {
    Escena e;
    e.responder(c.control);
    // The engine settings are built here instead of through `generar` because the limit changes
    // from case to case.
    motor::EntornoMotor m = e.motor();
    m.limite_ms = c.limite_ms;
    auto r = cola::procesar_turno(e.b.bd(), m, e.turno, e.cancelar, e.rafaga, Escena::aprobar);
    ASSERT_FALSE(r) << c.control;
    EXPECT_EQ(r.error(), c.texto) << c.control;
    // Exactly one run each: none of these outcomes is tried again.
    EXPECT_EQ(e.corridas(), 1u) << c.control;
    EXPECT_EQ(e.contar("lunvare_outbox"), 0) << c.control;
  }
}

TEST(Generacion, UnDesbordeDeContextoBajaUnPeldanoPorCorridaHastaElMinimo) {
  Escena e;
  e.responder("ERRORES='Error: prompt is too long'; CODIGO=1");
  auto r = e.generar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "claude salió con Some(1)");
  // One run with the full prompt and one for each of the three smaller budgets make four. When the
  // smallest overflows too, the turn ends with the ordinary exit text, not a special one.
  EXPECT_EQ(e.corridas(), 4u);
  const std::string log = e.b.bitacora();
  // Each search starts after the previous hit, so the rungs must appear in the log in this order
  // and not merely be present.
  std::size_t desde = 0;
  for (const char* peldano : {"apretado", "sin_documentos", "minimo"}) {
    const std::size_t en = log.find("evento=\"presupuesto_recorte\" peldano=\"" + std::string(peldano) + "\"", desde);
    ASSERT_NE(en, std::string::npos) << peldano << "\n" << log;
    desde = en + 1;
  }
  // The log names the rung being stepped down to, so the first, uncut run leaves no line of this
  // kind.
  EXPECT_EQ(log.find("peldano=\"completo\""), std::string::npos) << log;
}

TEST(Generacion, LaMismaRafagaDosVecesDejaUnaSolaRespuesta) {
  Escena e;
  e.responder("SALIDA='Hola, ¿en qué te ayudo?'");
  auto primera = e.generar();
  ASSERT_TRUE(primera) << primera.error();
  EXPECT_EQ(*primera, cola::huella_turno(e.cv, orden::ids_de(e.rafaga)));
  // The same conversation and ids give the same key, so the second call succeeds with that key and
  // adds neither an outbox row nor an outbound message. The test does not fix whether the tool
  // runs again.
  auto segunda = e.generar();
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_EQ(*segunda, *primera);
  EXPECT_EQ(e.contar("lunvare_outbox"), 1);
  const Json m = e.b.filas("SELECT content, created_at FROM lunvare_mensajes WHERE direction = 'outbound'");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["content"], "Hola, ¿en qué te ayudo?");
  // The prompt reached the tool on its standard input, with the customer's messages.
  EXPECT_NE(e.falso.entrada().find("mensaje 2"), std::string::npos);
}

// The burst's query vector ranks the agent's chunks for the prompt; without one they
// come in document order. The validators get the burst's query text.
TEST(Generacion, ElVectorDeLaRafagaOrdenaLosFragmentosDelPrompt) {
  Escena e;
  e.b.ok("INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
         "embedding_chunks, created_at, updated_at) VALUES ('doc1', ?1, 'precios.txt', 'x', 'text/plain', 1, 'indexed', 3, "
         "?2, ?2)",
         {e.b.agente, banco_turnos::kAhora});
  // Only the first component of each vector is set, and the query is 1 there, so the dot products
  // are 0.2, 0.1 and 0.9 and the expected order is chunks 2, 0, 1. The vectors are deliberately
  // left unnormalised: cosine similarity would tie all three at 1.
  const float puntos[] = {0.2f, 0.1f, 0.9f};
  for (int i = 0; i < 3; ++i) {
    e.b.ok("INSERT INTO lunvare_documento_chunks (id, documento_id, chunk_index, chunk_text, created_at) "
           "VALUES (?1, 'doc1', ?2, ?3, ?4)",
           {100 + i, i, "Texto del trozo " + std::to_string(i), banco_turnos::kAhora});
    std::vector<float> v(1024, 0.0f);
    v[0] = puntos[i];
    e.b.ok("INSERT INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at) "
           "VALUES (?1, 'bge-m3-int8-1024', 1024, ?2, ?3)",
           {100 + i, rag::vector_a_blob(v), banco_turnos::kAhora});
  }
  // Records the texts of each call, so the comparison below also proves that the query vector is
  // asked for just once per turn, with the whole burst.
  std::vector<std::vector<std::string>> rafagas;
  const cola::VectorConsulta consultar = [&](const std::vector<orden::EventoRafaga>& r) {
    std::vector<std::string> textos;
    for (const auto& m : r) textos.push_back(m.texto.value_or("-"));
    rafagas.push_back(textos);
    std::vector<float> q(1024, 0.0f);
    q[0] = 1.0f;
    return std::optional<std::vector<float>>(q);
  };
  std::string mensaje_usuario;
  const cola::Validador validar = [&](std::string_view texto, const validadores::ContextoValidador& ctx) {
    mensaje_usuario = ctx.mensaje_usuario;
    return Escena::aprobar(texto, ctx);
  };
  e.responder("SALIDA='Sale 10 pesos.'");
  ASSERT_TRUE(e.generar(validar, consultar));
  EXPECT_EQ(rafagas, (std::vector<std::vector<std::string>>{{"mensaje 1", "mensaje 2"}}));
  EXPECT_EQ(mensaje_usuario, "mensaje 1\nmensaje 2");
  const std::string prompt = e.falso.entrada();
  // Headings count from 1 while `chunk_index` counts from 0, so chunk 2 is "parte 3". Searching
  // heading and text together also checks that each chunk keeps its own number after the
  // reordering.
  const auto tercero = prompt.find("### precios.txt (parte 3)\nTexto del trozo 2");
  const auto primero = prompt.find("### precios.txt (parte 1)\nTexto del trozo 0");
  const auto segundo = prompt.find("### precios.txt (parte 2)\nTexto del trozo 1");
  ASSERT_NE(tercero, std::string::npos) << prompt;
  EXPECT_LT(tercero, primero);
  EXPECT_LT(primero, segundo);

  // Without a vector: the chunks in document order.
  Escena sin;
  sin.b.ok("INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
           "embedding_chunks, created_at, updated_at) VALUES ('doc1', ?1, 'precios.txt', 'x', 'text/plain', 1, 'indexed', 2, "
           "?2, ?2)",
           {sin.b.agente, banco_turnos::kAhora});
  for (int i = 0; i < 2; ++i)
    sin.b.ok("INSERT INTO lunvare_documento_chunks (documento_id, chunk_index, chunk_text, created_at) "
             "VALUES ('doc1', ?1, ?2, ?3)",
             {i, "Texto del trozo " + std::to_string(i), banco_turnos::kAhora});
  sin.responder("SALIDA='Sale 10 pesos.'");
  ASSERT_TRUE(sin.generar());
  const std::string otro = sin.falso.entrada();
  ASSERT_NE(otro.find("(parte 1)"), std::string::npos) << otro;
  EXPECT_LT(otro.find("(parte 1)"), otro.find("(parte 2)"));
}

TEST(Generacion, LosValidadoresRecortanFallanODejanVacio) {
  {
    Escena e;
    e.responder("SALIDA='Hola Marta, te escribo por otro canal.'");
    // The validator ignores the tool's reply and returns its own text with one cut, so finding
    // "Hola." stored shows that the validated text is what gets settled.
    auto recorta = [](std::string_view, const validadores::ContextoValidador& ctx) {
      EXPECT_EQ(ctx.mensaje_usuario, "mensaje 1\nmensaje 2");
      EXPECT_EQ(ctx.agente_nombre, "Ana");
      return plataforma::Resultado<ResultadoValidador>(
          ResultadoValidador{"Hola.", {{"canal_propio", "otro canal", "te escribo por otro canal."}}});
    };
    ASSERT_TRUE(e.generar(recorta));
    EXPECT_EQ(e.b.filas("SELECT content FROM lunvare_mensajes WHERE direction = 'outbound'")[0]["content"], "Hola.");
    EXPECT_NE(e.b.bitacora().find("respuesta_recortada"), std::string::npos);
  }
  {
    Escena e;
    e.responder("SALIDA='Hola, sin validar.'");
    // A validator that could not run does not hold the reply back: the turn succeeds, one row is
    // queued, and the reason is logged.
    auto falla = [](std::string_view, const validadores::ContextoValidador&) {
      return plataforma::Resultado<ResultadoValidador>(plataforma::fallo("el validador no terminó en 10000 ms"));
    };
    ASSERT_TRUE(e.generar(falla));
    EXPECT_EQ(e.contar("lunvare_outbox"), 1);
    EXPECT_NE(e.b.bitacora().find("evento=\"validador_no_corrio\" motivo=\"el validador no terminó en 10000 ms\""),
              std::string::npos)
        << e.b.bitacora();
  }
  {
    Escena e;
    e.responder("SALIDA='Hola.'");
    // A blank result, here a space and a newline, counts as empty. Nothing is sent; the
    // conversation is handed over with origin "validador" and leaves automatic mode, and the
    // caller gets the hand-over text as an error.
    auto vacia = [](std::string_view, const validadores::ContextoValidador&) {
      return plataforma::Resultado<ResultadoValidador>(ResultadoValidador{" \n", {}});
    };
    auto r = e.generar(vacia);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), cola::kTextoHandoff);
    EXPECT_EQ(e.contar("lunvare_outbox"), 0);
    const Json h = e.b.filas("SELECT origen FROM lunvare_handoff");
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0]["origen"], "validador");
    EXPECT_EQ(e.b.filas("SELECT automatic FROM lunvare_conversaciones")[0]["automatic"], 0);
  }
}

TEST(Generacion, ElMarcadorAlPrincipioDerivaYEnMedioNo) {
  {
    Escena e;
    e.responder("SALIDA='[PASAR_A_HUMANO] quiere hablar con el dueño'");
    auto r = e.generar();
    ASSERT_FALSE(r);  // no notice configured: nothing was settled
    EXPECT_EQ(r.error(), cola::kTextoHandoff);
    EXPECT_EQ(e.b.filas("SELECT origen FROM lunvare_handoff")[0]["origen"], "agente");
    EXPECT_EQ(e.contar("lunvare_outbox"), 0);
  }
  {
    Escena e;
    // Away from the start the marker is ordinary text: no hand-over opens and the reply goes out
    // whole, marker included.
    e.responder("SALIDA='Te paso [PASAR_A_HUMANO] con alguien'");
    ASSERT_TRUE(e.generar());
    EXPECT_EQ(e.contar("lunvare_handoff"), 0);
    EXPECT_EQ(e.b.filas("SELECT content FROM lunvare_mensajes WHERE direction = 'outbound'")[0]["content"],
              "Te paso [PASAR_A_HUMANO] con alguien");
  }
}

TEST(Generacion, UnaRafagaQueCambioAntesDeAsentarPideRehacer) {
  Escena e;
  e.responder("SALIDA=hola");
  // A third message of the same chat is waiting but is not in `e.rafaga`, so the burst the reply
  // was written for is out of date by the time it is settled. The reply is dropped and the error
  // asks for the turn to be redone.
  e.b.fila({.id = id_de("in_", 3), .jid = e.jid, .estado = "pending"});
  auto r = e.generar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), cola::kTextoRafaga);
  EXPECT_EQ(e.contar("lunvare_outbox"), 0);
}

}  // namespace
