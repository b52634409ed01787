// The PDF reader's entry: the refusals, the text of a document, and the page images
// of a scan.
#include "documentos/pdf_lector.h"

#include <gtest/gtest.h>

#include <string>

#include "documentos/pdf_constructor.h"

namespace extraccion {
namespace {

using prueba_pdf::ConstructorPdf;
using prueba_pdf::Xref;

Extraccion leer(std::string_view bytes) { return extraer_texto_pdf(plataforma::como_bytes(bytes)); }

const std::string kFrase = "El horario de atencion al publico es de lunes a viernes de 9 a 18 horas.";

TEST(ExtraerTextoPdf, NoEmpiezaConLaFirma) {
  for (std::string_view bytes : {std::string_view("%PDF"), std::string_view("%PDF1.7\n1 0 obj (x)"),
                                 std::string_view(" %PDF-1.7\n1 0 obj (x)"), std::string_view("")}) {
    auto r = leer(bytes);
    ASSERT_FALSE(r) << bytes;
    EXPECT_EQ(r.error(), ErrorExtraccion(NoEs{"no empieza con `%PDF-`", TipoDocumento::pdf}));
  }
  EXPECT_EQ(mensaje_error(leer("%PDF").error()),
            "El archivo dice ser pdf pero su contenido no lo es: no empieza con `%PDF-`");
}

TEST(ExtraerTextoPdf, CifradoEsProtegido) {
  std::string base = prueba_pdf::documento_simple("BT (" + kFrase + ") Tj ET");
  struct Caso {
    std::string trailer;
    bool protegido;
  };
  const Caso casos[] = {
      {"trailer << /Root 1 0 R /Encrypt 9 0 R >>\n", true},
      {"trailer << /Encrypt << /Filter /Standard /V 1 /R 2 >> >>\n", true},
      {"<< /EncryptMetadata false >>\n", false},
  };
  for (const auto& c : casos) {
    auto r = leer(base + c.trailer);
    if (c.protegido) {
      ASSERT_FALSE(r) << c.trailer;
      EXPECT_EQ(r.error(), ErrorExtraccion(Protegido{}));
    } else {
      EXPECT_TRUE(r) << c.trailer;
    }
  }
}

TEST(ExtraerTextoPdf, DanadoSinObjetosOSinPaginas) {
  auto sin_objetos = leer("%PDF-1.7\nnada que leer, endobj 1 obj\n");
  ASSERT_FALSE(sin_objetos);
  EXPECT_EQ(sin_objetos.error(), ErrorExtraccion(Danado{"no se encontró ningún objeto `N G obj`"}));
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>").objeto(2, "<< /Type /Pages /Kids [] >>");
  auto sin_paginas = leer(c.bytes());
  ASSERT_FALSE(sin_paginas);
  EXPECT_EQ(sin_paginas.error(), ErrorExtraccion(Danado{"no se encontró ninguna página"}));
}

TEST(ExtraerTextoPdf, TresFlujosDeObjetosDeCienMibSonBomba) {
  const std::string z = prueba_pdf::ceros_comprimidos(100u << 20);
  std::string bytes = prueba_pdf::documento_simple("BT (" + kFrase + ") Tj ET");
  for (int n = 20; n < 23; ++n) {
    bytes += std::to_string(n) + " 0 obj << /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
             std::to_string(z.size()) + " >> stream\n" + z + "\nendstream endobj\n";
  }
  auto r = leer(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorExtraccion(Bomba{134217728}));
  EXPECT_NE(mensaje_error(r.error()).find("134217728"), std::string::npos);
}

TEST(ExtraerTextoPdf, TextoLimpioDeTodasLasPaginas) {
  // 29 visible characters on one page and 24 on the other: the minimum applies to the
  // whole document.
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Resources << /Font << /F1 7 0 R >> >> >>")
      .objeto(3, "<< /Type /Page /Contents 5 0 R >>")
      .objeto(4, "<< /Type /Page /Contents 6 0 R >>")
      .flujo(5, "", "BT /F1 12 Tf 72 720 Td (Treinta caracteres visibles) Tj 0 -14 Td (\x93ok\x94) Tj ET")
      .flujo(6, "", "BT /F1 12 Tf 72 720 Td [(veinticinco)-300(caracteres)] TJ T* (\tvis   ) Tj ET")
      .objeto(7, "<< /Type /Font /Subtype /TrueType /Encoding /WinAnsiEncoding >>")
      .cerrar_seccion(Xref::Clasica, "/Root 1 0 R");
  auto r = leer(c.bytes());
  ASSERT_TRUE(r) << mensaje_error(r.error());
  EXPECT_EQ(r->origen.clase, OrigenTexto::Clase::Pdf);
  EXPECT_EQ(r->texto, "Treinta caracteres visibles\n\xE2\x80\x9Cok\xE2\x80\x9D\nveinticinco caracteres\n\tvis");
  EXPECT_EQ(r->paginas, 2u);
  EXPECT_EQ(r->partes_ilegibles, 0u);
  EXPECT_EQ(r->tipo, TipoDocumento::pdf);
  EXPECT_TRUE(r->imagenes.empty());
}

TEST(ExtraerTextoPdf, ObjetosComprimidosTrasUnFlujoXrefDanUnaPagina) {
  auto r = leer(prueba_pdf::documento_comprimido("BT /F1 12 Tf 72 720 Td (" + kFrase + ") Tj ET"));
  ASSERT_TRUE(r) << mensaje_error(r.error());
  EXPECT_EQ(r->paginas, 1u);
  EXPECT_EQ(r->texto, kFrase);
}

TEST(ExtraerTextoPdf, EscaneoSinImagenUtilEsPocoTextoConSusPartes) {
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R] >>")
      .objeto(3, "<< /Type /Page /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
                 "/XObject << /Im1 6 0 R /Im2 7 0 R >> >> >>")
      .flujo(4, "", "BT /F1 1 Tf (\x01\x02) Tj [(\x03)] TJ ET q 600 0 0 800 0 0 cm /Im1 Do Q")
      .objeto(5, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>")
      .flujo(6, "/Subtype /Image /Width 10 /Height 10 /Filter /JPXDecode", "jp2", {.flate = false})
      .flujo(7, "/Subtype /Image /Width 10 /Height 10 /ColorSpace /DeviceCMYK", std::string(400, 'x'));
  auto r = leer(c.bytes());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorExtraccion(PocoTexto{0, 50, 4}));
  EXPECT_EQ(mensaje_error(r.error()),
            "Sólo se pudieron leer 0 caracteres (se necesitan 50); quedaron 4 partes del archivo "
            "en un formato interno que no se sabe abrir.");
}

TEST(ExtraerTextoPdf, EscaneoDaSusImagenesConLaPagina) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0 foto \xFF\xD9";
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>")
      .objeto(3, "<< /Type /Page >>")
      .objeto(4, "<< /Type /Page /Contents 6 0 R /Resources << /XObject << /Im0 7 0 R >> >> >>")
      .objeto(5, "<< /Type /Page >>")
      .flujo(6, "", "q 600 0 0 800 0 0 cm /Im0 Do Q BT (pie) Tj ET")
      .flujo(7, "/Subtype /Image /Filter /DCTDecode /Width 600 /Height 800", jpeg, {.flate = false});
  auto r = leer(c.bytes());
  ASSERT_TRUE(r) << mensaje_error(r.error());
  EXPECT_EQ(r->origen.clase, OrigenTexto::Clase::NecesitaOcr);
  EXPECT_EQ(r->texto, "");
  EXPECT_EQ(r->paginas, 3u);
  ASSERT_EQ(r->imagenes.size(), 1u);
  EXPECT_EQ(r->imagenes[0].pagina, 2u);
  EXPECT_EQ(r->imagenes[0].formato, "jpeg");
  EXPECT_EQ(std::string(r->imagenes[0].datos.begin(), r->imagenes[0].datos.end()), jpeg);
}

}  // namespace
}  // namespace extraccion

namespace extraccion {
namespace {

// Files made to be slow, a megabyte each: streams that never meet "endstream", and an
// unclosed dictionary, array or string after every "obj" keyword. Each is read in one
// pass; a reader that went over the rest of the file again from every keyword would
// take tens of seconds on each of them.
TEST(ExtraerTextoPdf, MegabytesHechosParaTardar) {
  struct Caso {
    std::string_view unidad;
    ErrorExtraccion error;
  };
  const Caso casos[] = {
      {" 0 obj << /Length 999999 >> stream\nxxxx\n", Danado{"no se encontró ninguna página"}},
      {" 0 obj << /Type /Page ", PocoTexto{0, 50, 0}},
      {" 0 obj ( ", Danado{"no se encontró ninguna página"}},
      {" 0 obj [ ", Danado{"no se encontró ninguna página"}},
      {" 0 obj < ", Danado{"no se encontró ningún objeto `N G obj`"}},
  };
  for (const auto& c : casos) {
    std::string bytes = "%PDF-1.7\n";
    for (int k = 1; bytes.size() < (1u << 20); ++k) bytes += std::to_string(k) + std::string(c.unidad);
    auto r = leer(bytes);
    ASSERT_FALSE(r) << c.unidad;
    EXPECT_EQ(r.error(), c.error) << c.unidad;
  }
}

}  // namespace
}  // namespace extraccion
