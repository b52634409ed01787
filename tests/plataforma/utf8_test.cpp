#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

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

// Regression: a truncated lead byte decoded as a tab (0xC9 & 0x1F) and the trim then
// stepped past the end of the text and threw. Bytes that are not UTF-8 are text.
TEST(Utf8, LosBytesInvalidosSonTextoYNuncaSeLeeMasAlla) {
  const std::pair<std::string, std::string> recortes[] = {
      {"\xC9", "\xC9"},           {" \xC9 ", "\xC9"},       {"\xE2\x80", "\xE2\x80"},
      {"\t\xF0\x9F\x98", "\xF0\x9F\x98"}, {"\x80x\xBF", "\x80x\xBF"}, {"\xC2\xA0\xC9\xC2\xA0", "\xC9"},
      {"\xFF ", "\xFF"},
  };
  for (const auto& [entrada, esperado] : recortes) EXPECT_EQ(plataforma::recortar_blancos(entrada), esperado);
  std::size_t pos = 0;
  EXPECT_EQ(plataforma::utf8_siguiente("\xE2\x80", pos), 0xFFFDu);
  EXPECT_EQ(pos, 2u);  // the maximal invalid subpart, as one
  EXPECT_EQ(plataforma::utf8_prefijo("\xC9\xC9" "abc", 3), "\xC9\xC9" "a");
}

// Environment variables are read as text: unset and not-UTF-8 alike give nothing.
TEST(Utf8, UnaVariableDelEntornoSoloSeLeeSiEsTexto) {
  const struct {
    std::optional<std::string> valor, leido;
  } casos[] = {
      {std::nullopt, std::nullopt},
      {"", ""},
      {"/home/añil", "/home/añil"},
      {"/home/\xff\xfe", std::nullopt},
      {"a\xC3", std::nullopt},  // cut inside a character
  };
  for (const auto& c : casos) {
    if (c.valor) ::setenv("TL_PRUEBA_VARIABLE", c.valor->c_str(), 1);
    else ::unsetenv("TL_PRUEBA_VARIABLE");
    EXPECT_EQ(plataforma::variable_texto("TL_PRUEBA_VARIABLE"), c.leido) << c.valor.value_or("(sin valor)");
  }
  ::unsetenv("TL_PRUEBA_VARIABLE");
}

// The encoder at each length's edges, and back through the decoder.
TEST(Utf8, CadaValorSeCodificaYSeLeeIgual) {
  const struct {
    char32_t c;
    std::string bytes;
  } casos[] = {
      {U'\0', std::string(1, '\0')}, {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},         {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},     {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : casos) {
    std::string s;
    plataforma::anadir_utf8(s, c.c);
    EXPECT_EQ(s, c.bytes) << static_cast<std::uint32_t>(c.c);
    std::size_t pos = 0;
    EXPECT_EQ(plataforma::utf8_siguiente(s, pos), c.c);
    EXPECT_EQ(pos, s.size());
  }
}

}  // namespace
