// Receipts and edits: reading updates, the forward-only delivery state, the rewrite of
// the stored message and its notice.
#include "entrada/actualizacion.h"

#include <gtest/gtest.h>

#include "herramientas/emisor_grabador.h"
#include "herramientas/base_prueba.h"

namespace {

using base_prueba::kAhora;
using tl_db::Json;

// Checks how a delivery receipt or text edit from the channel becomes a change to a stored message
// row. The first three tests call the pure readers directly: status mapping, the forward-only
// rule, and the extraction of id, edit and code. The rest share a fixture that seeds one agent,
// contact, conversation and message, apply a record through aplicar, then compare the returned
// counters, the row read back from the database and the notices captured by the recording emitter.
// A record is matched to its row by provider message id, so mensaje must have stored that id
// beforehand.
constexpr const char* kLuego = "2026-12-15T22:00:00.000Z";

struct Actualizaciones : ::testing::Test {
  std::shared_ptr<tl_db::Db> bd = base_prueba::abrir();
  std::atomic<std::uint64_t> avisos{0};
  std::shared_ptr<EmisorGrabador> emisor = std::make_shared<EmisorGrabador>();
  // Built from emisor and avisos, so it must stay declared after them: members are initialised in
  // declaration order.
  bombeo::Avisador avisador{emisor, avisos};

  void SetUp() override {
    base_prueba::crear_agente(*bd, "A");
    ok("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct_1', 'x@s.whatsapp.net', "
       "?1, ?1)");
    ok("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) "
       "VALUES ('cv_1', 'ct_1', 'A', ?1, ?1)");
    // Starts with null metadata, so the first receipt on WA1 has no earlier delivery state to
    // beat.
    mensaje("msg_1", "WA1", nullptr);
  }
  // With no params given, kAhora is bound once if the SQL holds a question mark, and a repeated ?1
  // reuses that value. The ASSERT leaves only this helper, so the calling test goes on after a
  // failure.
  void ok(const std::string& sql, Json params = Json()) {
    if (params.is_null()) params = sql.find('?') != std::string::npos ? Json::array({kAhora}) : Json::array();
    auto r = bd->ejecutar(sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  // The bare placeholders take numbers 1 to 4, which leaves ?5 for kAhora in both date columns.
  // The counter is static, so orden keeps rising across tests in the same process. A string passed
  // as metadata is stored as raw text, which lets a test plant invalid JSON.
  void mensaje(const std::string& id, const std::string& wa, const Json& metadata) {
    static int orden = 0;
    ok("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, provider_message_id, "
       "content, "
       "metadata, orden, created_at, updated_at) VALUES (?, 'cv_1', 'A', 'inbound', ?, 'texto original', ?, "
       "?, ?5, ?5)",
       Json::array({id, wa, metadata, ++orden, kAhora}));
  }
  Json fila(const std::string& id = "msg_1") {
    auto r = bd->consultar(
        "SELECT content, metadata, edited_at, status, updated_at FROM lunvare_mensajes WHERE id = ?",
        Json::array({id}));
    return r && !r->empty() ? (*r)[0] : Json();
  }
  // Gives null when the column is null, but throws on text that is not JSON.
  Json metadata(const std::string& id = "msg_1") {
    Json m = fila(id)["metadata"];
    return m.is_string() ? Json::parse(m.get<std::string>()) : Json();
  }
  // A failed call is reported and yields a default summary; EXPECT is used because gtest's fatal
  // ASSERT cannot return from a non-void function.
  actualizacion::ResumenActualizaciones aplicar(const Json& record, const char* ahora = kAhora) {
    auto r = actualizacion::aplicar_actualizaciones(*bd, "A", record, ahora, avisador);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : actualizacion::ResumenActualizaciones{};
  }
};

// Text is trimmed and matched without regard to case, and a digit string counts as its number.
// Values are not coerced: 2.5 is not rounded to 2, and true is not 1.
TEST(EstadoEntrega, TextosYNumerosSeMapean) {
  const struct {
    Json valor;
    std::optional<std::string> estado;
  } casos[] = {
      {0, "failed"},
      {"ERROR", "failed"},
      {1, "pending"},
      {"2", "sent"},
      {" SERVER_ACK ", "sent"},
      {3, "delivered"},
      {"delivery_ack", "delivered"},
      {4, "read"},
      {"played", "read"},
      {5, "read"},
      {6, std::nullopt},
      {"leído", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
      {2.5, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(actualizacion::estado_entrega(&c.valor), c.estado) << c.valor.dump();
  // A null pointer stands for an absent field and gives the same result as a JSON null.
  EXPECT_EQ(actualizacion::estado_entrega(nullptr), std::nullopt);
}

// The order is pending, sent, delivered, read, and an equal state does not apply. Failed is the
// exception: it applies over pending, sent or itself, but not over delivered or read, and a later
// state may replace it. An empty or unknown current state blocks nothing.
TEST(EstadoEntrega, SoloAvanza) {
  const struct {
    std::string nuevo;
    std::optional<std::string> actual;
    bool aplica;
  } casos[] = {
      {"pending", std::nullopt, true}, {"read", "", true},           {"sent", "pending", true},
      {"delivered", "sent", true},     {"delivered", "read", false}, {"sent", "sent", false},
      {"failed", "sent", true},        {"failed", "pending", true},  {"failed", "delivered", false},
      {"failed", "read", false},       {"failed", "failed", true},   {"delivered", "failed", true},
      {"pending", "failed", true},     {"read", "raro", true},       {"pending", "sent", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(actualizacion::avanza_estado(c.nuevo, c.actual), c.aplica)
        << c.nuevo << " sobre " << c.actual.value_or("-");
}

TEST(LeerActualizacion, IdsEdicionesYCodigos) {
  // A key.id of "0" or "" counts as absent, so the search moves on to the other fields; the number
  // 42 becomes the text "42".
  const struct {
    Json update;
    std::optional<std::string> id;
  } ids[] = {
      {{{"key", {{"id", "K"}}}, {"keyId", "X"}}, "K"},
      {{{"key", {{"id", "0"}}}, {"keyId", "X"}}, "X"},
      {{{"key", {{"id", ""}}}, {"messageId", 42}}, "42"},
      {{{"id", "I"}}, "I"},
      {{{"id", 0}}, std::nullopt},
      {{{"id", true}}, std::nullopt},
  };
  for (const auto& c : ids) EXPECT_EQ(actualizacion::id_mensaje(c.update), c.id) << c.update.dump();
  EXPECT_FALSE(actualizacion::leer_actualizacion(Json::array({{{"id", "I"}}})).id);

  const Json texto_nuevo = {{"conversation", "nuevo"}};
  // The new text is found under several wrappings. A caption or an empty string is no edit, so an
  // edit cannot blank a message.
  const struct {
    Json update;
    std::optional<std::string> edicion;
  } ediciones[] = {
      {{{"message", {{"protocolMessage", {{"editedMessage", texto_nuevo}}}}}}, "nuevo"},
      {{{"message", {{"editedMessage", {{"message", texto_nuevo}}}}}}, "nuevo"},
      {{{"message", {{"editedMessage", texto_nuevo}}}}, "nuevo"},
      {{{"update", {{"message", {{"editedMessage", {{"message", texto_nuevo}}}}}}}}, "nuevo"},
      {{{"message", {{"editedMessage", {{"message", {{"imageMessage", {{"caption", "foto"}}}}}}}}}},
       std::nullopt},
      {{{"message", {{"editedMessage", {{"message", {{"conversation", ""}}}}}}}}, std::nullopt},
  };
  for (const auto& c : ediciones)
    EXPECT_EQ(actualizacion::texto_editado(c.update), c.edicion) << c.update.dump();

  EXPECT_EQ(actualizacion::codigo({{"code", 7}}), Json(7));
  // A top-level code of the wrong type still hides update.code: "7" gives nothing rather than 8.
  EXPECT_EQ(actualizacion::codigo({{"code", "7"}, {"update", {{"code", 8}}}}), std::nullopt);
  EXPECT_EQ(actualizacion::codigo({{"update", {{"code", 8}}}}), Json(8));
  // Unlike code, a null top-level status falls through to the nested 3.
  EXPECT_EQ(actualizacion::leer_actualizacion({{"status", nullptr}, {"update", {{"status", 3}}}}).estado,
            "delivered");
}

TEST_F(Actualizaciones, UnAcuseMarcaEntregadoYAvisaUnaVez) {
  auto r = aplicar({{"key", {{"id", "WA1"}}}, {"update", {{"status", 3}, {"code", 200}}}});
  EXPECT_EQ(r.estados, 1u);
  EXPECT_EQ(metadata(),
            (Json{{"delivery_code", 200}, {"delivery_status", "delivered"}, {"delivery_timestamp", kAhora}}));
  // Compares the stored text itself, fixing key order and spacing, which the parsed comparison
  // would let vary.
  EXPECT_EQ(fila()["metadata"],
            R"({"delivery_code":200,"delivery_status":"delivered","delivery_timestamp":")" +
                std::string(kAhora) + R"("})");
  EXPECT_EQ(fila()["status"], "pending");  // the message's own status is never touched
  ASSERT_EQ(emisor->emisiones.size(), 1u);
  EXPECT_EQ(emisor->emisiones[0].evento, "lunvare://transporte");
  EXPECT_EQ(emisor->emisiones[0].carga["clase"], "actualizado");
  EXPECT_EQ(emisor->emisiones[0].carga["conversacionId"], "cv_1");
  EXPECT_EQ(emisor->emisiones[0].carga["mensajeId"], "msg_1");
}

TEST_F(Actualizaciones, LeidoYLuegoEntregadoSeRechazaSinSegundoAviso) {
  // Both receipts target the same row in one batch, so the second must be judged against the read
  // state left by the first.
  auto r = aplicar(Json::array({{{"key", {{"id", "WA1"}}}, {"update", {{"status", "read"}}}},
                                7,
                                {{"key", {{"id", "WA1"}}}, {"update", {{"status", "delivery_ack"}}}}}),
                   kLuego);
  EXPECT_EQ(r.estados, 1u);
  EXPECT_EQ(r.rechazadas, 1u);
  EXPECT_EQ(r.ignoradas, 0u);  // the non-object element is skipped, not counted
  EXPECT_EQ(metadata()["delivery_status"], "read");
  EXPECT_EQ(emisor->emisiones.size(), 1u);
}

TEST_F(Actualizaciones, UnaEdicionReemplazaElTextoYFechaLaEdicion) {
  mensaje("msg_2", "WA2", R"({"otro":1,"delivery_status":"sent"})");
  auto r = aplicar(
      {{"key", {{"id", "WA2"}}},
       {"update", {{"message", {{"editedMessage", {{"message", {{"conversation", "corregido"}}}}}}}}}},
      kLuego);
  EXPECT_EQ(r.ediciones, 1u);
  EXPECT_EQ(r.estados, 0u);
  const Json f = fila("msg_2");
  EXPECT_EQ(f["content"], "corregido");
  EXPECT_EQ(f["edited_at"], kLuego);
  EXPECT_EQ(f["updated_at"], kLuego);
  // The unrelated key and the earlier delivery state survive the merge, and no delivery_timestamp
  // appears because only a receipt writes one.
  EXPECT_EQ(metadata("msg_2"),
            (Json{{"delivery_status", "sent"}, {"edit", true}, {"edited_at", kLuego}, {"otro", 1}}));
  EXPECT_EQ(emisor->emisiones.size(), 1u);
  // A receipt afterwards keeps the edited text and its date.
  aplicar({{"key", {{"id", "WA2"}}}, {"status", 4}});
  EXPECT_EQ(fila("msg_2")["content"], "corregido");
  EXPECT_EQ(fila("msg_2")["edited_at"], kLuego);
}

TEST_F(Actualizaciones, LoQueNoSeAplicaSeCuentaSinEscribir) {
  mensaje("msg_2", "WA2", "no es json {");
  // An unusable id or unreadable status counts as ignored, a good id without a row as sin_mensaje,
  // and a record that is not an object counts nowhere.
  const struct {
    Json record;
    std::uint64_t ignoradas, sin_mensaje;
  } casos[] = {
      {{{"key", {{"id", "0"}}}, {"status", 3}}, 1, 0},
      {{{"key", {{"id", ""}}}, {"status", 3}}, 1, 0},
      {{{"key", {{"id", "WA1"}}}, {"status", "raro"}}, 1, 0},
      {{{"key", {{"id", "WA-ajeno"}}}, {"status", 3}}, 0, 1},  // e.g. our own send: no provider id stored
      {"texto", 0, 0},
      {nullptr, 0, 0},
  };
  for (const auto& c : casos) {
    auto r = aplicar(c.record);
    EXPECT_EQ(r.ignoradas, c.ignoradas) << c.record.dump();
    EXPECT_EQ(r.sin_mensaje, c.sin_mensaje) << c.record.dump();
    EXPECT_EQ(r.estados + r.ediciones + r.rechazadas, 0u);
  }
  // One case did reach WA1 with an unknown status, so null here shows that it wrote nothing.
  EXPECT_EQ(fila()["metadata"], nullptr);
  EXPECT_TRUE(emisor->emisiones.empty());
  // Invalid metadata is replaced by a fresh object on the first receipt.
  aplicar({{"key", {{"id", "WA2"}}}, {"status", "2"}});
  EXPECT_EQ(metadata("msg_2"), (Json{{"delivery_status", "sent"}, {"delivery_timestamp", kAhora}}));
}

}  // namespace
