// Font decoders of the PDF reader: simple-font tables, glyph names, ToUnicode maps.
#include "documentos/pdf_fuentes.h"

#include "documentos/pdf_anchos.h"
#include "documentos/pdf_glifos.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "documentos/pdf_constructor.h"

namespace extraccion {
namespace {

std::string decodificar(const FuentePdf* fuente, std::string_view bytes,
                        std::uint64_t* ilegibles = nullptr) {
  std::string texto;
  std::uint64_t n = 0;
  decodificar_con_fuente(texto, fuente, bytes, n);
  if (ilegibles) *ilegibles = n;
  return texto;
}

std::string utf8(char32_t c) {
  std::string s;
  anadir_utf8(s, c);
  return s;
}

TEST(TablaDeCodificacion, BasesYSuMitadAlta) {
  struct Caso {
    std::optional<std::string_view> base;
    unsigned char byte;
    char32_t punto;
  };
  const Caso casos[] = {
      {"WinAnsiEncoding", 0x93, 0x201C}, {"WinAnsiEncoding", 0x81, 0x0081},
      {"WinAnsiEncoding", 0x80, 0x20AC}, {"WinAnsiEncoding", 0xE9, 0x00E9},
      {"MacRomanEncoding", 0x8E, 0x00E9}, {"MacRomanEncoding", 0xCA, 0x0020},
      {"MacRomanEncoding", 0xDB, 0x20AC}, {"MacRomanEncoding", 0xF0, 0xF8FF},
      {"StandardEncoding", 0xE9, 0x00E9}, {std::nullopt, 0xE9, 0x00E9},
      {"WinAnsiEncoding", 'A', 'A'},      {"MacRomanEncoding", 'z', 'z'},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(tabla_de_codificacion(c.base, std::nullopt).puntos[c.byte], c.punto)
        << c.base.value_or("(ninguna)") << " " << int(c.byte);
  }
}

TEST(TablaDeCodificacion, Differences) {
  auto t = tabla_de_codificacion(std::nullopt, "[ 65 /eacute /a /uni00F1 200 /Euro /nada ]");
  EXPECT_EQ(t.puntos[65], 0x00E9);
  EXPECT_EQ(t.puntos[66], 'a');
  EXPECT_EQ(t.puntos[67], 0x00F1);
  EXPECT_EQ(t.puntos[200], 0x20AC);
  EXPECT_EQ(t.puntos[201], 201u);  // "nada" is no glyph name: the entry stays, the code advances

  // Codes and names are PDF tokens, with or without blanks between them: what
  // Ghostscript writes ("[28/fi/fl]") and what other writers do.
  struct Caso {
    std::string_view diferencias;
    std::string esperado;  // bytes 1 to 4 decoded
  };
  const Caso casos[] = {
      {"[1/eacute/ntilde/aacute/o]", "\xC3\xA9\xC3\xB1\xC3\xA1o"},
      {"[ 1 /eacute /ntilde 4 /o ]", "\xC3\xA9\xC3\xB1\x03o"},
      {"[1/f#5Fi/a.sc 4/one.oldstyle]", "fia\x03" "1"},
      {"[\n1 %comment\n/O\r/p]", "Op\x03\x04"},
  };
  for (const auto& c : casos) {
    FuentePdf f = tabla_de_codificacion(std::nullopt, c.diferencias);
    EXPECT_EQ(decodificar(&f, "\x01\x02\x03\x04"), c.esperado) << c.diferencias;
  }
  // Codes past 255 and negative numbers change nothing.
  auto fuera = tabla_de_codificacion("WinAnsiEncoding", "[-1 /eacute 300 /eacute]");
  EXPECT_EQ(fuera.puntos[0], 0x00E9);
  EXPECT_EQ(fuera.puntos[0x93], 0x201C);
  // A reference in place of the array is read as words and sets nothing.
  auto ref = tabla_de_codificacion(std::nullopt, "5 0 R");
  EXPECT_EQ(ref.puntos[5], 5u);
}

TEST(NombresDeGlifo, Resolucion) {
  struct Caso {
    std::string_view nombre;
    std::optional<std::string> texto;
  };
  const Caso casos[] = {
      {"uni00E9", utf8(0x00E9)}, {"u00E9", utf8(0x00E9)},   {"uni00E9x", utf8(0x00E9)},
      {"uniD800", std::nullopt}, {"u1F600", utf8(0x1F600)}, {"u110000", std::nullopt},
      {"uacute", utf8(0x00FA)},  {"udieresis", utf8(0x00FC)}, {"a", "a"}, {"Z", "Z"},
      {"zero", "0"}, {"nine", "9"}, {"quotedblleft", utf8(0x201C)}, {"nbspace", " "},
      {"unixyzw", std::nullopt}, {"Eacute", utf8(0x00C9)}, {"space", " "},
      {"scaron", utf8(0x0161)}, {"dotlessi", utf8(0x0131)}, {"aa", std::nullopt},
      // Variant suffixes are dropped; parts joined by "_" are a ligature of their parts.
      {"a.sc", "a"}, {"one.oldstyle", "1"}, {".notdef", std::nullopt}, {"T_h", "Th"},
      {"uni00540068", "Th"}, {"T_nada", std::nullopt},
      // Ligature glyphs read as their letters, whatever their name says.
      {"fi", "fi"}, {"fl", "fl"}, {"ff", "ff"}, {"ffi", "ffi"}, {"ffl", "ffl"},
      {"f_f_i", "ffi"}, {"f_l", "fl"}, {"uniFB01", "fi"}, {"uniFB04", "ffl"}, {"uFB02", "fl"},
      {"uniFB05", "\xC5\xBFt"}, {"s_t", "st"}, {"longs_t", "\xC5\xBFt"}, {"uniFB06", "st"},
  };
  for (const auto& c : casos) EXPECT_EQ(resolver_glifo(c.nombre), c.texto) << c.nombre;
  // A name that resolves to nothing leaves the entry as it was.
  EXPECT_EQ(tabla_de_codificacion(std::nullopt, "[65 /uniD800]").puntos[65], 'A');
}

std::string cmap(std::string_view cuerpo, std::string_view espacio = "<0000> <FFFF>") {
  std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n";
  if (!espacio.empty()) {
    s += "1 begincodespacerange\n" + std::string(espacio) + "\nendcodespacerange\n";
  }
  s += std::string(cuerpo) + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
  return s;
}

TEST(LeerCmap, RangosYCodigosSueltos) {
  auto m = leer_cmap(cmap("1 beginbfrange\n<0020> <0022> <0041>\nendbfrange"));
  EXPECT_EQ(m.longitud_codigo(), 2u);
  EXPECT_EQ(m.texto(0x20), "A");
  EXPECT_EQ(m.texto(0x21), "B");
  EXPECT_EQ(m.texto(0x22), "C");
  EXPECT_EQ(m.texto(0x23), std::nullopt);

  // 70,000 codes in one line: the line is ignored.
  EXPECT_TRUE(leer_cmap(cmap("beginbfrange\n<00000020> <0001117F> <0041>\nendbfrange")).vacio());

  auto corchetes = leer_cmap(cmap("beginbfrange\n<10> <11> [<0061> <0062> <0063>]\nendbfrange"));
  EXPECT_EQ(corchetes.texto(0x10), "a");
  EXPECT_EQ(corchetes.texto(0x12), "c");  // the high code does not limit the list

  // Two entries on one line: only the first is read.
  auto dos = leer_cmap(cmap("beginbfrange\n<01> <01> <0041> <02> <02> <0042>\nendbfrange"));
  EXPECT_EQ(dos.texto(1), "A");
  EXPECT_EQ(dos.texto(2), std::nullopt);

  // A prefix before the base character; surrogate pairs and lone surrogates.
  auto varios = leer_cmap(cmap(
      "beginbfchar\n<01> <00660069>\n<02> <D83DDE00>\n<03> <D800>\n<04> <41>\n<05> <00410>\n"
      "<zz> <0041>\nendbfchar\nbeginbfrange\r\n<10> <11> <00410061>\r\nendbfrange"));
  EXPECT_EQ(varios.texto(1), "fi");
  EXPECT_EQ(varios.texto(2), utf8(0x1F600));
  EXPECT_EQ(varios.texto(3), utf8(0xFFFD));
  EXPECT_EQ(varios.texto(4), "");  // two hex digits give the empty text
  EXPECT_EQ(varios.texto(5), "A");
  EXPECT_EQ(varios.texto(0x10), "Aa");
  EXPECT_EQ(varios.texto(0x11), "Ab");
}

// What a printed ligature reads as: its letters, whether the font's map gives them
// (several UTF-16 units, or the ligature character) or the font has no map at all.
TEST(Ligaduras, DestinosDeVariasUnidadesYFuentesSinMapa) {
  auto m = leer_cmap(cmap(
      "beginbfchar\n<01> <00660069>\n<02> <0066006C>\n<03> <006600660069>\n<04> <00660066006C>\n"
      "<05> <D835DC00>\n<06> <00650301>\n<07> <FB01>\n<08> <FB04>\n<09> <017F0074>\n"
      // Units with their bytes swapped, as Ghostscript 10.0 writes ligatures, with the
      // three-letter ones cut to the first letter and the sum of the other two.
      "<20> <66006900>\n<21> <66006C00>\n<22> <66006600>\n<23> <6600CF00>\n<24> <6600D200>\n"
      // One unit is read as written; so is a pair that is not all swapped.
      "<25> <4E00>\n<26> <4E004E01>\nendbfchar\n"
      "beginbfrange\n<10> <12> <FB00>\nendbfrange",
      "<00> <FF>"));
  const std::pair<std::uint32_t, std::string> casos[] = {
      {0x01, "fi"}, {0x02, "fl"}, {0x03, "ffi"}, {0x04, "ffl"}, {0x05, utf8(0x1D400)},
      {0x06, "e" + utf8(0x0301)}, {0x07, "fi"}, {0x08, "ffl"}, {0x09, utf8(0x017F) + "t"},
      {0x20, "fi"}, {0x21, "fl"}, {0x22, "ff"}, {0x23, "ffi"}, {0x24, "ffl"},
      {0x25, utf8(0x4E00)}, {0x26, utf8(0x4E00) + utf8(0x4E01)},
      {0x10, "ff"}, {0x11, "fi"}, {0x12, "fl"},
  };
  for (const auto& [codigo, texto] : casos) EXPECT_EQ(m.texto(codigo), texto) << codigo;
  FuentePdf palabras = leer_cmap(cmap("beginbfchar\n<01> <00660069>\n<02> <66006C00>\nendbfchar\n"
                                      "beginbfrange\n<20> <7E> <0020>\nendbfrange",
                                      "<00> <FF>"));
  EXPECT_EQ(decodificar(&palabras, "\x01rst \x02" "at of\x01" "ce"), "first flat office");

  // Without a map: ligature glyphs named in `Differences`, and MacRoman's two.
  FuentePdf nombres =
      tabla_de_codificacion("WinAnsiEncoding", "[1/fi/fl/ffi/ffl/ff/f_f_i/uniFB02/s_t/st/longst]");
  EXPECT_EQ(decodificar(&nombres, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A"),
            "fiflffifflffffiflstst" + utf8(0x017F) + "t");
  EXPECT_EQ(decodificar(&nombres, "o\x03""ce"), "office");
  EXPECT_EQ(decodificar(&nombres, "fa\x09 Gu\x0A"), "fast Gu" + utf8(0x017F) + "t");
  FuentePdf mac = tabla_de_codificacion("MacRomanEncoding", std::nullopt);
  EXPECT_EQ(decodificar(&mac, "\xDErst \xDF""at"), "first flat");
}

TEST(LeerCmap, LongitudDelCodigo) {
  struct Caso {
    std::string espacio;
    std::size_t longitud;
  };
  const Caso casos[] = {
      {"", 1}, {"<00> <FF>", 1}, {"<0000> <FFFF>", 2}, {"<000000> <FFFFFF>", 3},
      {"<00000000> <FFFFFFFF>", 4}, {"<0000000000> <FF>", 4}, {"<> <FF>", 1},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(leer_cmap(cmap("beginbfchar <01> <0041> endbfchar", c.espacio)).longitud_codigo(),
              c.longitud)
        << c.espacio;
  }
}

// Every code keeps the entry written last, as if each range had been written out code
// by code: single codes first, then ranges in order; a range code whose value is not
// a scalar value is skipped and keeps what it had.
TEST(LeerCmap, LaUltimaEntradaGana) {
  auto m = leer_cmap(cmap(
      "beginbfrange\n<0000> <00FF> <0061>\n<0010> <0012> <0041>\nendbfrange\n"
      "beginbfchar\n<0011> <0058>\n<0300> <0059>\nendbfchar\n"
      "beginbfrange\n<0005> <0006> [<0031> <0032>]\n<02FE> <0302> <D7FE>\nendbfrange"));
  EXPECT_EQ(m.texto(0x0004), utf8(0x61 + 4));
  EXPECT_EQ(m.texto(0x0005), "1");
  EXPECT_EQ(m.texto(0x0006), "2");
  EXPECT_EQ(m.texto(0x0011), "B");  // the range comes after the single code
  EXPECT_EQ(m.texto(0x00FF), utf8(0x61 + 0xFF));
  EXPECT_EQ(m.texto(0x02FE), utf8(0xD7FE));
  EXPECT_EQ(m.texto(0x02FF), utf8(0xD7FF));
  EXPECT_EQ(m.texto(0x0300), "Y");  // D800 is no scalar: the single code stays
  EXPECT_EQ(m.texto(0x0302), std::nullopt);
}

TEST(LeerCmap, MilRangosCompletosBajoUnLimiteDeMemoria) {
#if defined(__SANITIZE_ADDRESS__) || defined(TL_CON_SANITIZADORES)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
  std::string lineas;
  for (int i = 0; i < 1000; ++i) {
    char l[64];
    std::snprintf(l, sizeof l, "<%04X0000> <%04XFFFF> <%04X>\n", i, i, 0x4E00 + i % 0x100);
    lineas += l;
  }
  std::string flujo = cmap("beginbfrange\n" + lineas + "endbfrange", "<00000000> <FFFFFFFF>");
  auto bajo_limite = [&] {
    rlimit limite{2'000'000ull * 1024, 2'000'000ull * 1024};
    setrlimit(RLIMIT_AS, &limite);
    FuentePdf f = leer_cmap(flujo);
    std::exit(decodificar(&f, std::string("\x00\x07\x12\x34", 4)) == utf8(0x4E07 + 0x1234) ? 0 : 1);
  };
  EXPECT_EXIT(bajo_limite(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(ConstruirFuente, ReglasEnOrden) {
  std::string mapa = cmap("beginbfchar\n<0001> <00E9>\nendbfchar");
  prueba_pdf::ConstructorPdf c;
  c.flujo(10, "", mapa)
      .flujo(11, "/Filter /LZWDecode", mapa, {.flate = false})
      .objeto(12, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /Euro] >>");
  auto objetos = indexar_objetos(c.bytes());

  auto tipo0 = construir_fuente("<< /Subtype /Type0 /ToUnicode 10 0 R >>", objetos);
  ASSERT_TRUE(std::holds_alternative<MapaUnicode>(tipo0));
  EXPECT_EQ(decodificar(&tipo0, std::string("\x00\x01\x00\x02", 4)), "\xC3\xA9");

  std::uint64_t ilegibles = 0;
  auto mal = construir_fuente("<< /Subtype /Type0 /ToUnicode 11 0 R >>", objetos);
  ASSERT_TRUE(std::holds_alternative<NoLegible>(mal));
  EXPECT_EQ(decodificar(&mal, "abc", &ilegibles), "");
  EXPECT_EQ(ilegibles, 1u);
  EXPECT_TRUE(std::holds_alternative<NoLegible>(construir_fuente("<< /Subtype /Type0 >>", objetos)));

  auto por_ref = construir_fuente("<< /Subtype /Type1 /Encoding 12 0 R >>", objetos);
  EXPECT_EQ(decodificar(&por_ref, "A\x93"), utf8(0x20AC) + utf8(0x201C));
  auto directa = construir_fuente(
      "<< /Subtype /TrueType /Encoding << /BaseEncoding /MacRomanEncoding /Differences [66 /eacute] >> >>",
      objetos);
  EXPECT_EQ(decodificar(&directa, "B\xCA"), "\xC3\xA9 ");
  auto perdida = construir_fuente("<< /Subtype /Type1 /Encoding 99 0 R >>", objetos);
  EXPECT_EQ(decodificar(&perdida, "\x93"), utf8(0x93));
  // A simple font with a ToUnicode map is read through the map.
  auto simple = construir_fuente("<< /Subtype /TrueType /ToUnicode 10 0 R /Encoding /WinAnsiEncoding >>", objetos);
  EXPECT_TRUE(std::holds_alternative<MapaUnicode>(simple));
  EXPECT_EQ(decodificar(nullptr, "\xE9"), "\xC3\xA9");
}

// What fonts share comes from one reading: a map by its object, charged once to the
// document's steps; a table by its encoding. Every font reads as it does alone.
TEST(ConstruirFuente, LoCompartidoSeLeeUnaVez) {
  const std::string mapa = cmap("beginbfchar\n<0001> <00E9>\nendbfchar");
  prueba_pdf::ConstructorPdf c;
  c.flujo(10, "", mapa)
      .objeto(12, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /Euro] >>")
      .objeto(13, "[66 /eacute 67 /uni00F1]");
  auto objetos = indexar_objetos(c.bytes());
  Presupuesto p;
  CompartidoFuentes compartido(&p);
  const std::string_view dics[] = {
      "<< /Subtype /Type0 /ToUnicode 10 0 R >>",
      "<< /Subtype /TrueType /ToUnicode 10 0 R /Name /Otra >>",
      "<< /Subtype /Type1 /Encoding 12 0 R >>",
      "<< /Subtype /Type1 /Encoding 12 0 R /Name /Otra >>",
      "<< /Subtype /Type1 /Encoding << /BaseEncoding /MacRomanEncoding /Differences 13 0 R >> >>",
      "<< /Subtype /Type1 /Encoding << /Differences 13 0 R >> >>",
      "<< /Subtype /Type1 /Encoding /WinAnsiEncoding >>",
  };
  const std::string muestra = std::string("\x00\x01" "AB\xCA\x93" "C", 7);
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    for (auto dic : dics) {
      auto solo = construir_fuente(dic, objetos);
      auto juntos = construir_fuente(dic, objetos, &compartido);
      EXPECT_EQ(decodificar(&juntos, muestra), decodificar(&solo, muestra)) << dic;
    }
  }
  EXPECT_EQ(p.pasos_dados(), mapa.size() / kBytesDeMapaPorPaso + 1);
}

TEST(DecodificarConFuente, CodigosCortadosPorLaLongitud) {
  FuentePdf dos = leer_cmap(cmap("beginbfchar\n<0102> <0058>\n<0003> <0059>\n<05> <005A>\nendbfchar"));
  // Two-byte codes; the last chunk may be shorter; an unknown code appends nothing.
  EXPECT_EQ(decodificar(&dos, std::string("\x01\x02\x00\x03\x05\x05\x05", 7)), "XYZ");
  FuentePdf uno = leer_cmap(cmap("beginbfchar\n<01> <0058>\nendbfchar", ""));
  EXPECT_EQ(decodificar(&uno, std::string("\x01\x01", 2)), "XX");
}

// Glyph widths, in units of the font size, and the space each font measures gaps by.
TEST(AnchosFuente, SimplesCompuestasYDesconocidas) {
  prueba_pdf::ConstructorPdf c;
  c.objeto(4, "[250 600]")
      .objeto(5, "<< /Type /FontDescriptor /MissingWidth 300 >>")
      .objeto(6, "<< /Type /Encoding /Differences [7 /space] >>")
      .objeto(9, "<< /Subtype /CIDFontType2 /DW 1000 /W [3 [250 600] 10 20 400 30 [x] 40000 70000 700] >>")
      .flujo(10, "", cmap("beginbfchar\n<0003> <0020>\n<0004> <0061>\nendbfchar"))
      .objeto(11, "[9 0 R]");
  auto objetos = indexar_objetos(c.bytes());
  auto anchos = [&](std::string_view dic) { return construir_anchos(dic, objetos, construir_fuente(dic, objetos)); };

  auto simple = anchos("<< /Subtype /Type1 /FirstChar 32 /Widths [250 500] /FontDescriptor 5 0 R >>");
  ASSERT_EQ(simple.bytes_por_codigo(), 1u);
  EXPECT_DOUBLE_EQ(simple.ancho(32), 0.25);
  EXPECT_DOUBLE_EQ(simple.ancho(33), 0.5);
  EXPECT_DOUBLE_EQ(simple.ancho(34), 0.3);  // outside the widths: MissingWidth
  EXPECT_DOUBLE_EQ(simple.ancho(10), 0.3);
  EXPECT_EQ(simple.espacio(), 0.25);  // code 32
  // Widths kept in an object of their own; no descriptor: 0 outside them.
  auto por_ref = anchos("<< /Subtype /TrueType /FirstChar 65 /Widths 4 0 R >>");
  EXPECT_DOUBLE_EQ(por_ref.ancho(66), 0.6);
  EXPECT_DOUBLE_EQ(por_ref.ancho(67), 0);
  EXPECT_EQ(por_ref.espacio(), std::nullopt);  // the space (32) has no width
  // Ghostscript's subsets: the space is whatever code the encoding names so.
  auto subconjunto = anchos("<< /Subtype /Type1 /FirstChar 1 /Widths [500 500 500 500 500 500 278] /Encoding 6 0 R >>");
  ASSERT_TRUE(subconjunto.espacio());
  EXPECT_DOUBLE_EQ(*subconjunto.espacio(), 0.278);
  // A Type3 font's widths are in units of its FontMatrix.
  auto tipo3 = anchos("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 0 /Widths [50] >>");
  EXPECT_DOUBLE_EQ(tipo3.ancho(0), 0.5);

  // Identity-H: two-byte CIDs through W (both forms) and DW; a run past the last CID
  // is cut, a malformed entry skipped; the space is the code the map reads as one.
  for (std::string_view desc : {"[9 0 R]", "11 0 R"}) {
    auto cid = anchos("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode 10 0 R /DescendantFonts " + std::string(desc) +
                      " >>");
    ASSERT_EQ(cid.bytes_por_codigo(), 2u) << desc;
    EXPECT_DOUBLE_EQ(cid.ancho(3), 0.25);
    EXPECT_DOUBLE_EQ(cid.ancho(4), 0.6);
    EXPECT_DOUBLE_EQ(cid.ancho(5), 1.0);
    EXPECT_DOUBLE_EQ(cid.ancho(15), 0.4);
    EXPECT_DOUBLE_EQ(cid.ancho(21), 1.0);
    EXPECT_DOUBLE_EQ(cid.ancho(30), 1.0);
    EXPECT_DOUBLE_EQ(cid.ancho(65535), 0.7);
    EXPECT_EQ(cid.espacio(), 0.25);
  }
  auto directa = anchos("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /DW 500 >>] >>");
  EXPECT_DOUBLE_EQ(directa.ancho(7), 0.5);

  // Unknown: no Widths, a first code that is no byte, another CMap, vertical writing.
  for (std::string_view dic : {"<< /Subtype /Type1 /BaseFont /Helvetica >>",
                               "<< /Subtype /Type1 /FirstChar 300 /Widths [500] >>",
                               "<< /Subtype /Type1 /FirstChar -1 /Widths [500] >>",
                               "<< /Subtype /Type3 /FirstChar 0 /Widths [50] >>",
                               "<< /Subtype /Type0 /Encoding /UniJIS-UTF16-H /DescendantFonts [9 0 R] >>",
                               "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [9 0 R] >>",
                               "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [99 0 R] >>"}) {
    EXPECT_FALSE(anchos(dic).conocidos()) << dic;
  }
}

TEST(CacheFuentes, UnaFuentePorDiccionario) {
  TablaObjetos objetos;
  CacheFuentes cache(objetos);
  std::string_view texto = "<< /Encoding /WinAnsiEncoding >> << /Encoding /WinAnsiEncoding >>";
  auto a = cache.fuente(texto.substr(0, 32));
  auto b = cache.fuente(texto.substr(0, 32));
  auto c = cache.fuente(texto.substr(33));
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
}

}  // namespace
}  // namespace extraccion
