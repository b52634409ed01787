// Chunking of a document's text: paragraphs, sentence packing, the overlap, the hard
// cut with its byte rule, and the short last chunk.
#include "documentos/chunking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using chunking::partir_en_trozos;

std::size_t caracteres(const std::string& t) {
  std::size_t n = 0;
  for (unsigned char c : t) n += (c & 0xC0) != 0x80;
  return n;
}

std::vector<std::size_t> largos(const std::vector<std::string>& trozos) {
  std::vector<std::size_t> v;
  for (const std::string& t : trozos) v.push_back(caracteres(t));
  return v;
}

// A paragraph of `n` characters made of five-letter words and spaces, no full stop.
std::string parrafo(std::size_t n, char letra = 'a') {
  std::string p;
  while (p.size() < n) p += (p.size() % 6 == 5) ? ' ' : letra;
  if (p.back() == ' ') p.back() = letra;
  return p;
}

TEST(Chunking, SinTexto) {
  for (const char* t : {"", "   ", "\n\n\n", "\t\u00A0\u3000 \n"}) EXPECT_TRUE(partir_en_trozos(t).empty()) << t;
}

TEST(Chunking, LargosDeParrafosYPalabras) {
  struct Caso {
    const char* que;
    std::string texto;
    std::vector<std::size_t> largos;
  };
  const std::vector<Caso> casos = {
      {"1200 caracteres", parrafo(1200), {1200}},
      {"1201 sin punto y espacio", std::string(1201, 'x'), {1201}},
      {"una palabra de 5000", std::string(5000, 'x'), {1600, 1600, 1600, 200}},
      {"una palabra de 4850", std::string(4850, 'x'), {1600, 1600, 1651}},
      {"5000 letras acentuadas", [] { std::string s; for (int i = 0; i < 5000; ++i) s += "é"; return s; }(),
       {1600, 1600, 1600, 200}},
  };
  for (const Caso& c : casos) EXPECT_EQ(largos(partir_en_trozos(c.texto)), c.largos) << c.que;
  const auto t = partir_en_trozos(std::string(4850, 'x'));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[2], std::string(1600, 'x') + "\n" + std::string(50, 'x'));
}

TEST(Chunking, TresParrafosConSolape) {
  const std::string a = parrafo(500, 'a'), b = parrafo(500, 'b'), c = parrafo(500, 'c');
  const auto t = partir_en_trozos(a + "\n\n" + b + "\n\n\n" + c);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], a + "\n" + b);
  EXPECT_EQ(caracteres(t[0]), 1001u);
  // The overlap: the last 200 characters of the first chunk from their first space on.
  const std::string cola = t[0].substr(t[0].size() - 200);
  const std::string solape = cola.substr(cola.find(' ') + 1);
  EXPECT_EQ(t[1], solape + "\n" + c);
}

TEST(Chunking, UnTrozoCortoSeRepiteEntero) {
  const std::string corto = parrafo(150, 'a'), largo = parrafo(1100, 'b');
  const auto t = partir_en_trozos(corto + "\n\n" + largo);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], corto);
  EXPECT_EQ(t[1], corto + "\n" + largo);
}

TEST(Chunking, Frases) {
  // Paragraphs over 1200 characters are packed by sentences; where the first piece
  // ends shows where a sentence ended.
  const std::string z = parrafo(1250, 'z');
  struct Caso {
    const char* que;
    std::string texto;
    std::string primero;
  };
  const std::vector<Caso> casos = {
      {"una abreviatura termina la frase", parrafo(1000, 'x') + " Sr. " + parrafo(600, 'y'),
       parrafo(1000, 'x') + " Sr."},
      {"la segunda blanca se queda", "Uno.  Dos. " + z, "Uno.  Dos."},
      {"decimal y punto con salto no cortan", "La tasa es 3.5 por ciento.\nSigue igual. " + z,
       "La tasa es 3.5 por ciento.\nSigue igual."},
      {"un párrafo de 1200 no se parte", "Uno. Dos. " + parrafo(1190, 'z'), "Uno. Dos. " + parrafo(1190, 'z')},
  };
  for (const Caso& c : casos) {
    const auto t = partir_en_trozos(c.texto);
    ASSERT_FALSE(t.empty()) << c.que;
    EXPECT_EQ(t[0], c.primero) << c.que;
  }
}

TEST(Chunking, CorteDuroPorBytes) {
  // 700 accented letters (1400 bytes) then a space: the space's byte offset is 1400,
  // usable; the chunk before it has 700 characters.
  std::string acentos;
  for (int i = 0; i < 700; ++i) acentos += "é";
  const auto t = partir_en_trozos(acentos + " " + std::string(1200, 'x'));
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], acentos);
  // 425 accented letters (850 bytes) then a space at byte 850: usable.
  std::string a425;
  for (int i = 0; i < 425; ++i) a425 += "é";
  const auto u = partir_en_trozos(a425 + " " + std::string(1300, 'x'));
  ASSERT_GE(u.size(), 2u);
  EXPECT_EQ(u[0], a425);
  // A last space at byte 800 is too close to the start: the cut falls at 1600.
  const auto v = partir_en_trozos(std::string(800, 'y') + " " + std::string(1300, 'x'));
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(caracteres(v[0]), 1600u);
  EXPECT_EQ(v[0], std::string(800, 'y') + " " + std::string(799, 'x'));
}

TEST(Chunking, CrLfNoSeparaParrafos) {
  const std::string a = parrafo(700, 'a'), b = parrafo(700, 'b');
  const auto t = partir_en_trozos(a + "\r\n\r\n" + b);
  // One paragraph of 1404 characters without ". ": one piece, under the hard maximum.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], a + "\r\n\r\n" + b);
}

}  // namespace
