// Page text of the PDF reader: the content interpreter, string bytes, numbers, page
// fonts and the content streams of each page.
#include "documentos/pdf_texto.h"

#include <gtest/gtest.h>

#include <string>

#include "documentos/pdf_constructor.h"

namespace extraccion {
namespace {

using prueba_pdf::ConstructorPdf;
using prueba_pdf::OpcionesFlujo;
using prueba_pdf::Xref;

std::string interpretar(std::string_view contenido, const FuentesPagina& fuentes = {},
                        std::uint64_t* ilegibles = nullptr) {
  std::uint64_t n = 0;
  auto texto = interpretar_contenido(contenido, fuentes, n);
  if (ilegibles) *ilegibles = n;
  return texto;
}

TEST(Interprete, TablaDeOperadores) {
  struct Caso {
    std::string_view contenido;
    std::string_view texto;
  };
  const Caso casos[] = {
      {"BT (Hol) Tj (a) Tj ET", "Hola"},  // no move between two shows: no space
      {"BT (a) Tj 0 -14 Td (b) Tj ET", "a\nb"},
      {"BT (a) Tj 20 0.5 Td (b) Tj ET", "a b"},
      {"BT (a) Tj 0 1.5 Td (b) Tj ET", "ab"},
      {"BT (a) Tj 0 1.6 TD (b) Tj ET", "a\nb"},
      {"BT [(a) -250 (b)] TJ ET", "a b"},
      {"BT [(a) -120 (b)] TJ ET", "a b"},
      {"BT [(a) -100 (b)] TJ ET", "ab"},
      {"BT [(a) -119.99 (b) 300 (c)] TJ ET", "abc"},
      {"BT (a) Tj T* [-300 (b)] TJ ET", "a\nb"},
      {"BT [-300 (b)] TJ ET", " b"},  // at the very start a kerning still spaces
      {"BT (a) Tj T* T* (b) Tj ET", "a\nb"},
      {"BT (a) Tj (b) ' ET", "a\nb"},
      {"BT (a) Tj 1 2 (b) \" ET", "a\nb"},
      {"BT (b) ' ET", "b"},  // nothing to break at the start of the page
      {"1 0 0 1 100 700 Tm (a) Tj 1 0 0 1 100 680 Tm (b) Tj", "a\nb"},
      {"1 0 0 1 100 700 Tm (a) Tj 1 0 0 1 150 700 Tm (b) Tj", "a b"},
      // BT puts the pen at 0 but keeps the last show.
      {"BT 100 700 Td (a) Tj ET BT 100 700 Td (b) Tj ET", "ab"},
      {"BT 100 700 Td (a) Tj ET BT 100 680 Td (b) Tj ET", "a\nb"},
      {"BT (a) Tj ET BT (b) Tj ET", "ab"},
      {"BT (a ) Tj 50 0 Td (b) Tj ET", "a b"},
      // An operand that is no number leaves its coordinate as it was.
      {"BT (a) Tj /x -14 Td (b) Tj ET", "a\nb"},
      {"BT (a) Tj 30 /y Td (b) Tj ET", "a b"},
      // Operands do not survive another operator.
      {"BT (a) Tj 0 -14 q Td (b) Tj ET", "ab"},
      {"BT <48656C6C6F> Tj <486> Tj ET", "HelloH`"},
      {"BT (sin operador) ET", ""},
      {"BT [(a)] TJ 5 Tj ET", "a"},
  };
  for (const auto& c : casos) EXPECT_EQ(interpretar(c.contenido), c.texto) << c.contenido;
}

// Operators read what they use from the top of the operands: a million operands before
// one show leave the string beneath them the topmost string, and of many numbers the
// last ones count.
TEST(Interprete, MuchosOperandosAntesDeUnOperador) {
  std::string contenido = "BT (antes) Tj (hola) ";
  for (int i = 0; i < 1000000; ++i) contenido += "1 ";
  EXPECT_EQ(interpretar(contenido + "Tj ET"), "anteshola");
  EXPECT_EQ(interpretar("BT (a) Tj 9 9 9 9 9 9 9 1 0 0 1 0 -20 Tm (b) Tj ET"), "a\nb");
  EXPECT_EQ(interpretar("BT [(x) -300 (y)] (z) 1 2 3 4 5 6 7 8 TJ ET"), "x y");
  EXPECT_EQ(interpretar("BT (a) Tj 1 2 3 4 5 6 7 8 9 0 -14 Td (b) Tj ET"), "a\nb");
}

TEST(Interprete, NaNCuentaComoIgual) {
  std::string texto = "a";
  ShowPrevio previo = std::make_pair(0.0 / 0.0, 0.0);
  mover_pluma(texto, 5, 0, previo);
  EXPECT_EQ(texto, "a");
  mover_pluma(texto, 6, 0, previo);
  EXPECT_EQ(texto, "a ");
}

TEST(BytesDeCadena, EscapesYHex) {
  struct Caso {
    std::string_view token;
    std::string bytes;
  };
  const Caso casos[] = {
      {"(a\\nb\\rc\\td\\be\\ff)", "a\nb\rc\td\be\ff"},
      {"(\\101\\60\\0619)", "A0" "19"},
      {"(\\501)", "A"},  // modulo 256
      {"(uno\\\ndos\\\r\ntres\\\rcuatro)", "unodostrescuatro"},
      {"(\\(\\)\\\\\\q)", "()\\q"},
      {"(linea\nsigue)", "linea\nsigue"},
      {"(fin\\)", "fin"},
      {"<41 42\n4>", "AB@"},
      {"<4x1>", "A"},
      {"<>", ""},
      {"(", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(bytes_de_cadena(c.token), c.bytes) << c.token;
}

TEST(LeerNumero, FormasDecimales) {
  struct Caso {
    std::string_view token;
    std::optional<double> valor;
  };
  const Caso casos[] = {
      {"12", 12},     {"-3.5", -3.5}, {".5", 0.5},  {"5.", 5},     {"+2", 2},
      {"1e3", 1000},  {"-1.5E-1", -0.15}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
      {"1e", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(leer_numero(c.token), c.valor) << c.token;
}

// A page whose fonts are F1 (WinAnsi), F2 (Type0 without a map) and F3 (a map).
struct DocumentoDeFuentes {
  ConstructorPdf c;
  TablaObjetos objetos;
  DocumentoDeFuentes() {
    c.objeto(5, "<< /F1 6 0 R /F2 << /Subtype /Type0 >> % nota\n /F3 7 0 R /F4 99 0 R /F5 (x) >>")
        .objeto(6, "<< /Subtype /Type1 /Encoding /WinAnsiEncoding >>")
        .objeto(7, "<< /Subtype /Type0 /ToUnicode 8 0 R >>")
        .flujo(8, "", "begincodespacerange <0000> <FFFF> endcodespacerange "
                      "beginbfchar <0001> <0048> <0002> <0069> endbfchar");
    objetos = indexar_objetos(c.bytes());
  }
};

TEST(FuentesDePagina, EntradasYSusFuentes) {
  DocumentoDeFuentes d;
  CacheFuentes cache(d.objetos);
  PaginaPdf pagina{"<< /Type /Page >>", "<< /Font 5 0 R >>"};
  auto fuentes = fuentes_de_pagina(pagina, d.objetos, cache);
  ASSERT_EQ(fuentes.size(), 3u);
  EXPECT_TRUE(fuentes.contains("F1"));
  EXPECT_TRUE(fuentes.contains("F2"));
  EXPECT_TRUE(fuentes.contains("F3"));
  EXPECT_EQ(fuentes.buscar("F4"), nullptr);
  // The same fonts come back from the cache for another page.
  auto otra = fuentes_de_pagina(pagina, d.objetos, cache);
  ASSERT_NE(fuentes.buscar("F1"), nullptr);
  EXPECT_EQ(otra.buscar("F1"), fuentes.buscar("F1"));

  std::uint64_t ilegibles = 0;
  EXPECT_EQ(interpretar("BT /F1 1 Tf (\x93x\x94) Tj /F9 1 Tf ( \x93) Tj /F3 1 Tf <00010002> Tj "
                        "/F2 1 Tf (a) Tj [(b) (c)] TJ ET",
                        fuentes, &ilegibles),
            "\xE2\x80\x9Cx\xE2\x80\x9D \xC2\x93Hi");
  EXPECT_EQ(ilegibles, 3u);
}

// F1: every glyph 0.5 em wide and the space 0.25 em (a word space from 0.125 em on);
// F3: no widths, so its glyphs do not move the pen.
FuentesPagina fuentes_con_anchos() {
  static const std::string anchos = [] {
    std::string w = "[250";
    for (int c = 33; c <= 126; ++c) w += " 500";
    return w + "]";
  }();
  static const std::string f1 = "<< /Subtype /Type1 /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /Widths " +
                                anchos + " >>";
  static const std::string f3 = "<< /Subtype /Type1 /Encoding /WinAnsiEncoding >>";
  static const TablaObjetos objetos;
  static CacheFuentes cache(objetos);
  return {{"F1", cache.fuente(f1)}, {"F3", cache.fuente(f3)}};
}

// Where the widths are known, a show moves the pen past its glyphs: a line drawn in
// pieces, a kerning or a character spacing joins; a gap as wide as a word space
// separates. At size 10 an F1 glyph is 5 units wide and a word space 1.25 or more.
TEST(Interprete, EspaciosYLineasConLosAnchosDeLaFuente) {
  struct Caso {
    std::string_view contenido;
    std::string_view texto;
  };
  const Caso casos[] = {
      // A line cut in two where Ghostscript cuts it: the second piece starts where the
      // first ends, or a kerning away.
      {"BT /F1 10 Tf 100 700 Td (ta) Tj 10 0 Td (king) Tj ET", "taking"},
      {"BT /F1 10 Tf 100 700 Td (ta) Tj 10.5 0 Td (king) Tj ET", "taking"},
      {"BT /F1 10 Tf 100 700 Td (ta) Tj 9.5 0 Td (king) Tj ET", "taking"},
      {"BT /F1 10 Tf 100 700 Td (ta) Tj 12 0 Td (king) Tj ET", "ta king"},
      {"BT /F1 10 Tf 100 700 Td (stop) Tj 22.5 0 Td (taking) Tj ET", "stop taking"},
      // Without widths every sideways move is a space.
      {"BT /F3 10 Tf 100 700 Td (ta) Tj 10 0 Td (king) Tj ET", "ta king"},
      // TJ numbers are the gap: kerning joins, a word space separates, a justified
      // space glyph stays one space.
      {"BT /F1 10 Tf [(sto) -60 (p)] TJ ET", "stop"},
      {"BT /F1 10 Tf [(sto) -120 (p)] TJ ET", "stop"},
      {"BT /F1 10 Tf [(o) 40 (rd) -8 (er)] TJ ET", "order"},
      {"BT /F1 10 Tf [(stop) -130 (taking)] TJ ET", "stop taking"},
      {"BT /F1 10 Tf [(a) -200 ( ) -203 (b)] TJ ET", "a b"},
      {"BT /F1 10 Tf [(a) -60 -70 (b)] TJ ET", "a b"},
      // A font without widths: the word space is 0.15 of the size.
      {"BT /F3 10 Tf [(a) -140 (b)] TJ ET", "ab"},
      {"BT /F3 10 Tf [(a) -160 (b)] TJ ET", "a b"},
      // A trailing adjustment counts in the gap to the next show.
      {"BT /F1 10 Tf 100 700 Td [(ta) -100] TJ 11 0 Td (king) Tj ET", "taking"},
      {"BT /F1 10 Tf 100 700 Td [(ta) -300] TJ 13 0 Td (king) Tj ET", "ta king"},
      // Across the baseline: half the size is a new line, a superscript is not.
      {"BT /F1 10 Tf 100 700 Td (m) Tj 5 4 Td (2) Tj ET", "m2"},
      {"BT /F1 10 Tf 100 700 Td (a) Tj 0 -12 Td (b) Tj ET", "a\nb"},
      // A jump back before the start of the last show is another piece of text.
      {"BT /F1 10 Tf 300 700 Td (ab) Tj -200 0 Td (cd) Tj ET", "ab cd"},
      {"BT /F1 10 Tf 300 700 Td (ab) Tj 0 0 Td (ab) Tj ET", "abab"},
      // The pen follows the text matrix's scale (size 1, matrix 10)...
      {"BT /F1 1 Tf 10 0 0 10 100 700 Tm (ta) Tj 1 0 Td (king) Tj 0 -1.4 Td (x) Tj ET", "taking\nx"},
      // ...the transformation matrix, kept by q and Q...
      {"q 1 0 0 1 72 700 cm BT /F1 10 Tf (a) Tj ET Q q 1 0 0 1 72 686 cm BT /F1 10 Tf (b) Tj ET Q", "a\nb"},
      {"q 2 0 0 2 0 0 cm BT /F1 10 Tf 50 350 Td (ta) Tj 10 0 Td (king) Tj ET Q", "taking"},
      {"BT /F1 10 Tf q /F3 10 Tf Q 100 700 Td (ta) Tj 10 0 Td (king) Tj ET", "taking"},
      {"Q Q q BT /F1 10 Tf 100 700 Td (ta) Tj 10 0 Td (king) Tj ET", "taking"},
      // ...rotated text...
      {"BT /F1 10 Tf 0 1 -1 0 100 100 Tm (ta) Tj 0 1 -1 0 100 110 Tm (king) Tj ET", "taking"},
      {"BT /F1 10 Tf 0 1 -1 0 100 100 Tm (ta) Tj 0 1 -1 0 100 113 Tm (king) Tj ET", "ta king"},
      // ...and the character spacing, horizontal scaling and word spacing.
      {"BT /F1 10 Tf 2 Tc 100 700 Td (ta) Tj 14 0 Td (k) Tj ET", "tak"},
      {"BT /F1 10 Tf 50 Tz 100 700 Td (ta) Tj 5 0 Td (k) Tj ET", "tak"},
      {"BT /F1 10 Tf 5 Tw 100 700 Td (a b) Tj 17.5 0 Td (c) Tj ET", "a bc"},
      // T*, ' and " move by the leading.
      {"BT /F1 10 Tf 12 TL 100 700 Td (a) Tj T* (b) Tj 5 0 Td (c) Tj ET", "a\nbc"},
      {"BT /F1 10 Tf 100 700 Td 0 -12 TD (a) Tj (b) ' 5 0 Td (c) Tj ET", "a\nbc"},
  };
  const FuentesPagina fuentes = fuentes_con_anchos();
  for (const auto& c : casos) EXPECT_EQ(interpretar(c.contenido, fuentes), c.texto) << c.contenido;
}

TEST(LeerPaginas, ContenidoPartidoYPaginasIlegibles) {
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] >>")
      .objeto(3, "<< /Type /Page /Contents [20 0 R 21 0 R 99 0 R] >>")
      .objeto(4, "<< /Type /Page /Contents 22 0 R >>")
      .objeto(5, "<< /Type /Page /Contents 23 0 R >>")
      .objeto(6, "<< /Type /Page /Contents 24 0 R >>")
      .flujo(20, "", "BT (Hola) Tj 0 -14")
      .flujo(21, "", "Td (mundo) Tj ET")
      .flujo(22, "/Filter /LZWDecode", "x", {.flate = false})
      .flujo(23, "", "BT (fin) Tj ET")
      .objeto(24, "[20 0 R]");  // `Contents` naming an array object is not followed
  auto objetos = indexar_objetos(c.bytes());
  Presupuesto p;
  auto lectura = leer_paginas(objetos, buscar_paginas(objetos), p);
  EXPECT_FALSE(lectura.agotado);
  EXPECT_EQ(lectura.texto, "Hola\nmundo\n\nfin\n");
  EXPECT_EQ(lectura.ilegibles, 2u);
}

TEST(LeerPaginas, DosContenidosDe64MibAgotanElPresupuesto) {
  const std::string z = prueba_pdf::ceros_comprimidos(100u << 20);
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>")
      .objeto(3, "<< /Type /Page /Contents 5 0 R >>")
      .objeto(4, "<< /Type /Page /Contents 5 0 R >>")
      .crudo("5 0 obj << /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >> stream\n" + z +
             "\nendstream endobj\n");
  auto objetos = indexar_objetos(c.bytes());
  Presupuesto p;
  EXPECT_TRUE(leer_paginas(objetos, buscar_paginas(objetos), p).agotado);
}

}  // namespace
}  // namespace extraccion
