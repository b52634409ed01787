// The schema's constraints as tables of accepted and refused rows, on one migrated
// database with the rows of `filas_prueba::sembrar`. Each case runs inside its own
// savepoint and is rolled back, so the cases do not see each other.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "herramientas/base_migrada.h"
#include "almacen/filas_prueba.h"
#include "tl_db/tl_db.h"

namespace {

using filas_prueba::Json;
using filas_prueba::ok;

// Null stands for "accepted", so `probar` tells the two kinds of case apart by comparing pointers
// and never reads text through a null one.
constexpr const char* kAcepta = nullptr;
// These are the fixed openings of SQLite's own messages. SQLite adds the failing expression or
// columns after the CHECK and UNIQUE ones, so a case may use a longer or more specific piece
// instead.
constexpr const char* kCheck = "CHECK constraint failed";
// SQLite gives no table or column with this message. A case that expects it therefore has to keep
// the other values of the row valid, or the refusal could come from another key.
constexpr const char* kForanea = "FOREIGN KEY constraint failed";
constexpr const char* kUnica = "UNIQUE constraint failed";

// One row of a table of cases. The trailing fields have defaults, so `{"name", sql}` alone means a
// statement without parameters that must be accepted, and the builders below fill just the first
// four fields.
struct Caso {
  // Printed with a failure. It is what identifies the case, since one test runs many of them from
  // the same loop.
  const char* que;
  std::string sql;
  // Values for the `?` marks of `sql`, in the order of the marks. A null element is an SQL NULL,
  // which is not the same as an empty string in the cases below.
  Json params = Json::array();
  // nullptr: the row is accepted; else a piece of the refusal's text.
  const char* rechazo = kAcepta;
  // Statements run first, inside the same savepoint.
  std::vector<std::string> antes = {};
};

// The database is shared by the tests of the suite because it is built once, in `SetUpTestSuite`.
// A new test should change it through `probar`, since a direct write would stay there for the
// tests that follow.
class Restricciones : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto base = base_migrada::base_completa(filas_prueba::migraciones());
    // A fatal failure here returns before `base_` is set, so the pointer stays null and `probar`
    // has to test it.
    ASSERT_TRUE(base) << base.error();
    // The temporary database is moved out of the local result into the static pointer, which keeps
    // it alive after this function returns and until `TearDownTestSuite` resets it.
    base_ = std::make_unique<base_migrada::BaseTemporal>(std::move(*base));
    // The seeded rows are part of what the cases assert. Many duplicates below collide with them,
    // such as event 'wamid.1' of a1 or key 'k1' in the outbox, so changing a seeded value can turn
    // an expected refusal into an accepted row.
    filas_prueba::sembrar(base_->bd());
  }
  static void TearDownTestSuite() { base_.reset(); }

  // Dereferences `base_`, so it may be called only while the suite's database exists.
  static tl_db::Db& c() { return base_->bd(); }

  // Runs the cases in order: open a savepoint, run the preparation, try the statement, judge the
  // result, undo. The checks on the result are non-fatal, so a case that fails still reaches the
  // rollback and the next ones run.
  static void probar(const std::vector<Caso>& casos) {
    ASSERT_TRUE(base_);
    for (const Caso& caso : casos) {
      // With no transaction open, SAVEPOINT starts one, so the preparation and the tested
      // statement share it and can be undone together.
      ok(c(), "SAVEPOINT caso");
      // Preparation goes through `ok`, apart from the statement under test, so that a broken
      // preparation is not taken for the refusal the case expects.
      for (const std::string& sql : caso.antes) ok(c(), sql);
      // The result is kept and not passed to `ok`, because a refusal is the right outcome for many
      // cases. The refusal must come from this very call: a key deferred to COMMIT would not be
      // noticed, since the rollback comes first.
      auto r = c().ejecutar(caso.sql, caso.params);
      if (caso.rechazo == kAcepta) {
        EXPECT_TRUE(r) << caso.que << "\n→ " << r.error();
      } else if (r) {
        // The row went in although a constraint should have stopped it. There is no error text to
        // show here, so the message gives the refusal that was expected.
        ADD_FAILURE() << caso.que << ": aceptada, se esperaba «" << caso.rechazo << "»";
      } else {
        // Being refused is not enough: the text must contain the expected piece, so a row stopped
        // by a different kind of constraint counts as a failure. The match is by substring, which
        // lets a case give just part of a long trigger message.
        EXPECT_NE(r.error().find(caso.rechazo), std::string::npos)
            << caso.que << "\n→ " << r.error();
      }
      // ROLLBACK TO undoes the changes but leaves the savepoint on the stack.
      ok(c(), "ROLLBACK TO caso");
      // RELEASE removes the savepoint that the rollback left behind. Without it they would pile up
      // under the same name and the outer transaction would stay open from one case to the next.
      // By now there is nothing left to commit.
      ok(c(), "RELEASE caso");
    }
  }

  // `inline` lets the static member be defined inside the class, with no separate definition.
  // Being a pointer, it can stay empty until the suite starts and be emptied when it ends.
  static inline std::unique_ptr<base_migrada::BaseTemporal> base_;
};

// ---- inbox ----------------------------------------------------------------------

Caso bandeja(const char* que, const char* estado, Json mensaje, Json error, Json procesado,
             const char* rechazo, const char* agente = "a1") {
  // The agent is the last argument, so that it can have a default, but the first value of the
  // array, because its `?` comes first. The id and the event id are fixed and differ from the
  // seeded event, so a refusal comes from the state and its columns or from a foreign key.
  return {
      que,
      "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, estado, "
      "mensaje_id, last_error, processed_at, received_at, created_at, updated_at) "
      "VALUES ('ix', ?, 'wamid.x', 'j@s.whatsapp.net', '{}', ?, ?, ?, ?, 'T', 'T', 'T')",
      Json::array({agente, estado, mensaje, error, procesado}), rechazo};
}

// Each state fixes which of message, error and time must be present. For example "done" with m1
// and a time passes, and dropping either one is refused. The m2 case shows that the key covers
// message and agent together: m2 exists, but not for a1.
TEST_F(Restricciones, EstadosDeLaBandejaDeEntrada) {
  // A JSON null, passed where the column must be NULL.
  const Json no = nullptr;
  probar({
      bandeja("pendiente", "pending", no, no, no, kAcepta),
      bandeja("pendiente con processed_at", "pending", no, no, "T", kCheck),
      bandeja("en proceso", "processing", no, no, no, kAcepta),
      bandeja("en proceso con processed_at", "processing", no, no, "T", kCheck),
      bandeja("aterrizada con su mensaje y su hora", "done", "m1", no, "T", kAcepta),
      bandeja("aterrizada sin mensaje", "done", no, no, "T", kCheck),
      bandeja("aterrizada sin processed_at", "done", "m1", no, no, kCheck),
      bandeja("fallida con su error", "failed", no, "sin red", "T", kAcepta),
      bandeja("fallida sin last_error", "failed", no, no, "T", kCheck),
      bandeja("descartada", "discarded", no, no, "T", kAcepta),
      bandeja("descartada que nombra un mensaje", "discarded", "m1", no, "T", kCheck),
      bandeja("estado desconocido", "sent", no, no, no, kCheck),
      bandeja("mensaje de otro agente", "done", "m2", no, "T", kForanea),
      bandeja("mensaje que no existe", "done", "m9", no, "T", kForanea),
      bandeja("agente que no existe", "pending", no, no, no, kForanea, "a9"),
      {"el mismo evento dos veces para un agente",
       "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, "
       "received_at, "
       "created_at, updated_at) VALUES ('ix', 'a1', 'wamid.1', 'j', '{}', 'T', 'T', 'T')",
       Json::array(), kUnica},
      {"el mismo evento para otro agente",
       "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, "
       "received_at, "
       "created_at, updated_at) VALUES ('ix', 'a2', 'wamid.1', 'j', '{}', 'T', 'T', 'T')"},
      {"un id de evento con blancos alrededor",
       "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, "
       "received_at, "
       "created_at, updated_at) VALUES ('ix', 'a1', ' wamid.x', 'j', '{}', 'T', 'T', 'T')",
       Json::array(), kCheck},
  });
}

// The column goes from NULL to a value once. The trigger compares values and does not merely react
// to the column being set: after 'm7', writing 'm8' or NULL is refused, while writing 'm7' again
// passes.
TEST_F(Restricciones, CoberturaDeLaBandejaSeEscribeUnaVez) {
  const std::string cubrir = "UPDATE lunvare_inbox SET covered_by = ? WHERE id = 'i1'";
  // Raised by a trigger, so the text is the schema's own and not one of SQLite's constraint
  // messages. Rewording it in the migrations means changing it here too.
  const char* congelada =
      "lunvare_inbox.covered_by es el vinculo causal: se escribe una vez y no se reescribe";
  // The cases after the first put 'm7' in place through `antes`, because the rollback has already
  // removed what the previous case wrote.
  probar({
      {"de NULL a un valor", cubrir, Json::array({"m7"})},
      {"otro valor después",
       cubrir,
       Json::array({"m8"}),
       congelada,
       {"UPDATE lunvare_inbox SET covered_by = 'm7' WHERE id = 'i1'"}},
      {"de vuelta a NULL",
       cubrir,
       Json::array({nullptr}),
       congelada,
       {"UPDATE lunvare_inbox SET covered_by = 'm7' WHERE id = 'i1'"}},
      {"el mismo valor otra vez",
       cubrir,
       Json::array({"m7"}),
       kAcepta,
       {"UPDATE lunvare_inbox SET covered_by = 'm7' WHERE id = 'i1'"}},
      {"otras columnas de una fila cubierta",
       "UPDATE lunvare_inbox SET attempts = 3 WHERE id = 'i1'",
       Json::array(),
       kAcepta,
       {"UPDATE lunvare_inbox SET covered_by = 'm7' WHERE id = 'i1'"}},
  });
}

// ---- outbox ---------------------------------------------------------------------

Caso salida(const char* que, const char* estado, int intentos, Json iniciado, Json enviado,
            Json pmid, Json error, const char* rechazo, const char* mensaje = "m1") {
  // Seven marks and seven values, with `mensaje` moved to the front because its mark comes before
  // the state. The conversation, the agent and the key 'kx' are fixed, so passing m2 is enough to
  // build a message that does not belong to cv1.
  return {que,
          "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, "
          "idempotency_key, estado, "
          "attempts, attempt_started_at, sent_at, provider_message_id, last_error, created_at, "
          "updated_at) VALUES ('ox', 'cv1', 'a1', ?, 'kx', ?, ?, ?, ?, ?, ?, 'T', 'T')",
          Json::array({mensaje, estado, intentos, iniciado, enviado, pmid, error}), rechazo};
}

// A pending row may keep traces of earlier attempts, as in the case with 2 attempts, a start time
// and an error, but no `sent_at`. A row being sent needs at least one attempt and its start time.
// In the last case cv2 and m2 belong together, so what fails is the pairing of cv2 with agent a1.
TEST_F(Restricciones, EstadosDeLaBandejaDeSalida) {
  const Json no = nullptr;
  probar({
      salida("pendiente sin intentos", "pending", 0, no, no, no, no, kAcepta),
      salida("pendiente reintentada", "pending", 2, "T", no, no, "sin red", kAcepta),
      salida("pendiente con sent_at", "pending", 0, no, "T", no, no, kCheck),
      salida("enviándose", "sending", 1, "T", no, no, no, kAcepta),
      salida("enviándose sin intentos", "sending", 0, "T", no, no, no, kCheck),
      salida("enviándose sin attempt_started_at", "sending", 1, no, no, no, no, kCheck),
      salida("enviada completa", "sent", 1, "T", "T", "3EB0", no, kAcepta),
      salida("enviada sin sent_at", "sent", 1, "T", no, "3EB0", no, kCheck),
      salida("enviada sin provider_message_id", "sent", 1, "T", "T", no, no, kCheck),
      salida("ambigua", "ambiguous", 1, "T", no, no, no, kAcepta),
      salida("ambigua con sent_at", "ambiguous", 1, "T", "T", "3EB0", no, kCheck),
      salida("fallida con su error", "failed", 5, "T", no, no, "rechazado", kAcepta),
      salida("fallida sin last_error", "failed", 5, "T", no, no, no, kCheck),
      salida("estado desconocido", "done", 1, "T", no, no, no, kCheck),
      salida("provider_message_id vacío", "sending", 1, "T", no, "", no, kCheck),
      salida("mensaje de otra conversación", "pending", 0, no, no, no, no, kForanea, "m2"),
      {"la misma clave de idempotencia dos veces en un agente",
       "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, "
       "created_at, updated_at) VALUES ('ox', 'cv1', 'a1', 'm1', 'k1', 'T', 'T')",
       Json::array(), kUnica},
      {"una clave con blancos alrededor",
       "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, "
       "created_at, updated_at) VALUES ('ox', 'cv1', 'a1', 'm1', 'kx ', 'T', 'T')",
       Json::array(), kCheck},
      {"conversación de otro agente",
       "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, "
       "created_at, updated_at) VALUES ('ox', 'cv2', 'a1', 'm2', 'kx', 'T', 'T')",
       Json::array(), kForanea},
  });
}

// ---- JSON texts -----------------------------------------------------------------

TEST_F(Restricciones, TextosJsonValidos) {
  // Three marks: nodes, edges and viewport. The refused cases spoil one of them and keep valid
  // JSON in the other two, so the refusal can be traced to that column.
  const std::string lienzo =
      "INSERT INTO lunvare_agente_canvas (agente_id, nodes, edges, viewport, updated_at) VALUES "
      "('a3', ?, ?, ?, 'T')";
  const std::string antes =
      "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('a3', 'C', "
      "'claude', 'T', 'T')";
  // Takes the case by value, adds the creation of agent a3 and returns the copy. The insertion
  // goes at the front so that the agent exists before other preparation and before the row that
  // refers to it.
  auto con_a3 = [&](Caso caso) {
    caso.antes.insert(caso.antes.begin(), antes);
    return caso;
  };
  // SQLite puts the expression of an unnamed CHECK in its message, so this piece tells the zoom
  // rule apart from the JSON checks. It must match the schema character by character, spaces
  // included. With zoom 0 the expression is 0 > 0, false, and the row is refused; 0.5 passes.
  const char* zoom = "json_extract(viewport, '$.zoom') > 0";
  probar({
      con_a3({"lienzo con valores por defecto",
              "INSERT INTO lunvare_agente_canvas (agente_id, updated_at) VALUES ('a3', 'T')"}),
      con_a3({"lienzo con nodos", lienzo,
              Json::array({R"([{"id":"n1"}])", "[]", R"({"x":1,"y":2,"zoom":0.5})"})}),
      con_a3({"nodos que no son JSON", lienzo, Json::array({"[{id}]", "[]", R"({"zoom":1})"}),
              kCheck}),
      con_a3({"aristas truncadas", lienzo, Json::array({"[]", "[1,", R"({"zoom":1})"}), kCheck}),
      con_a3({"nodos vacíos", lienzo, Json::array({"", "[]", R"({"zoom":1})"}), kCheck}),
      con_a3({"zoom cero", lienzo, Json::array({"[]", "[]", R"({"zoom":0})"}), zoom}),
      con_a3({"zoom negativo", lienzo, Json::array({"[]", "[]", R"({"zoom":-1})"}), zoom}),
      // A viewport without zoom makes the zoom check NULL, which a CHECK lets by.
      con_a3({"vista sin zoom", lienzo, Json::array({"[]", "[]", R"({"x":0})"})}),
      con_a3({"seguimiento que no es JSON",
              "INSERT INTO lunvare_agente_config (agente_id, follow_up, updated_at) VALUES ('a3', "
              "?, 'T')",
              Json::array({"{dias: 2}"}), kCheck}),
      con_a3({"seguimiento JSON",
              "INSERT INTO lunvare_agente_config (agente_id, follow_up, updated_at) VALUES ('a3', "
              "?, 'T')",
              Json::array({R"({"dias":2})"})}),
      {"guarda con config que no es JSON",
       "UPDATE lunvare_agente_guards SET config = '{' WHERE agente_id = 'a1'", Json::array(),
       kCheck},
      {"guarda con config JSON",
       "UPDATE lunvare_agente_guards SET config = '{\"max\":3}' WHERE agente_id = 'a1'"},
      {"pasos vistos que no son JSON", "UPDATE lunvare_cuenta SET pasos_vistos = '[inicio]'",
       Json::array(), kCheck},
      {"pasos vistos JSON", "UPDATE lunvare_cuenta SET pasos_vistos = '[\"inicio\"]'"},
  });
}

// The time zone is required only when follow-up is on: 1 with '' is refused and 0 with '' passes.
// The case with 2 uses a valid zone and pronoun, so the flag's own range is what refuses it.
TEST_F(Restricciones, ConfiguracionDelAgente) {
  const std::string sql =
      "UPDATE lunvare_agente_config SET enable_follow_up = ?, timezone = ?, pronoun_type = ? WHERE "
      "agente_id = 'a1'";
  probar({
      {"seguimiento con zona horaria", sql, Json::array({1, "America/Montevideo", "vos"})},
      {"seguimiento sin zona horaria", sql, Json::array({1, "", "tú"}), kCheck},
      {"sin seguimiento ni zona", sql, Json::array({0, "", "usted"})},
      {"tratamiento desconocido", sql, Json::array({0, "", "vosotros"}), kCheck},
      {"seguimiento 2", sql, Json::array({2, "UTC", "tú"}), kCheck},
  });
}

// ---- tags -------------------------------------------------------------------------

TEST_F(Restricciones, EtiquetasUnicasSinMirarMayusculasAscii) {
  // The tag id is fixed at 'tx', so the duplicates collide on agent and name. "urgente" is refused
  // for a1 and accepted for a2, which shows that uniqueness is per agent.
  const std::string sql =
      "INSERT INTO lunvare_tags (id, agente_id, nombre, created_at, updated_at) VALUES ('tx', ?, "
      "?, 'T', 'T')";
  // The marks are conversation, tag and agent. The row carries its own `agente_id`, which has to
  // match both the conversation and the tag. With cv2 of a2 and t1 of a1 neither agent satisfies
  // both, which is why the two crossed cases are refused, one for each side.
  const std::string poner =
      "INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) "
      "VALUES (?, ?, ?, 'T')";
  probar({
      {"el mismo nombre en minúsculas", sql, Json::array({"a1", "urgente"}), kUnica},
      {"el mismo nombre en mayúsculas", sql, Json::array({"a1", "URGENTE"}), kUnica},
      {"el mismo nombre en otro agente", sql, Json::array({"a2", "urgente"})},
      {"otro nombre", sql, Json::array({"a1", "Mayorista"})},
      // NOCASE folds ASCII only: Ñ/ñ and Ú/ú are different letters to it.
      {"mayúsculas fuera de ASCII", sql, Json::array({"a1", "ñandú"})},
      {"con blancos alrededor", sql, Json::array({"a1", " Mayorista"}), kCheck},
      {"vacío", sql, Json::array({"a1", ""}), kCheck},
      {"etiqueta puesta en una conversación de su agente", poner, Json::array({"cv1", "t2", "a1"})},
      {"etiqueta de a1 en una conversación de a2", poner, Json::array({"cv2", "t1", "a2"}),
       kForanea},
      {"etiqueta de a1 en una conversación de a2 con agente a1", poner,
       Json::array({"cv2", "t1", "a1"}), kForanea},
      {"la misma etiqueta dos veces", poner, Json::array({"cv1", "t1", "a1"}), kUnica},
  });
}

// ---- hand-overs ---------------------------------------------------------------------

TEST_F(Restricciones, UnSoloRelevoAbiertoPorConversacion) {
  // The seven marks are conversation, agent, message, notified, seen, resolved and created. A null
  // in the sixth place means that the hand-over is open.
  const std::string sql =
      "INSERT INTO lunvare_handoff (id, conversacion_id, agente_id, origen, mensaje_id, "
      "notified_at, seen_at, "
      "resolved_at, created_at, updated_at) VALUES ('hx', ?, ?, 'operador', ?, ?, ?, ?, ?, 'T')";
  const Json no = nullptr;
  // Closes the seeded hand-over of cv1 to free the place of the open one. Without this step the
  // new open rows would collide with ho1.
  const std::string resolver_ho1 =
      "UPDATE lunvare_handoff SET resolved_at = '2026-01-02T00:00:00.000Z' WHERE id = 'ho1'";
  // A real timestamp and not the 'T' used elsewhere, because the schema compares `resolved_at`
  // with `created_at`. As text, '2026-…' sorts before 'T', so a resolved row created at 'T' would
  // look resolved before it was created.
  const char* t = filas_prueba::kT;
  // Uniqueness counts open rows only. The foreign key and CHECK cases are therefore given a
  // `resolved_at`, which keeps them clear of the open ho1 and leaves one rule to refuse them.
  // Reopening ho1 fails because 'hy' has been opened in the meantime.
  probar({
      {"un segundo abierto", sql, Json::array({"cv1", "a1", no, no, no, no, t}), kUnica},
      {"uno resuelto junto al abierto", sql,
       Json::array({"cv1", "a1", no, no, no, "2026-01-03T00:00:00.000Z", t})},
      {"uno abierto después de resolver el anterior",
       sql,
       Json::array({"cv1", "a1", no, no, no, no, t}),
       kAcepta,
       {resolver_ho1}},
      {"un segundo abierto en la conversación de a2", sql,
       Json::array({"cv2", "a2", no, no, no, no, t}), kUnica},
      {"reabrir el resuelto con otro abierto",
       "UPDATE lunvare_handoff SET resolved_at = NULL WHERE id = 'ho1'",
       Json::array(),
       kUnica,
       {resolver_ho1,
        "INSERT INTO lunvare_handoff (id, conversacion_id, agente_id, origen, "
        "created_at, updated_at) VALUES ('hy', 'cv1', 'a1', 'x', 'T', 'T')"}},
      {"conversación de otro agente", sql,
       Json::array({"cv1", "a2", no, no, no, "2026-01-03T00:00:00.000Z", t}), kForanea},
      {"mensaje de otra conversación", sql,
       Json::array({"cv1", "a1", "m2", no, no, "2026-01-03T00:00:00.000Z", t}), kForanea},
      {"visto sin avisado", sql,
       Json::array({"cv1", "a1", no, no, t, "2026-01-03T00:00:00.000Z", t}), kCheck},
      {"resuelto antes de crearse", sql,
       Json::array({"cv1", "a1", no, no, no, "2025-12-31T00:00:00.000Z", t}), kCheck},
  });
}

// ---- messages -------------------------------------------------------------------------

Caso mensaje(const char* que, Json tipo, Json ruta, Json mime, Json tamano, Json sha,
             const char* rechazo, Json orden = 2, const char* conversacion = "cv1",
             const char* agente = "a1") {
  // Conversation and agent come last as arguments but first among the values, following the marks.
  // `orden` defaults to 2 because the seeded m1 already holds 1 in cv1, so cases about other
  // columns do not run into the unique order.
  return {que,
          "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, message_type, "
          "media_path, media_mime, media_size, media_sha256, orden, created_at, updated_at) "
          "VALUES ('mx', ?, ?, 'outbound', ?, ?, ?, ?, ?, ?, 'T', 'T')",
          Json::array({conversacion, agente, tipo, ruta, mime, tamano, sha, orden}), rechazo};
}

// Covers the causal order, which is required, unique within a conversation and fixed once written,
// and the four media columns, which go together. Inserting an image without a file and turning a
// text into one raise different messages, so the cases tell the two triggers apart.
TEST_F(Restricciones, MensajesOrdenAdjuntosYConversacion) {
  const Json no = nullptr;
  const std::string sha(64, 'b');
  std::string sha_mayus = sha;
  // One uppercase digit in the middle, with the length still 64, so the refusal is due to case and
  // not to length.
  sha_mayus[10] = 'B';
  const char* sin_orden =
      "lunvare_mensajes.orden es obligatorio: lo asigna el escritor (3g/6e) con siguienteOrden";
  const char* imagen_sin_archivo =
      "lunvare_mensajes de tipo image exige media_path: una burbuja de imagen sin archivo no tiene "
      "nada que mostrar";
  probar({
      mensaje("texto", "text", no, no, no, no, kAcepta),
      mensaje("texto sin orden", "text", no, no, no, no, sin_orden, no),
      mensaje("orden repetido en la conversación", "text", no, no, no, no, kUnica, 1),
      [&] {
        // `mensaje` has no argument for preparation, so this case is built in a lambda called on
        // the spot. It repeats order 1, already used in cv1, to show that the number may recur in
        // another conversation.
        Caso caso =
            mensaje("orden 1 en una conversación nueva", "text", no, no, no, no, kAcepta, 1, "cv3");
        // The contact goes first because the conversation refers to it, and the message in turn
        // refers to the conversation.
        caso.antes = {
            "INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct3', 'j3', "
            "'T', 'T')",
            "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, "
            "updated_at) VALUES ('cv3', 'ct3', 'a1', 'T', 'T')"};
        return caso;
      }(),
      mensaje("conversación de otro agente", "text", no, no, no, no, kForanea, 2, "cv2", "a1"),
      mensaje("imagen con su archivo", "image", "medios/ab.7b", "image/jpeg", 1200, sha, kAcepta),
      mensaje("imagen sin archivo", "image", no, no, no, no, imagen_sin_archivo),
      mensaje("texto con archivo", "text", "medios/ab.7b", "image/jpeg", 1200, sha, kCheck),
      mensaje("audio con archivo", "audio", "medios/ab.7b", "audio/ogg", 1200, sha, kAcepta),
      mensaje("tres de las cuatro columnas", "image", "medios/ab.7b", "image/jpeg", 1200, no,
              kCheck),
      mensaje("resumen con una mayúscula", "image", "medios/ab.7b", "image/jpeg", 1200, sha_mayus,
              kCheck),
      mensaje("resumen de 63 dígitos", "image", "medios/ab.7b", "image/jpeg", 1200, sha.substr(1),
              kCheck),
      mensaje("tamaño cero", "image", "medios/ab.7b", "image/jpeg", 0, sha, kCheck),
      mensaje("tamaño fraccionario", "image", "medios/ab.7b", "image/jpeg", 12.5, sha, kCheck),
      mensaje("tamaño que no es número", "image", "medios/ab.7b", "image/jpeg", "mil", sha, kCheck),
      mensaje("ruta vacía", "image", "", "image/jpeg", 1200, sha, kCheck),
      {"mover el orden", "UPDATE lunvare_mensajes SET orden = 5 WHERE id = 'm1'", Json::array(),
       "lunvare_mensajes.orden es la clave causal: se escribe una vez y no se mueve"},
      {"borrar el orden", "UPDATE lunvare_mensajes SET orden = NULL WHERE id = 'm1'", Json::array(),
       "lunvare_mensajes.orden es la clave causal"},
      {"editar el contenido",
       "UPDATE lunvare_mensajes SET content = 'chau', edited_at = 'T' WHERE id = 'm1'"},
      {"volver imagen un texto sin archivo",
       "UPDATE lunvare_mensajes SET message_type = 'image' WHERE id = 'm1'", Json::array(),
       "lunvare_mensajes de tipo image exige media_path: convertir un mensaje en imagen sin "
       "archivo lo deja apuntando a la nada"},
      {"el mismo id de WhatsApp dos veces en un agente",
       "UPDATE lunvare_mensajes SET provider_message_id = 'wamid.1' WHERE id = 'm1'",
       Json::array(),
       kUnica,
       {"INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, "
        "provider_message_id, orden, "
        "created_at, updated_at) VALUES ('mx', 'cv1', 'a1', 'inbound', 'wamid.1', 2, 'T', 'T')"}},
  });
  // An edit leaves the order where it was.
  EXPECT_EQ(filas_prueba::contar(c(), "SELECT orden AS n FROM lunvare_mensajes WHERE id = 'm1'"),
            1);
}

TEST_F(Restricciones, AdjuntosDeLaBandejaDeEntrada) {
  // Updates the seeded row i1 and not a new one. An UPDATE that finds no row also succeeds, so the
  // accepted cases depend on i1 being in the seed.
  const std::string sql =
      "UPDATE lunvare_inbox SET media_path = ?, media_mime = ?, media_size = ?, media_sha256 = ? "
      "WHERE id = 'i1'";
  const Json no = nullptr;
  const std::string sha(64, 'c');
  // The four columns are set together or left NULL together; lacking just the digest or just the
  // type is refused. The digest of 64 'g' has the right length, so it is its letters that fail.
  probar({
      {"las cuatro columnas", sql, Json::array({"medios/x.7b", "image/png", 10, sha})},
      {"ninguna", sql, Json::array({no, no, no, no})},
      {"sin resumen", sql, Json::array({"medios/x.7b", "image/png", 10, no}), kCheck},
      {"sin tipo", sql, Json::array({"medios/x.7b", no, 10, sha}), kCheck},
      {"resumen con letras fuera de hex", sql,
       Json::array({"medios/x.7b", "image/png", 10, std::string(64, 'g')}), kCheck},
      {"tamaño negativo", sql, Json::array({"medios/x.7b", "image/png", -1, sha}), kCheck},
  });
}

// ---- claims ---------------------------------------------------------------------------

TEST_F(Restricciones, ReclamoDeConversacionCoherente) {
  // The same rule is tried on UPDATE and on INSERT, because an SQLite trigger is tied to one kind
  // of event and covering one would say nothing about the other.
  const std::string sql =
      "UPDATE lunvare_conversaciones SET agent_writing = ?, agent_writing_owner = ?, "
      "agent_writing_since = ? WHERE id = 'cv1'";
  const std::string alta =
      "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, agent_writing, "
      "agent_writing_owner, "
      "agent_writing_since, created_at, updated_at) VALUES ('cvx', 'ct3', 'a1', ?, ?, ?, 'T', 'T')";
  // The conversation inserted by `alta` refers to contact ct3, which each insertion case creates
  // first. Without it the accepted case could fail for a reason unrelated to the claim.
  const std::string contacto =
      "INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct3', 'j3', 'T', "
      "'T')";
  const Json no = nullptr;
  const char* incoherente =
      "lunvare_conversaciones: agent_writing va con dueno y marca de tiempo, o va en 0 sin ninguno "
      "de los dos";
  probar({
      {"reclamada con dueño y hora", sql, Json::array({1, "p1:t", "T"})},
      {"libre sin dueño ni hora", sql, Json::array({0, no, no})},
      {"reclamada sin dueño", sql, Json::array({1, no, "T"}), incoherente},
      {"reclamada sin hora", sql, Json::array({1, "p1:t", no}), incoherente},
      {"libre con dueño y hora", sql, Json::array({0, "p1:t", "T"}), incoherente},
      // The trigger's condition, as the schema fixes it, refuses a free conversation
      // only when it keeps both the owner and the time; one of them alone passes.
      {"libre con dueño solo", sql, Json::array({0, "p1:t", no})},
      {"libre con hora sola", sql, Json::array({0, no, "T"})},
      {"agent_writing 2", sql, Json::array({2, "p1:t", "T"}), incoherente},
      {"alta reclamada con dueño y hora", alta, Json::array({1, "p1:t", "T"}), kAcepta, {contacto}},
      {"alta reclamada sin dueño", alta, Json::array({1, no, "T"}), incoherente, {contacto}},
      {"alta libre con dueño y hora", alta, Json::array({0, "p1:t", "T"}), incoherente, {contacto}},
  });
}

// ---- channel -----------------------------------------------------------------------------

TEST_F(Restricciones, EpocasYCanal) {
  // The marks are sequence, state and closing time. A closed epoch needs both the sequence and the
  // time, so 17 with 'T' passes and leaving out either one is refused.
  const std::string epoca =
      "INSERT INTO lunvare_canal_epoca (agente_id, seq_hasta, estado, abierta_en, cerrada_en) "
      "VALUES ('a2', ?, ?, 'T', ?)";
  const Json no = nullptr;
  // Agent a2 already has an open epoch in the seed, which is why a second one hits the unique
  // index, while closed and "por_cerrar" rows fit beside it. The open row with a closing time
  // still expects CHECK, since SQLite evaluates CHECK constraints before unique indexes.
  probar({
      {"cerrada con secuencia y hora", epoca, Json::array({17, "cerrada", "T"})},
      {"cerrada sin secuencia", epoca, Json::array({no, "cerrada", "T"}), kCheck},
      {"cerrada sin hora", epoca, Json::array({17, "cerrada", no}), kCheck},
      {"por cerrar", epoca, Json::array({no, "por_cerrar", no})},
      {"por cerrar con secuencia", epoca, Json::array({17, "por_cerrar", no}), kCheck},
      {"abierta con hora de cierre", epoca, Json::array({no, "abierta", "T"}), kCheck},
      {"una segunda abierta", epoca, Json::array({no, "abierta", no}), kUnica},
      {"estado desconocido", epoca, Json::array({no, "vieja", no}), kCheck},
      {"secuencia negativa", epoca, Json::array({-1, "cerrada", "T"}), kCheck},
      {"una segunda fila del canal",
       "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('otro', 'a2', "
       "'T', 'T')",
       Json::array(), kCheck},
      {"canal de un agente que no existe", "UPDATE lunvare_canal SET agente_id = 'a9'",
       Json::array(), kForanea},
  });
}

// ---- vectors, engine, account ------------------------------------------------------------------

TEST_F(Restricciones, VectoresMotorCuentaYSesion) {
  // `zeroblob(?)` makes a blob of the given length, so the case chooses the size in bytes while
  // `dim` stays at 1024. The size must be 4 bytes per dimension: 1024 × 4 = 4096. 4095 falls one
  // byte short, and 4100 is a whole 1025 values but one too many.
  const std::string vector =
      "INSERT INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at) "
      "VALUES (?, 'bge-m3', 1024, zeroblob(?), 'T')";
  // Creates chunk 3 for the vector to refer to. The case with chunk 9 omits it and uses the right
  // size, so the foreign key is what remains to refuse it.
  const std::string chunk =
      "INSERT INTO lunvare_documento_chunks (id, documento_id, chunk_index, chunk_text, "
      "created_at) VALUES (3, 'd1', 1, 'tres', 'T')";
  const std::string cuenta =
      "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, created_at, updated_at) VALUES (?, "
      "'Ana', ?, 'Tienda', 'T', 'T')";
  // The seed already holds the 'local' account. It is removed before the e-mail cases so that
  // inserting 'local' again does not end in UNIQUE, and the rollback brings it back for the cases
  // that need it.
  const std::string sin_cuenta = "DELETE FROM lunvare_cuenta";
  const std::string sesion =
      "INSERT INTO lunvare_sesion (id, access_token, refresh_token, expira_en, created_at, "
      "updated_at) VALUES (?, 'at', 'rt', '', 'T', 'T')";
  const std::string motor =
      "INSERT INTO lunvare_motor_cli (cli, estado, medido_at) VALUES (?, ?, 'T')";
  // For the account and the session, two rules together allow a single row: CHECK refuses an id
  // other than 'local', and UNIQUE refuses a second 'local'.
  probar({
      {"dim 1024 en 4096 bytes", vector, Json::array({3, 4096}), kAcepta, {chunk}},
      {"dim 1024 en 4095 bytes", vector, Json::array({3, 4095}), kCheck, {chunk}},
      {"dim 1024 en 4100 bytes", vector, Json::array({3, 4100}), kCheck, {chunk}},
      {"vector de un trozo que no existe", vector, Json::array({9, 4096}), kForanea},
      {"correo en minúsculas",
       cuenta,
       Json::array({"local", "ana@ejemplo.com"}),
       kAcepta,
       {sin_cuenta}},
      {"correo con una mayúscula",
       cuenta,
       Json::array({"local", "Ana@ejemplo.com"}),
       kCheck,
       {sin_cuenta}},
      {"correo con blancos",
       cuenta,
       Json::array({"local", " ana@ejemplo.com"}),
       kCheck,
       {sin_cuenta}},
      {"una segunda cuenta", cuenta, Json::array({"otra", "bea@ejemplo.com"}), kCheck},
      {"la cuenta local dos veces", cuenta, Json::array({"local", "bea@ejemplo.com"}), kUnica},
      {"una segunda sesión", sesion, Json::array({"otra"}), kCheck},
      {"la sesión local dos veces", sesion, Json::array({"local"}), kUnica},
      {"codex disponible", motor, Json::array({"codex", "deslogueado"})},
      {"cli desconocido", motor, Json::array({"gpt", "disponible"}), kCheck},
      {"estado de cli desconocido", motor, Json::array({"codex", "roto"}), kCheck},
  });
}

// ---- documents -------------------------------------------------------------------------------

TEST_F(Restricciones, DocumentosYSuContenido) {
  // Four marks: agent, indexing state, number of chunks and digest. The file name and path are
  // fixed, so the cases differ only in the values those rules look at.
  const std::string sql =
      "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, "
      "embedding_status, "
      "embedding_chunks, content_sha256, created_at, updated_at) VALUES ('dx', ?, 'x.pdf', "
      "'dx.pdf', 'application/pdf', 1, ?, ?, ?, 'T', 'T')";
  const Json no = nullptr;
  std::string mayus(64, 'e');
  mayus[0] = 'E';
  // A length counted in characters gives 63 + 1 = 64 and would let this text by, so the refusal
  // has to come from the test on the characters themselves.
  std::string acento = std::string(63, 'e') + "é";  // 64 characters, 65 bytes
  // A digest may not repeat within an agent, yet two documents without one can coexist, because a
  // UNIQUE index treats NULLs as distinct; 'dy' is there to prove it. The digest of 64 'a'
  // collides with a seeded document of a1. An indexed document needs chunks: 0 is refused and 3
  // passes.
  probar({
      {"resumen de 64 dígitos", sql, Json::array({"a1", "pending", no, std::string(64, 'e')})},
      {"sin resumen junto a otro sin resumen",
       sql,
       Json::array({"a1", "pending", no, no}),
       kAcepta,
       {"INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, "
        "created_at, updated_at) "
        "VALUES ('dy', 'a1', 'y.txt', 'dy.txt', 'text/plain', 1, 'T', 'T')"}},
      {"resumen con una mayúscula", sql, Json::array({"a1", "pending", no, mayus}), kCheck},
      {"resumen de 63 dígitos", sql, Json::array({"a1", "pending", no, std::string(63, 'e')}),
       kCheck},
      {"resumen con una letra no ASCII", sql, Json::array({"a1", "pending", no, acento}), kCheck},
      {"el mismo contenido en el mismo agente", sql,
       Json::array({"a1", "pending", no, std::string(64, 'a')}), kUnica},
      {"el mismo contenido en otro agente", sql,
       Json::array({"a2", "pending", no, std::string(64, 'e')})},
      {"indexado sin trozos", sql, Json::array({"a1", "indexed", 0, no}), kCheck},
      {"indexado con trozos", sql, Json::array({"a1", "indexed", 3, no})},
      {"estado desconocido", sql, Json::array({"a1", "listo", no, no}), kCheck},
      {"marca de borrado 2", "UPDATE lunvare_documentos SET pending_delete = 2 WHERE id = 'd1'",
       Json::array(), kCheck},
  });
}

}  // namespace
