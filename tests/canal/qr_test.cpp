#include "canal/qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using std::string;

// A text of exactly `n` bytes in four pieces, all lowercase so that it is encoded in
// byte mode and the standard's byte capacities apply.
string cuatro_piezas(std::size_t n) { return "a,b,c," + string(n - 6, 'd'); }

// The symbol's module (r, c) inside the matrix.
bool modulo(const qr::MatrizQr& m, std::size_t r, std::size_t c) {
  return m.modulos[(r + 4) * m.lado + (c + 4)];
}

// Checks the parts of the symbol a scanner locates and reads first, which shows that
// the matrix is neither shifted, mirrored, transposed nor inverted: the three finder
// patterns with their separators, the dark module, and both copies of the format
// information, which must agree and name level L.
void comprobar_estructura(const qr::MatrizQr& m) {
  ASSERT_GE(m.lado, 29u);
  ASSERT_EQ(m.modulos.size(), m.lado * m.lado);
  const std::size_t n = m.lado - 8;
  ASSERT_EQ((n - 17) % 4, 0u) << "width " << n << " is no QR version";
  for (std::size_t r = 0; r < m.lado; ++r) {
    for (std::size_t c = 0; c < m.lado; ++c) {
      if (r < 4 || c < 4 || r >= m.lado - 4 || c >= m.lado - 4) {
        ASSERT_FALSE(m.modulos[r * m.lado + c]) << "quiet zone at " << r << "," << c;
      }
    }
  }

  const std::size_t esquinas[3][2] = {{0, 0}, {0, n - 7}, {n - 7, 0}};
  for (const auto& e : esquinas) {
    for (int dr = -1; dr <= 7; ++dr) {
      for (int dc = -1; dc <= 7; ++dc) {
        const long r = static_cast<long>(e[0]) + dr, c = static_cast<long>(e[1]) + dc;
        if (r < 0 || c < 0 || r >= static_cast<long>(n) || c >= static_cast<long>(n)) continue;
        const int d = std::max(std::abs(dr - 3), std::abs(dc - 3));
        const bool oscuro = d <= 1 || d == 3;  // d == 2 ring and d == 4 separator light
        EXPECT_EQ(modulo(m, static_cast<std::size_t>(r), static_cast<std::size_t>(c)), oscuro)
            << "finder near " << e[0] << "," << e[1] << " at " << r << "," << c;
      }
    }
  }
  EXPECT_TRUE(modulo(m, n - 8, 8)) << "dark module";

  unsigned primera = 0, segunda = 0;
  auto bit = [](bool b, int i) { return (b ? 1u : 0u) << i; };
  for (int i = 0; i <= 5; ++i) primera |= bit(modulo(m, static_cast<std::size_t>(i), 8), i);
  primera |= bit(modulo(m, 7, 8), 6) | bit(modulo(m, 8, 8), 7) | bit(modulo(m, 8, 7), 8);
  for (int i = 9; i < 15; ++i) primera |= bit(modulo(m, 8, static_cast<std::size_t>(14 - i)), i);
  for (int i = 0; i < 8; ++i) segunda |= bit(modulo(m, 8, n - 1 - static_cast<std::size_t>(i)), i);
  for (int i = 8; i < 15; ++i)
    segunda |= bit(modulo(m, n - 15 + static_cast<std::size_t>(i), 8), i);
  EXPECT_EQ(primera, segunda) << "the two copies of the format information differ";
  const unsigned sin_mascara = primera ^ 0x5412u;
  const unsigned datos = sin_mascara >> 10;
  unsigned resto = datos;
  for (int i = 0; i < 10; ++i) resto = (resto << 1) ^ ((resto >> 9) * 0x537u);
  EXPECT_EQ(sin_mascara, (datos << 10) | (resto & 0x3FFu)) << "format information garbled";
  EXPECT_EQ(datos >> 3, 1u) << "error-correction level is not L";
}

TEST(GenerarQr, CuatroPiezasDeUnaLetraDanLaVersionUno) {
  auto m = qr::generar_qr("a,b,c,d");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->lado, 29u);
  EXPECT_EQ(m->modulos.size(), 841u);
  for (std::size_t i = 0; i < 4 * 29; ++i) EXPECT_FALSE(m->modulos[i]) << i;
  EXPECT_TRUE(m->modulos[4 * 29 + 4]);  // the corner of the top-left finder
  comprobar_estructura(*m);
}

TEST(GenerarQr, LaVersionMasPequenaQueCabe) {
  // Byte-mode capacities at level L: 17 bytes in version 1, 32 in version 2, 2953 in
  // version 40.
  struct Caso {
    std::size_t bytes, lado;
  };
  const Caso casos[] = {{7, 29}, {17, 29}, {18, 33}, {32, 33}, {33, 37}, {2953, 185}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.bytes);
    auto m = qr::generar_qr(cuatro_piezas(c.bytes));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->lado, c.lado);
    comprobar_estructura(*m);
  }
}

TEST(GenerarQr, UnTextoDeEmparejamientoRealista) {
  const string texto =
      "2@Zk3p9QxW1vB7mN2cR8tY5uL0oI4eA6sD9fG3hJ2kL7zX1cV5bN8mQ0wE4rT6yU9iO3pA5sD7fG1hJ4kL6zX8cV2b"
      "N5mQ7wE9rT1yU3iO5pA7sD9fG2hJ4kL6zX8cV0bN3m==,Qk1hY2tFbnRyZWdhRGVQcnVlYmFQYXJhRWxRUg==,"
      "c2VndW5kYUNsYXZlRGVQcnVlYmFQYXJhRWxRUjAx,UGllemFDdWFydGFEZVBydWViYQ==";
  auto m = qr::generar_qr(texto);
  ASSERT_TRUE(m);
  comprobar_estructura(*m);
}

TEST(GenerarQr, UnNulEnElTextoSeCodificaEntero) {
  const string con_nul("a,b,c,d\0e", 9);
  auto m = qr::generar_qr(con_nul);
  ASSERT_TRUE(m);
  comprobar_estructura(*m);
  // The string interface would have stopped at the NUL and encoded "a,b,c,d".
  EXPECT_NE(m->modulos, qr::generar_qr("a,b,c,d")->modulos);
}

TEST(GenerarQr, TextosRechazados) {
  const string casos[] = {
      "", "abcd", "a,b,c", "a,,b,c", "a,b,,c,d", "a,b,c,d,", ",a,b,c,d", ",,,", cuatro_piezas(2954),
  };
  for (const string& t : casos) {
    SCOPED_TRACE(t.substr(0, 20) + " (" + std::to_string(t.size()) + " bytes)");
    EXPECT_FALSE(qr::generar_qr(t));
  }
}

}  // namespace
