// Tokens and dictionary accessors of the PDF reader.
#include "documentos/pdf_lexico.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace extraccion {
namespace {

std::optional<std::string> token(std::string_view texto, std::size_t desde = 0) {
  auto t = siguiente_token(texto, desde);
  if (!t) return std::nullopt;
  return std::string(t->vista);
}

TEST(TokenPdf, CadaFormaTerminaDondeDebe) {
  struct Caso {
    std::string_view texto;
    std::optional<std::string_view> esperado;
  };
  const Caso casos[] = {
      {"  % comentario\r\n<< /A << /B 1 >> /C (x >> y) >> resto", "<< /A << /B 1 >> /C (x >> y) >>"},
      // A hex string right before the closing ">>" closes the dictionary one ">" early.
      {"<< /A <41>>>", "<< /A <41>>"},
      {"<< /A 1", "<< /A 1"},
      {"<4142> x", "<4142>"},
      {"<4142", std::nullopt},
      {"[1 [2 3] (a]b) <5D>] x", "[1 [2 3] (a]b) <5D>]"},
      {"[1 <41", std::nullopt},
      {"[1 2", "[1 2"},
      {"(a (b) \\) c) d", "(a (b) \\) c)"},
      {"(sin cierre", "(sin cierre"},
      {"/Nombre/Otro", "/Nombre"},
      {"/ x", "/"},
      {"12.5 0 R", "12.5"},
      {"BT/F1 12 Tf", "BT"},
      {") resto", ")"},
      {">", ">"},
      {"", std::nullopt},
      {" \t\r\n\f% solo un comentario", std::nullopt},
  };
  for (const auto& c : casos) {
    auto t = token(c.texto);
    EXPECT_EQ(t, c.esperado ? std::optional<std::string>(std::string(*c.esperado)) : std::nullopt)
        << c.texto;
  }
}

TEST(TokenPdf, SiguienteQuedaJustoDespues) {
  std::string_view texto = "/A<<>>[](x)<00>1";
  std::vector<std::string> vistos;
  std::size_t p = 0;
  while (auto t = siguiente_token(texto, p)) {
    vistos.emplace_back(t->vista);
    p = t->siguiente;
  }
  EXPECT_EQ(vistos, (std::vector<std::string>{"/A", "<<>>", "[]", "(x)", "<00>", "1"}));
}

TEST(ValorDeClave, SoloElNivelSuperiorYLaPrimeraCoincidencia) {
  std::string_view dic =
      "<< /Sub << /Length 99 >> /Length 12 /Length 13 /Ref 7 0 R /Kids [4 0 R 5 0 R] "
      "% /Falsa 1\n /Nombre /Pa#20ge /Real 1.5 /Neg -3 /Mas +4 /Texto (<< >>) >>";
  EXPECT_EQ(valor_de_clave(dic, "Length"), "12");
  EXPECT_EQ(valor_de_clave(dic, "Ref"), "7 0 R");
  EXPECT_EQ(valor_de_clave(dic, "Kids"), "[4 0 R 5 0 R]");
  EXPECT_EQ(valor_de_clave(dic, "Falsa"), std::nullopt);
  EXPECT_EQ(valor_de_clave(dic, "Nada"), std::nullopt);
  EXPECT_EQ(nombre_de_clave(dic, "Nombre"), "Pa#20ge");  // escapes stay as written
  EXPECT_EQ(nombre_de_clave(dic, "Length"), std::nullopt);
  EXPECT_EQ(entero_de_clave(dic, "Length"), 12);
  EXPECT_EQ(entero_de_clave(dic, "Neg"), -3);
  EXPECT_EQ(entero_de_clave(dic, "Mas"), 4);
  EXPECT_EQ(entero_de_clave(dic, "Real"), std::nullopt);
  EXPECT_EQ(entero_de_clave(dic, "Ref"), std::nullopt);
  EXPECT_EQ(referencia_de_clave(dic, "Ref"), 7u);
  EXPECT_EQ(referencia_de_clave(dic, "Kids"), std::nullopt);
  EXPECT_EQ(referencias_de_clave(dic, "Kids"), (std::vector<std::uint64_t>{4, 5}));
  EXPECT_EQ(referencias_de_clave(dic, "Ref"), (std::vector<std::uint64_t>{7}));
  EXPECT_TRUE(referencias_de_clave(dic, "Nada").empty());
  // A value is looked for from any text that starts at an entry, without "<<".
  EXPECT_EQ(entero_de_clave("/N 3 /First 17", "First"), 17);
  // The middle word of a reference may be anything; a first word that is no number is
  // skipped.
  EXPECT_EQ(referencias_de_clave("<< /K [1 x R y 0 R 2 0 R] >>", "K"),
            (std::vector<std::uint64_t>{1, 2}));
}

TEST(ValoresDeLaTablaHex, ComprobarValorYLeerReferencia) {
  struct Caso {
    std::string_view hex;
    std::size_t i;
    std::optional<std::uint16_t> esperado;
  };
  const Caso casos[] = {
      {"0041", 0, 0x0041}, {"00410042", 1, 0x0042}, {"fFfF", 0, 0xFFFF},
      {"+041", 0, 0x041},  {"+0A1", 0, 0x0A1}, {"00+1", 0, std::nullopt}, {"004", 0, std::nullopt},
      {"0041", 1, std::nullopt}, {"00g1", 0, std::nullopt}, {"\xC3\xA9" "00", 0, std::nullopt},
      {"0041", std::size_t(-1), std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(comprobar_valor(c.hex, c.i), c.esperado) << c.hex;

  EXPECT_EQ(leer_referencia("Im1 12 0 R\n"), 12u);
  EXPECT_EQ(leer_referencia("Im1 +12 0 R /Otra"), 12u);
  EXPECT_EQ(leer_referencia("Im1 12 0 R>>"), std::nullopt);  // the "R" is glued to ">>"
  EXPECT_EQ(leer_referencia("Im1 12 0"), std::nullopt);
  EXPECT_EQ(leer_referencia("Im1 -12 0 R"), std::nullopt);
  EXPECT_EQ(leer_referencia("Im1 18446744073709551616 0 R"), std::nullopt);
  EXPECT_EQ(leer_referencia("Im1 18446744073709551615 0 R"), 18446744073709551615u);
}

}  // namespace
}  // namespace extraccion

namespace extraccion {
namespace {

// Every token read with the memory of structure ends is the token read without it,
// from every start position, also after the memory has seen the same text from other
// starts and through views that start later or end earlier.
TEST(MemoriaTokens, LosTokensNoCambian) {
  const std::string_view textos[] = {
      "1 0 obj << 2 0 obj << 3 0 obj << /A (x) >>",
      "<< << >> << (a(b)c\\)) [1 <41> [2] (]) ] >> >> >> >>",
      "[ [ [ <41 [ ( ( ) ] ] ]",
      "[1 [2 [3 <4",
      "((((((a\\(b)c)",
      "<<<<>>>><<>>>> << /K <4142>>> >>",
      "< < < > <<",
      "% c\n<< /A [ (x) <<>> ] >> [ << ( >> ) >> ]",
  };
  for (auto texto : textos) {
    std::vector<std::optional<std::pair<std::string, std::size_t>>> sin;
    for (std::size_t p = 0; p <= texto.size(); ++p) {
      auto t = siguiente_token(texto, p);
      sin.push_back(t ? std::optional(std::pair(std::string(t->vista), t->siguiente)) : std::nullopt);
    }
    MemoriaTokens memoria(texto);
    for (int vuelta = 0; vuelta < 2; ++vuelta) {
      // Backwards first, so inner structures are met before the outer ones.
      for (std::size_t k = 0; k <= texto.size(); ++k) {
        std::size_t p = vuelta == 0 ? texto.size() - k : k;
        auto t = siguiente_token(texto, p);
        auto con = t ? std::optional(std::pair(std::string(t->vista), t->siguiente)) : std::nullopt;
        EXPECT_EQ(con, sin[p]) << texto << " @" << p;
      }
    }
    // Views that start later and end with the text (as the values of objects do), and
    // views that end earlier.
    for (std::size_t inicio = 0; inicio <= texto.size(); ++inicio) {
      std::string_view vista = texto.substr(inicio);
      std::string copia(vista);
      for (std::size_t p = 0; p <= vista.size(); ++p) {
        auto a = siguiente_token(vista, p);
        auto b = siguiente_token(copia, p);
        ASSERT_EQ(a.has_value(), b.has_value()) << vista << " @" << p;
        if (a) {
          EXPECT_EQ(a->vista, b->vista) << vista << " @" << p;
        }
      }
    }
    for (std::size_t corte = 0; corte <= texto.size(); ++corte) {
      std::string_view vista = texto.substr(0, corte);
      for (std::size_t p = 0; p <= corte; ++p) {
        std::string copia(vista);
        auto a = siguiente_token(vista, p);
        auto b = siguiente_token(copia, p);  // not registered: read without the memory
        ASSERT_EQ(a.has_value(), b.has_value()) << vista << " @" << p;
        if (a) {
          EXPECT_EQ(a->vista, b->vista) << vista << " @" << p;
        }
      }
    }
  }
}

// What the accessors answer on the dictionaries of a registered text is what they
// answer without the memory, however often and in whatever order they are asked, with
// many more dictionaries and keys than the memory has places for.
TEST(MemoriaTokens, LasRespuestasDeLosDiccionariosNoCambian) {
  std::string texto;
  std::vector<std::pair<std::size_t, std::size_t>> dics;
  for (int d = 0; d < 3000; ++d) {
    std::string dic = "<< /Type /" + std::string(d % 2 == 0 ? "Page" : "Pages") + " /Kids [" +
                      std::to_string(d) + " 0 R " + std::to_string(d + 1) + " 0 R] /Resources " +
                      (d % 3 == 0 ? std::to_string(d) + " 0 R" : std::string("<< /Font << /F1 1 0 R >> >>")) +
                      " /N " + std::to_string(d) + " /Pad (" + std::string(100 + d % 50, 'x') + ")" +
                      (d % 5 == 0 ? " /Contents 7 0 R" : " /Contents [1 0 R 2 0 R]") + " >>";
    dics.emplace_back(texto.size(), dic.size());
    texto += dic + "\n";
  }
  auto igual = [](std::optional<std::string_view> a, std::optional<std::string_view> b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  };
  MemoriaTokens memoria(texto);
  const std::string_view claves[] = {"Type", "Kids", "Resources", "N", "Contents", "Falta", "Pad"};
  int distintas = 0;
  for (int vuelta = 0; vuelta < 3; ++vuelta) {
    for (std::size_t i = 0; i < dics.size(); ++i) {
      const auto [inicio, largo] = dics[vuelta == 1 ? dics.size() - 1 - i : (i * 7) % dics.size()];
      const std::string_view vista(texto.data() + inicio, largo);
      const std::string copia(vista);  // not registered: read without the memory
      for (auto clave : claves) {
        for (int dos_veces = 0; dos_veces < 2; ++dos_veces) {
          distintas += !igual(valor_de_clave(vista, clave), valor_de_clave(copia, clave));
          distintas += referencia_de_clave(vista, clave) != referencia_de_clave(copia, clave);
          distintas += referencias_de_clave(vista, clave) != referencias_de_clave(copia, clave);
          distintas += es_nombre(vista, clave, "Page") != (nombre_de_clave(copia, clave) == "Page");
        }
      }
    }
  }
  EXPECT_EQ(distintas, 0);
}

}  // namespace
}  // namespace extraccion
