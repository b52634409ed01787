// Reading the journal's media records: each missing or malformed field with its text.
#include "canal/medio_diario.h"

#include <gtest/gtest.h>

namespace {

using tl_db::Json;

const std::string kSha(64, 'c');

Json registro(Json medio) {
  return {{"key", {{"id", " WA1 "}, {"remoteJid", "549@s.whatsapp.net"}}}, {"medio", std::move(medio)}};
}
Json medio_bueno() {
  return {{"archivo", " m1.bin "}, {"bytes", 3}, {"sha256", " " + kSha + "\n"}, {"mime", "image/jpeg "}};
}
Json sin(const char* clave) {
  Json m = medio_bueno();
  m.erase(clave);
  return m;
}
Json con(const char* clave, Json valor) {
  Json m = medio_bueno();
  m[clave] = std::move(valor);
  return m;
}

TEST(LeerMedio, UnRegistroBuenoSeLeeRecortado) {
  auto m = canal::leer_medio(registro(medio_bueno()));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->clave, "WA1");
  EXPECT_EQ(m->archivo, "m1.bin");
  EXPECT_EQ(m->bytes, 3);
  EXPECT_EQ(m->sha256, kSha);
  EXPECT_EQ(m->mime, "image/jpeg");
  auto grande = canal::leer_medio(registro(con("bytes", INT64_MAX)));
  ASSERT_TRUE(grande);
  EXPECT_EQ(grande->bytes, INT64_MAX);
}

TEST(LeerMedio, CadaFaltaConSuTexto) {
  const struct {
    Json record;
    std::string error;
  } casos[] = {
      {{{"key", {{"id", "WA1"}}}}, "el registro de medio vino sin `medio`"},
      {"texto", "el registro de medio vino sin `medio`"},
      {{{"key", {{"id", "  "}}}, {"medio", medio_bueno()}}, "el registro de medio no trae `key.id`"},
      {{{"medio", medio_bueno()}}, "el registro de medio no trae `key.id`"},
      {registro(sin("bytes")), "el medio vino sin `bytes`"},
      {registro(con("bytes", 0)), "el medio vino sin `bytes`"},
      {registro(con("bytes", -4)), "el medio vino sin `bytes`"},
      {registro(con("bytes", "3")), "el medio vino sin `bytes`"},
      {registro(con("bytes", 3.5)), "el medio vino sin `bytes`"},
      {registro(con("bytes", static_cast<std::uint64_t>(INT64_MAX) + 1)), "el medio vino sin `bytes`"},
      {registro(sin("sha256")), "el medio vino sin `sha256`"},
      {registro(con("sha256", " ")), "el medio vino sin `sha256`"},
      {registro(con("sha256", std::string(64, 'C'))),
       "el sha256 del medio no son 64 hexadecimales en minúscula"},
      {registro(con("sha256", std::string(63, 'c'))),
       "el sha256 del medio no son 64 hexadecimales en minúscula"},
      {registro(sin("archivo")), "el medio vino sin `archivo`"},
      {registro(con("archivo", 7)), "el medio vino sin `archivo`"},
      {registro(con("mime", "")), "el medio vino sin `mime`"},
      {registro("no es objeto"), "el medio vino sin `bytes`"},
  };
  for (const auto& c : casos) EXPECT_EQ(canal::leer_medio(c.record).error(), c.error) << c.record.dump();
}

}  // namespace
