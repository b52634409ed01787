/*
 * Turns raw JSON chat events into flat records and checks each field against hand-written values.
 * Literal JSON goes through leer_evento, which gives addresses, id, timestamp, type, text and
 * media; contenido_mensaje and leer_medio are also called on their own, to look at the body and
 * media steps without an event around them. The cases share no state, so they can run in any
 * order. Malformed or oddly typed input must give an empty field or the type "unknown", not an
 * error.
 */
#include "entrada/inbound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using inbound::Json;
using std::nullopt;
using std::optional;
using std::string;

// Serves the cases that need just the result. Where the input is compared or reused afterwards, as
// with `raw`, the case parses it itself and keeps the Json.
inbound::EventoEntrante leer(const char* texto) { return inbound::leer_evento(Json::parse(texto)); }

// Covers three kinds of useless input: an empty object, values that are not objects, and an object
// whose `key` and `message` have the wrong types. The last shows that a present member of the
// wrong type counts the same as a missing one.
TEST(LeerEvento, UnNivelSuperiorQueNoEsObjetoOVacioDejaTodoVacio) {
  for (const char* texto :
       {"{}", "null", "[1,2]", "\"hola\"", "42", "{\"key\":5,\"message\":[]}"}) {
    SCOPED_TRACE(texto);
    Json entrada = Json::parse(texto);
    auto e = inbound::leer_evento(entrada);
    EXPECT_EQ(e.remote_jid, nullopt);
    EXPECT_EQ(e.telefono, nullopt);
    EXPECT_EQ(e.lid, nullopt);
    EXPECT_EQ(e.grupo_jid, nullopt);
    EXPECT_FALSE(e.es_grupo);
    EXPECT_FALSE(e.from_me);
    EXPECT_EQ(e.message_id, nullopt);
    EXPECT_EQ(e.timestamp, nullopt);
    EXPECT_EQ(e.tipo, "unknown");
    EXPECT_EQ(e.texto, nullopt);
    EXPECT_EQ(e.medio, nullopt);
    // The input survives whole even when it is no object: for "42", `raw` is the number 42.
    EXPECT_EQ(e.raw, entrada);
  }
}

// Numbers and texts follow different rules at the edges. A number is cut toward zero (-1.9 gives
// -1) and clamped to the signed 64-bit range (1e30 gives INT64_MAX). A text must be a whole
// decimal integer with at most one sign, and one step out of range gives nothing instead of a
// clamped value.
TEST(LeerEvento, FormasDelSello) {
  struct Caso {
    const char* sello;  // the JSON of messageTimestamp
    // nullopt means that no timestamp could be read, which is kept apart from any number.
    optional<std::int64_t> esperado;
  };
  // In the `low`/`high` rows, `low` is taken as 32 unsigned bits and `high` is multiplied by
  // 4294967296. So low -1 with high 0 gives 4294967295, low "7" with high "1" gives 4294967296 + 7
  // = 4294967303, and -1 in both sets all 64 bits, which reads as -1. A missing `high` counts as
  // 0, but without a usable `low` there is no value.
  const Caso casos[] = {
      {"17", 17},
      {"\"17\"", 17},
      {"\" 42 \"", 42},
      {"\"\\u00a042\\u2003\"", 42},  // Unicode white space is trimmed too
      {"\"+7\"", 7},
      {"\"-5\"", -5},
      {"\"-\"", nullopt},
      {"\"+\"", nullopt},
      {"\"\"", nullopt},
      {"\"12a\"", nullopt},
      {"\"+-3\"", nullopt},
      {"\"1 2\"", nullopt},
      {"\"0x1F\"", nullopt},
      {"\"9223372036854775807\"", INT64_MAX},
      {"\"-9223372036854775808\"", INT64_MIN},
      {"\"9223372036854775808\"", nullopt},  // out of range as a text
      {"1.9", 1},
      {"-1.9", -1},
      {"1e30", INT64_MAX},
      {"-1e30", INT64_MIN},
      {"-3", -3},
      {"18446744073709551615", INT64_MAX},  // an unsigned beyond the signed range
      {"9223372036854775807", INT64_MAX},
      {"true", nullopt},
      {"null", nullopt},
      {"[17]", nullopt},
      {"{\"low\":-1,\"high\":0}", 4294967295},
      {"{\"low\":0,\"high\":1}", 4294967296},
      {"{\"low\":5}", 5},
      {"{\"low\":\"7\",\"high\":\"1\"}", 4294967303},
      {"{\"low\":-1,\"high\":-1}", -1},
      {"{\"high\":1}", nullopt},
      {"{\"low\":null,\"high\":1}", nullopt},
      {"{}", nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.sello);
    Json evento = {{"messageTimestamp", Json::parse(c.sello)}};
    EXPECT_EQ(inbound::leer_evento(evento).timestamp, c.esperado);
  }
  // The member is absent here, unlike the `null` row, where it is present with a null value.
  EXPECT_EQ(inbound::leer_evento(Json{{"key", Json::object()}}).timestamp, nullopt);
}

// In a private chat the sender comes from `remoteJid` and `remoteJidAlt`; in a group it comes from
// `participant` and `participantAlt`, while `remoteJid` names the group.
TEST(LeerEvento, DireccionesDelChatYDelRemitente) {
  struct Caso {
    const char* clave;
    optional<string> telefono, lid, grupo_jid;
    bool es_grupo;
  };
  // Address endings match in any letter case, yet `lid` and `grupo_jid` keep the spelling
  // received, as in "987654321@LID". `telefono` is the part before the `@` of a user address; a
  // value with no `@` is taken as it stands if it has digits, so "+34 600 111 222" passes and "sin
  // cifras" does not. Nothing before the `@` gives no phone.
  const Caso casos[] = {
      {R"({"remoteJid":"34600111222@s.whatsapp.net"})", "34600111222", nullopt, nullopt, false},
      {R"({"remoteJid":"34600111222@S.WhatsApp.NET"})", "34600111222", nullopt, nullopt, false},
      // The alternative user address wins over a hidden-number main address.
      {R"({"remoteJid":"987654321@lid","remoteJidAlt":"34600111222@s.whatsapp.net"})",
       "34600111222", "987654321@lid", nullopt, false},
      {R"({"remoteJid":"987654321@LID"})", nullopt, "987654321@LID", nullopt, false},
      // A hidden-number alternative gives nothing; the main member is tried.
      {R"({"remoteJid":"34600111222@s.whatsapp.net","remoteJidAlt":"1@lid"})", "34600111222",
       nullopt, nullopt, false},
      {R"({"remoteJid":"+34 600 111 222"})", "+34 600 111 222", nullopt, nullopt, false},
      {R"({"remoteJid":"status@broadcast"})", nullopt, nullopt, nullopt, false},
      {R"({"remoteJid":"@s.whatsapp.net"})", nullopt, nullopt, nullopt, false},
      {R"({"remoteJid":"sin cifras"})", nullopt, nullopt, nullopt, false},
      {R"({"remoteJid":34600111222})", "34600111222", nullopt, nullopt, false},
      {R"({"remoteJid":"120363001@g.us","participant":"555@lid",)"
       R"("participantAlt":"34600111222@s.whatsapp.net"})",
       "34600111222", "555@lid", "120363001@g.us", true},
      {R"({"remoteJid":"120363001@G.US","participant":"34600333444@s.whatsapp.net"})",
       "34600333444", nullopt, "120363001@G.US", true},
      // In a group the chat's own address is never the sender's.
      {R"({"remoteJid":"120363001@g.us"})", nullopt, nullopt, "120363001@g.us", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.clave);
    auto e = inbound::leer_evento(Json{{"key", Json::parse(c.clave)}});
    EXPECT_EQ(e.telefono, c.telefono);
    EXPECT_EQ(e.lid, c.lid);
    EXPECT_EQ(e.grupo_jid, c.grupo_jid);
    EXPECT_EQ(e.es_grupo, c.es_grupo);
  }
}

TEST(LeerEvento, IdYFromMe) {
  // Two loosely typed members in one event: the numeric id is turned into text, while the text
  // "true" is not accepted as a flag. Only a JSON true sets `from_me`.
  auto e = leer(R"({"key":{"remoteJid":"1@s.whatsapp.net","id":12345,"fromMe":"true"}})");
  EXPECT_EQ(e.message_id, "12345");
  EXPECT_EQ(e.remote_jid, "1@s.whatsapp.net");
  EXPECT_FALSE(e.from_me);
  EXPECT_TRUE(leer(R"({"key":{"fromMe":true}})").from_me);
  // An empty id counts as no id, so callers need not tell "" from a missing member.
  EXPECT_EQ(leer(R"({"key":{"id":""}})").message_id, nullopt);
  EXPECT_EQ(leer(R"({"key":{"id":" A "}})").message_id, " A ");  // not trimmed here
}

// The member name chooses the type, and the member's value must also have the right JSON type: a
// numeric `conversation` or a text `extendedTextMessage` ends as "unknown".
TEST(ContenidoMensaje, TiposPorMiembro) {
  struct Caso {
    const char* mensaje;
    const char* tipo;
    optional<string> texto;
    // Says whether a media object is expected at all. A reaction has one only if its `key` is an
    // object, so the type alone does not settle it.
    bool con_medio;
  };
  // Where a message has several text sources, the first one that is not empty wins: a document
  // with caption "" falls back to "f.pdf", and a list reply takes `title` before `description`.
  // `conversation` differs, since its "" is kept as a text, while an empty `extendedTextMessage`
  // gives nullopt. A voice note needs `ptt` to be the boolean true; the text "true" leaves it as
  // "audio".
  const Caso casos[] = {
      {R"({"conversation":"hola"})", "text", "hola", false},
      {R"({"conversation":""})", "text", "", false},  // present although empty
      {R"({"conversation":7})", "unknown", nullopt, false},
      {R"({"conversation":null,"imageMessage":{}})", "image", nullopt, true},
      {R"({"extendedTextMessage":{"text":"enlace"}})", "text", "enlace", false},
      {R"({"extendedTextMessage":{"text":""}})", "text", nullopt, false},
      {R"({"extendedTextMessage":"texto suelto"})", "unknown", nullopt, false},
      {R"({"imageMessage":{"caption":"foto"}})", "image", "foto", true},
      {R"({"audioMessage":{"ptt":true}})", "voice", nullopt, true},
      {R"({"audioMessage":{"ptt":"true"}})", "audio", nullopt, true},
      {R"({"audioMessage":{}})", "audio", nullopt, true},
      {R"({"stickerMessage":{}})", "sticker", nullopt, true},
      {R"({"videoMessage":{"caption":"vid"}})", "video", "vid", true},
      {R"({"documentMessage":{"caption":"c","fileName":"f.pdf"}})", "document", "c", true},
      {R"({"documentMessage":{"caption":"","fileName":"f.pdf"}})", "document", "f.pdf", true},
      {R"({"reactionMessage":{"text":"👍","key":{"id":"X"}}})", "reaction", "👍", true},
      {R"({"reactionMessage":{"text":"👍","key":"X"}})", "reaction", "👍", false},
      {R"({"buttonsResponseMessage":{"selectedButtonId":"b1"}})", "text", "b1", false},
      {R"({"buttonsResponseMessage":{"selectedDisplayText":"Sí","selectedButtonId":"b1"}})", "text",
       "Sí", false},
      {R"({"listResponseMessage":{"description":"d"}})", "text", "d", false},
      {R"({"listResponseMessage":{"title":"t","description":"d"}})", "text", "t", false},
      {R"({"templateButtonReplyMessage":{"selectedId":"s"}})", "text", "s", false},
      {R"({"templateButtonReplyMessage":{}})", "text", nullopt, false},
      {R"({"locationMessage":{"degreesLatitude":1.5}})", "location", nullopt, true},
      {R"({"liveLocationMessage":{}})", "live_location", nullopt, true},
      {R"({"contactMessage":{}})", "contact", nullopt, true},
      {R"({"contactsArrayMessage":{}})", "contact_list", nullopt, true},
      {R"({"pollCreationMessage":{}})", "poll", nullopt, true},
      {R"({"pollCreationMessageV2":{}})", "poll", nullopt, true},
      {R"({"pollCreationMessageV3":{"name":"¿cuándo?"}})", "poll", nullopt, true},
      {R"({"protocolMessage":{}})", "unknown", nullopt, false},
      {R"({})", "unknown", nullopt, false},
      // The first row of the table that matches decides.
      {R"({"videoMessage":{},"imageMessage":{}})", "image", nullopt, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    auto r = inbound::contenido_mensaje(Json::parse(c.mensaje), nullopt);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.texto, c.texto);
    // Presence is enough here; the contents of the media object are compared in the cases that
    // follow.
    EXPECT_EQ(r.medio.has_value(), c.con_medio);
    // The event reader gives the same content for the same body.
    auto e = inbound::leer_evento(Json{{"message", Json::parse(c.mensaje)}});
    EXPECT_EQ(e.tipo, c.tipo);
    EXPECT_EQ(e.texto, c.texto);
  }
}

// These messages carry no file, so their media object has another form: a reaction stores the key
// it refers to under `target`, and a location or poll stores its sub-message under `raw`.
TEST(ContenidoMensaje, ObjetosDeMedioCrudosYDeReaccion) {
  auto reaccion = inbound::contenido_mensaje(
      Json::parse(R"({"reactionMessage":{"text":"❤","key":{"id":"M1","fromMe":true}}})"), "Z");
  // The comparison is of the whole object, so it also proves that the event id "Z" is not added to
  // it.
  EXPECT_EQ(reaccion.medio, Json::parse(R"({"target":{"id":"M1","fromMe":true}})"));

  Json sitio = Json::parse(R"({"degreesLatitude":40.4,"degreesLongitude":-3.7})");
  auto ubicacion = inbound::contenido_mensaje(Json{{"locationMessage", sitio}}, "Z");
  // The extra parentheses keep the macro from splitting the braced value at its comma.
  EXPECT_EQ(ubicacion.medio, (Json{{"raw", sitio}}));

  Json v1 = Json::parse(R"({"name":"uno"})"), v3 = Json::parse(R"({"name":"tres"})");
  // With two poll members in one body, the one without a version suffix is read, so `raw` must
  // hold "uno".
  auto encuesta = inbound::contenido_mensaje(
      Json{{"pollCreationMessageV3", v3}, {"pollCreationMessage", v1}}, nullopt);
  EXPECT_EQ(encuesta.medio, (Json{{"raw", v1}}));
}

// A wrapper replaces the body with its inner `message`. Once one counts as present, the outer
// members are no longer looked at, even if it holds nothing usable: that is why the rows with
// "fuera" give "unknown". Null, false, zero and "" do not count as present, but an empty object
// does.
TEST(LeerEvento, Envolturas) {
  struct Caso {
    const char* mensaje;
    const char* tipo;
  };
  const Caso casos[] = {
      {R"({"ephemeralMessage":{"message":{"viewOnceMessageV2":{"message":{"imageMessage":{}}}}}})",
       "image"},
      {R"({"ephemeralMessage":true})", "unknown"},
      {R"({"ephemeralMessage":{"message":"texto"},"conversation":"fuera"})", "unknown"},
      {R"({"ephemeralMessage":{},"conversation":"fuera"})", "unknown"},
      // Values that do not count are passed over, and the body itself is read.
      {R"({"ephemeralMessage":null,"viewOnceMessage":false,"documentWithCaptionMessage":0,)"
       R"("viewOnceMessageV2":"","conversation":"dentro"})",
       "text"},
      {R"({"ephemeralMessage":0.0,"conversation":"dentro"})", "text"},
      {R"({"documentWithCaptionMessage":{"message":{"documentMessage":{"fileName":"a.pdf"}}}})",
       "document"},
      {R"({"viewOnceMessageV2Extension":{"message":{"audioMessage":{"ptt":true}}}})", "voice"},
      {R"({"editedMessage":{"message":{"conversation":"nuevo"}}})", "text"},
      // The order of the list decides between two wrappers.
      {R"({"viewOnceMessage":{"message":{"conversation":"a"}},)"
       R"("ephemeralMessage":{"message":{"stickerMessage":{}}}})",
       "sticker"},
      // Five wrappers are taken off; a sixth is left on the body and nothing matches.
      {R"({"ephemeralMessage":{"message":{"viewOnceMessage":{"message":{"editedMessage":)"
       R"({"message":{"ephemeralMessage":{"message":{"viewOnceMessageV2":{"message":)"
       R"({"conversation":"cinco"}}}}}}}}}}})",
       "text"},
      {R"({"ephemeralMessage":{"message":{"viewOnceMessage":{"message":{"editedMessage":)"
       R"({"message":{"ephemeralMessage":{"message":{"viewOnceMessageV2":{"message":)"
       R"({"ephemeralMessage":{"message":{"conversation":"seis"}}}}}}}}}}}}})",
       "unknown"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    // Comparing the type is enough, because competing bodies in a row have different ones:
    // "sticker" can come only from the ephemeral wrapper, "text" only from the view-once one.
    EXPECT_EQ(inbound::leer_evento(Json{{"message", Json::parse(c.mensaje)}}).tipo, c.tipo);
  }
}

// Numbers arrive in several forms and leave as integers: "640" becomes 640, 480.7 becomes 480, and
// the low/high pair becomes 2048. The null `fileName` and the empty `seconds` are left out,
// whereas `ptt` false is a real value and stays. `mediaKey` gets no member of its own and is found
// only inside `raw`.
TEST(LeerMedio, MiembrosLeidosYOrdenDeEscritura) {
  Json sub = Json::parse(R"({
    "url": "https://mmg.example/x", "mimetype": "image/jpeg",
    "fileLength": {"low": 2048, "high": 0}, "fileSha256": "q1w2e3==",
    "width": "640", "height": 480.7, "caption": "mira", "fileName": null,
    "seconds": "", "ptt": false, "mediaKey": "k"})");
  Json m = inbound::leer_medio(sub, "ABC");
  // Comparing the dumped text, not the Json value, also fixes the order of the members, here
  // alphabetical.
  EXPECT_EQ(m.dump(), R"({"caption":"mira","file_size":2048,"height":480,"id":"ABC",)"
                      R"("mime_type":"image/jpeg","ptt":false,"raw":)" +
                          sub.dump() +
                          R"(,"sha256":"q1w2e3==","url":"https://mmg.example/x","width":640})");
}

TEST(LeerMedio, IdPropioDelEventoONinguno) {
  // Both reads use the same body, so the source of the id is the one thing that differs between
  // them.
  const Json cuerpo = Json::parse(R"({"imageMessage":{"caption":"c"}})");
  Json evento = {{"key", {{"id", "ABC"}}}, {"message", cuerpo}};
  EXPECT_EQ(inbound::leer_evento(evento).medio->at("id"), "ABC");
  // Without an id from either side the member is left out altogether, not written as null.
  EXPECT_FALSE(inbound::contenido_mensaje(cuerpo, nullopt).medio->contains("id"));

  // The sub-message's own id wins over the event's.
  Json propio = Json::parse(R"({"id":"PROPIO"})");
  EXPECT_EQ(inbound::leer_medio(propio, "ABC")["id"], "PROPIO");
  // A numeric own id becomes text; a numeric size stays an integer.
  Json numerico = Json::parse(R"({"id":77,"fileLength":"4096"})");
  Json m = inbound::leer_medio(numerico, nullopt);
  EXPECT_EQ(m["id"], "77");
  EXPECT_EQ(m["file_size"], 4096);

  // A `ptt` that is not boolean is dropped instead of converted, so a reader must treat a missing
  // flag and a false one as separate cases.
  EXPECT_FALSE(inbound::leer_medio(Json::parse(R"({"ptt":"true"})"), nullopt).contains("ptt"));
  EXPECT_EQ(inbound::leer_medio(Json::parse(R"({"ptt":true})"), nullopt)["ptt"], true);
  // Only `raw` is there when nothing else can be read.
  EXPECT_EQ(inbound::leer_medio(Json::object(), nullopt).dump(), R"({"raw":{}})");
}

// Scalars become text as JSON writes them, and strings keep their outer spaces. An empty string,
// null and containers all give nullopt, so a returned text has at least one character.
TEST(LectoresDeValores, TextoDe) {
  struct Caso {
    const char* valor;
    optional<string> esperado;
  };
  const Caso casos[] = {
      {"\" a \"", " a "}, {"\"\"", nullopt}, {"true", "true"},  {"false", "false"}, {"42", "42"},
      {"-3", "-3"},       {"1.5", "1.5"},    {"null", nullopt}, {"[]", nullopt},    {"{}", nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    Json v = Json::parse(c.valor);
    EXPECT_EQ(inbound::texto_de(&v), c.esperado);
  }
  // The argument is a pointer so that a member that was not found can be passed straight on as
  // null.
  EXPECT_EQ(inbound::texto_de(nullptr), nullopt);
}

}  // namespace
