// Plain-text decoding, the cleaning shared by every reader, and the paragraph split.
#include "documentos/texto_plano.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documentos/chunking.h"

namespace {

using namespace extraccion;

plataforma::VistaBytes b(const std::string& s) { return plataforma::como_bytes(s); }

TEST(TextoPlano, DecideLaCodificacion) {
  struct Caso {
    std::string bytes;
    std::string texto;
    std::string_view codificacion;
  };
  const std::vector<Caso> casos = {
      {"", "", "utf-8"},
      {"\xFF", "\u00FF", "latin-1"},  // one byte: no byte-order mark rule applies
      {"\xEF\xBB\xBF", "", "utf-8-bom"},
      {"\xEF\xBB\xBF" "a\xFF", "a\uFFFD", "utf-8-bom"},  // invalid after the mark never means Latin-1
      {"\xEF\xBB\xBF" "\xE2\x82" "x\xF0\x9F\x98", "\uFFFDx\uFFFD", "utf-8-bom"},  // one U+FFFD per maximal subpart
      {std::string("\xFF\xFE" "A\0B", 5), "A", "utf-16le"},  // the odd last byte is lost
      {"\xFF\xFE" "A", "", "utf-16le"},  // an odd last byte is lost
      {std::string("\xFE\xFF\0h\0i\xD8\x3D\xDE\x00", 10), "hi😀", "utf-16be"},
      {std::string("\xFF\xFE\x00\xD8" "A\0", 6), "\uFFFDA", "utf-16le"},   // lone high surrogate, then "A"
      {std::string("\xFF\xFE\x00\xDC\x00\xD8", 6), "\uFFFD\uFFFD", "utf-16le"},  // a lone low, a last high
      {"Se\xC3\xB1or \xE2\x82\xAC", "Señor €", "utf-8"},
      {std::string("h\0o\0l\0a\0", 8), "hola", "utf-8"},  // UTF-16 without a mark is UTF-8 with NULs
      {"caf\xE9 \x93hola\x94", "café \u0093hola\u0094", "latin-1"},  // no code-page table
      {"\xC0\xAF", "\u00C0\u00AF", "latin-1"},                          // overlong form
      {"\xED\xA0\x80", "\u00ED\u00A0\u0080", "latin-1"},                 // encoded surrogate
      {"\xF4\x90\x80\x80", "\u00F4\u0090\u0080\u0080", "latin-1"},       // above U+10FFFF
  };
  for (const Caso& c : casos) {
    const TextoDecodificado d = decodificar_texto(b(c.bytes));
    EXPECT_EQ(d.texto, c.texto) << c.bytes;
    EXPECT_EQ(d.codificacion, c.codificacion) << c.bytes;
  }
}

TEST(TextoPlano, Limpia) {
  struct Caso {
    std::string entrada;
    std::string limpio;
  };
  const std::vector<Caso> casos = {
      {"a\r\nb\rc\nd", "a\nb\nc\nd"},
      {std::string("a\r\0\nb", 5), "a\n\nb"},  // the dropped NUL clears the CR mark
      {"a\r\r\nb", "a\n\nb"},
      {"x \t\n\n\ny\t ", "x\n\n\ny"},  // blank lines stay, trailing blanks go
      {"p1\fp2\vp3", "p1\np2\np3"},
      {"  sangría\n\u00A0\u3000\n  fin \u2003", "sangría\n\n  fin"},
      {"\x01\x1F\x7F" "a\uFFFE\uFFFF\uFEFF\u0085b", "a\uFEFF\u0085b"},  // C1 and BOM are kept
      {"a\tb", "a\tb"},
      {"bad\xFF" "byte", "bad\uFFFDbyte"},
      {" \n\t\r\n", ""},
      {"línea\u2028otra", "línea\u2028otra"},  // U+2028 is no line feed here
  };
  for (const Caso& c : casos) EXPECT_EQ(limpiar_texto(c.entrada), c.limpio) << c.entrada;
}

TEST(TextoPlano, Parrafos) {
  struct Caso {
    std::string texto;
    std::vector<std::string_view> parrafos;
  };
  const std::vector<Caso> casos = {
      {"a\n\n\n\nb\n\n  \n\nc", {"a", "b", "c"}},
      {"uno\n\n\ndos", {"uno", "dos"}},  // the third line feed is trimmed off "dos"
      {"una línea\notra", {"una línea\notra"}},
      {"", {}},
      {"\n\n\n\n", {}},
      {" x \n\n\u00A0y\u3000", {"x", "y"}},
  };
  for (const Caso& c : casos) {
    const std::vector<std::string_view> p = chunking::parrafos(c.texto);
    EXPECT_EQ(p, c.parrafos) << c.texto;
    for (std::string_view v : p) EXPECT_TRUE(v.data() >= c.texto.data() && v.data() + v.size() <= c.texto.data() + c.texto.size());
  }
}

TEST(TextoPlano, TextoGrande) {
  // A whole document's worth of CR LF lines with trailing blanks, and invalid bytes.
  std::string entrada;
  std::string esperado;
  for (int i = 0; i < 200000; ++i) {
    entrada += "renglón " + std::to_string(i) + " \t\r\n";
    esperado += "renglón " + std::to_string(i) + "\n";
  }
  esperado.pop_back();
  const TextoDecodificado d = decodificar_texto(b(entrada));
  EXPECT_EQ(d.codificacion, "utf-8");
  EXPECT_EQ(d.texto, esperado);
}

}  // namespace
