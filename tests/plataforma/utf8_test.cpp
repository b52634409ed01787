#include <gtest/gtest.h>

#include "plataforma/utf8.h"

namespace {

TEST(Utf8, ReparadoReemplazaCadaSubparteInvalida) {
  struct {
    std::string entrada, salida;
  } casos[] = {
      {"hola", "hola"},
      {"ñandú", "ñandú"},
      {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"\xe2\x82", "\xEF\xBF\xBD"},                       // truncated 3-byte sequence
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong
  };
  for (const auto& c : casos) EXPECT_EQ(plataforma::utf8_reparado(c.entrada), c.salida);
}

TEST(Utf8, PrefijoYRecorte) {
  EXPECT_EQ(plataforma::utf8_prefijo("ñañaña", 3), "ñañ");
  EXPECT_EQ(plataforma::utf8_prefijo("ab", 5), "ab");
  EXPECT_EQ(plataforma::recortar_blancos("\xE3\x80\x80 x y\n\t\xC2\xA0"), "x y");
  EXPECT_EQ(plataforma::recortar_blancos("   "), "");
}

}  // namespace
