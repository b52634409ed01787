// Event keys and canonical text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "canal/clave_evento.h"

namespace {

using Json = nlohmann::json;
using std::string;

// Checks how an event gets its key and the fixed text that key may be built on. clave_evento
// returns the event's key.id without its outer blanks when that is non-empty text; otherwise it
// returns "h_" and 64 hexadecimal digits, a digest of what forma_canonica writes for the event, a
// "|" and the scope. The two are therefore tied: one blank more or less in the canonical text
// changes the digest keys, and the vectors below would fail. This helper hands forma_canonica an
// empty string to fill.
string canonica(const Json& v) {
  string s;
  canal::forma_canonica(s, v);
  return s;
}

// Empty text passes too, so the caller checks the length first.
bool es_hex_minuscula(const string& s) {
  return s.find_first_not_of("0123456789abcdef") == string::npos;
}

TEST(FormaCanonica, Vectores) {
  struct Caso {
    const char* json;
    const char* canonica;
  };
  // A blank follows each comma and colon, and none stands inside empty brackets. Whole numbers
  // keep all their digits up to both 64-bit limits; fractions keep a mark of being one, so 1.0
  // stays "1.0" and 1e30 becomes "1e+30".
  const Caso casos[] = {
      {R"({"b": [1, 2], "a": "x"})", R"({"a": "x", "b": [1, 2]})"},
      {R"({})", R"({})"},
      {R"([])", R"([])"},
      {R"({"a":{},"b":[],"c":[{}, [null]]})", R"({"a": {}, "b": [], "c": [{}, [null]]})"},
      // Keys in ascending byte order: capitals, then "_", then lowercase, then non-ASCII.
      {R"({"é":1,"a":2,"_":3,"B":4})", R"({"B": 4, "_": 3, "a": 2, "é": 1})"},
      {R"({"a\"b\\":true,"c":false,"d":null})", R"({"a\"b\\": true, "c": false, "d": null})"},
      {R"([-5, 0, 18446744073709551615, -9223372036854775808])",
       R"([-5, 0, 18446744073709551615, -9223372036854775808])"},
      {R"([1.5, 0.1, 1e30, -2.5e-7, 1.0])", R"([1.5, 0.1, 1e+30, -2.5e-07, 1.0])"},
      // Escapes: quote, reverse solidus, the five short forms, other controls as \u00xx;
      // the solidus, DEL and non-ASCII go through unescaped.
      {R"("q\"b\\s/\b\t\n\f\r\u0001\u001f\u007fñ€😀")",
       "\"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f"
       "ñ€😀\""},
      {R"("")", R"("")"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(canonica(Json::parse(c.json)), c.canonica);
  }
}

TEST(ClaveEvento, IdDeWhatsAppRecortado) {
  struct Caso {
    const char* evento;
    const char* clave;
  };
  // Blanks beyond ASCII are trimmed as well, here U+00A0 and U+2003, while one inside the id
  // stays. The last row has a message too, which plays no part once the id is usable.
  const Caso casos[] = {
      {R"({"key":{"id":"ABC"}})", "ABC"},
      {R"({"key":{"id":" ABC "}})", "ABC"},
      {R"({"key":{"id":"\u00a0ABC\u2003\n"}})", "ABC"},
      {R"({"key":{"id":"A B"},"message":{"conversation":"x"}})", "A B"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.evento);
    EXPECT_EQ(canal::clave_evento(Json::parse(c.evento), "ag_1"), c.clave);
    EXPECT_EQ(canal::clave_evento(Json::parse(c.evento), ""), c.clave);  // scope unused
  }
}

TEST(ClaveEvento, VectoresDeResumen) {
  struct Caso {
    const char* evento;
    const char* ambito;
    const char* clave;
  };
  // Digests computed independently over the canonical text, "|" and the scope.
  const Caso casos[] = {
      {R"({})", "", "h_2b7848967e0324c7a47c266224f07ec75f3fad5c99d1434bca24b54f47124910"},
      {R"({"b":[1,2],"a":"x"})", "ag_1",
       "h_0553d31e3fcab1e8f9de72603f7ab910e3c7b86b0e08556208d6b5c11f6279af"},
      {R"({"key":{"id":12345}})", "ag_1",
       "h_7d2daef94fb247691d88c101e462072ece1a503eb308f88fb637ea7aa3fb35dd"},
      {R"({"messageTimestamp":17,"key":{"id":"   "}})", "",
       "h_672c9411f2de8377a0f0a602c97d7196642638ec949d5d83822bae24faaa688d"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.evento);
    // The first row digests the text {}| since its scope is empty; the second digests {"a": "x",
    // "b": [1, 2]}|ag_1, with the members already sorted.
    EXPECT_EQ(canal::clave_evento(Json::parse(c.evento), c.ambito), c.clave);
  }
}

TEST(ClaveEvento, ResumenSinIdUtilizable) {
  // The ways an id can be unusable: a number, empty, only blanks, null, a `key` that is no object,
  // an id outside `key`, and events that are no object at all. None may throw; each falls back to
  // the digest.
  const char* sin_id[] = {
      R"({"key":{"id":12345},"message":{"conversation":"hola"}})",
      R"({"key":{"id":""},"message":{"conversation":"hola"}})",
      R"({"key":{"id":" \t "},"message":{"conversation":"hola"}})",
      R"({"key":{"id":null}})",
      R"({"key":"ABC"})",
      R"({"id":"ABC"})",
      R"(["ABC"])",
      R"(null)",
  };
  for (const char* texto : sin_id) {
    SCOPED_TRACE(texto);
    const Json evento = Json::parse(texto);
    const string clave = canal::clave_evento(evento, "ag_1");
    // The prefix of 2 and 64 digits. It is an ASSERT because substr(2) below throws on a text
    // shorter than that.
    ASSERT_EQ(clave.size(), 66u);
    EXPECT_EQ(clave.substr(0, 2), "h_");
    EXPECT_TRUE(es_hex_minuscula(clave.substr(2)));
    EXPECT_NE(canal::clave_evento(evento, "ag_2"), clave);  // another agent, another key
  }
  // Member order and white space do not change the key.
  EXPECT_EQ(canal::clave_evento(Json::parse(R"({"key":{"id":1,"fromMe":true},"b":[1, 2]})"), "a"),
            canal::clave_evento(
                Json::parse("{ \"b\" : [ 1 ,2 ] ,\n \"key\":{\"fromMe\":true,  \"id\":1}}"), "a"));
  // Content does.
  EXPECT_NE(canal::clave_evento(Json::parse(R"({"message":{"conversation":"a"}})"), ""),
            canal::clave_evento(Json::parse(R"({"message":{"conversation":"b"}})"), ""));
}

}  // namespace
