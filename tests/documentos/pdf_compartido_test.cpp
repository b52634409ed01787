// What a PDF shares is read once, and what it asks over and over is bounded: pages
// sharing one font dictionary, fonts sharing one map, pages sharing one content stream
// or one dictionary of forms, a page listed under many numbers of an object stream;
// and each bound of a document (steps, processor time, page images, text) ending the
// reading with its own sentence. The documents come from pdf_hostiles.h; the checks are
// on what is read and on the work counted, never on the time it took.
#include <gtest/gtest.h>

#include <string>

#include "documentos/pdf_hostiles.h"
#include "documentos/pdf_lector.h"
#include "documentos/pdf_lexico.h"
#include "documentos/pdf_objetos.h"
#include "documentos/pdf_texto.h"

namespace extraccion {
namespace {

using prueba_pdf::ConstructorPdf;
using prueba_pdf::OpcionesFlujo;

Extraccion leer(std::string_view bytes) { return extraer_texto_pdf(plataforma::como_bytes(bytes)); }

// The object layer and the page pass as the reader runs them, with `presupuesto`.
struct Lectura {
  explicit Lectura(const std::string& pdf, Presupuesto::Limites limites = {})
      : memoria(pdf), documento{indexar_objetos(pdf), {}}, presupuesto(limites) {
    if (!expandir_flujos_de_objetos(documento, presupuesto)) return;
    paginas = buscar_paginas(documento.objetos, &presupuesto);
    if (!presupuesto.agotado()) lectura = leer_paginas(documento.objetos, paginas, presupuesto);
  }
  MemoriaTokens memoria;
  DocumentoPdf documento;
  Presupuesto presupuesto;
  std::vector<PaginaPdf> paginas;
  LecturaPaginas lectura;
};

ErrorExtraccion danado_por(Limite limite) { return Danado{detalle_de_limite(limite)}; }

// Ten thousand pages inheriting one font dictionary of a hundred thousand entries:
// each page asks for its own page, kid and content stream and nothing for the
// dictionary's entries, which are read once.
TEST(DocumentosCompartidos, DiezMilPaginasConUnDiccionarioDeCienMilFuentes) {
  const std::string pdf = prueba_pdf::fuentes_compartidas(10000, 100000);
  auto r = leer(pdf);
  ASSERT_TRUE(r) << mensaje_error(r.error());
  EXPECT_EQ(r->texto, prueba_pdf::texto_de_fuentes_compartidas(10000));
  EXPECT_EQ(r->paginas, 10000u);

  Lectura l(pdf);
  ASSERT_FALSE(l.lectura.agotado);
  EXPECT_EQ(l.presupuesto.pasos_dados(), 10000 * (kPasosPorPagina + 2));
}

// Resources shared by reference, inherited, or holding a font dictionary shared by
// reference: the pages' fonts come from one reading of the dictionary.
TEST(DocumentosCompartidos, ElDiccionarioDeFuentesSeLeeUnaVez) {
  const std::string fuentes = "<< /F1 9 0 R /F2 9 0 R >>";
  struct Caso {
    std::string nombre, raiz, pagina;
  };
  const Caso casos[] = {
      {"heredados", "/Resources << /Font " + fuentes + " >>", ""},
      {"por referencia", "", "/Resources 5 0 R"},
      {"fuentes por referencia", "", "/Resources << /Font 6 0 R >>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ConstructorPdf b;
    b.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] " + c.raiz + " >>")
        .objeto(3, "<< /Type /Page " + c.pagina + " >>")
        .objeto(4, "<< /Type /Page " + c.pagina + " >>")
        .objeto(5, "<< /Font " + fuentes + " >>")
        .objeto(6, fuentes)
        .objeto(9, "<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding >>");
    Lectura l(b.bytes());
    ASSERT_EQ(l.paginas.size(), 2u);
    CacheFuentes cache(l.documento.objetos);
    auto una = fuentes_de_pagina(l.paginas[0], l.documento.objetos, cache);
    auto otra = fuentes_de_pagina(l.paginas[1], l.documento.objetos, cache);
    ASSERT_NE(una.entradas(), nullptr);
    EXPECT_EQ(una.entradas(), otra.entradas());
    EXPECT_EQ(una.size(), 2u);
    ASSERT_NE(una.buscar("F1"), nullptr);
    EXPECT_EQ(una.buscar("F1"), otra.buscar("F2"));
  }
}

// A thousand fonts, each its own dictionary, naming one map of a mebibyte: the map is
// decoded, and counted, once.
TEST(DocumentosCompartidos, MilFuentesConUnMismoMapa) {
  std::string fuentes, contenido = "BT 12 TL\n";
  ConstructorPdf c;
  for (int k = 0; k < 1000; ++k) {
    fuentes += " /F" + std::to_string(k) + " " + std::to_string(100 + k) + " 0 R";
    contenido += "/F" + std::to_string(k) + " 10 Tf (" + std::to_string(k % 10) + ") Tj\n";
    c.objeto(100 + k, "<< /Type /Font /Subtype /Type1 /Name /F" + std::to_string(k) + " /ToUnicode 9 0 R >>");
  }
  std::string mapa = "begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <30> <39> <0661> endbfrange\n";
  mapa.resize(1u << 20, ' ');
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R] >>")
      .objeto(3, "<< /Type /Page /Contents 4 0 R /Resources << /Font <<" + fuentes + " >> >> >>")
      .flujo(4, "", contenido + "ET")
      .flujo(9, "", mapa);
  Lectura l(c.bytes());
  ASSERT_FALSE(l.lectura.agotado);
  std::string esperado;
  for (int k = 0; k < 1000; ++k) esperado += std::string("\xD9") + static_cast<char>(0xA1 + k % 10);  // U+0661...
  EXPECT_EQ(l.lectura.texto, esperado);
  const std::uint64_t mapa_en_pasos = (1u << 20) / kBytesDeMapaPorPaso + 1;
  EXPECT_EQ(l.presupuesto.pasos_dados(), kPasosPorPagina + 1 + 1 + mapa_en_pasos);
}

// Fonts whose maps are read one after another, each charged by its size: past the
// steps no further map is read and the reading ends.
TEST(DocumentosCompartidos, LosMapasDeLasFuentesCuentanEnLosPasos) {
  // Three maps of a mebibyte, under bounds that hold the page, its kid, its content
  // stream and two maps, or three.
  const std::uint64_t mapa = (1u << 20) / kBytesDeMapaPorPaso + 1;
  Lectura l(prueba_pdf::mapas_grandes(3, 1u << 20), {.pasos = kPasosPorPagina + 2 + 2 * mapa});
  EXPECT_TRUE(l.lectura.agotado);
  EXPECT_EQ(l.presupuesto.excedido(), Limite::Pasos);
  Lectura cabe(prueba_pdf::mapas_grandes(3, 1u << 20), {.pasos = kPasosPorPagina + 2 + 3 * mapa});
  EXPECT_FALSE(cabe.lectura.agotado);
  EXPECT_EQ(cabe.lectura.texto, "Fuente 0.\nFuente 1.\nFuente 2.\n");
}

// Two thousand pages naming one stream that yields nothing (a megabyte of empty
// deflate blocks, then damage): tried once, and one unreadable part for each page.
TEST(DocumentosCompartidos, UnFlujoSinDatosQueNombranTodasLasPaginas) {
  std::string vacio = "\x78\x01";
  for (int i = 0; i < 200000; ++i) vacio += std::string("\x00\x00\x00\xFF\xFF", 5);
  vacio += "\xFF\xFF\xFF";
  ConstructorPdf c;
  std::string kids;
  for (int i = 0; i < 2000; ++i) {
    kids += std::to_string(10 + i) + " 0 R ";
    c.objeto(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  }
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [" + kids + "] >>")
      .flujo(4, "/Filter /FlateDecode", vacio, {.flate = false});
  auto r = leer(c.bytes());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorExtraccion(PocoTexto{0, 50, 2000}));
}

// One content stream that every page names is decoded once, but charged for every
// page, so the budget still ends a document that shows it too often.
TEST(DocumentosCompartidos, UnContenidoQueNombranTodasLasPaginas) {
  auto documento = [](int paginas, const std::string& contenido) {
    ConstructorPdf c;
    std::string kids;
    for (int i = 0; i < paginas; ++i) {
      kids += std::to_string(10 + i) + " 0 R ";
      c.objeto(10 + i, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 4 0 R] >>");
    }
    c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .objeto(2, "<< /Type /Pages /Kids [" + kids + "] >>")
        .flujo(4, "", contenido);
    return c.bytes();
  };
  auto r = leer(documento(3, "BT (Horario de 9 a 18 horas.) Tj ET"));
  ASSERT_TRUE(r) << mensaje_error(r.error());
  EXPECT_EQ(r->texto, "Horario de 9 a 18 horas.Horario de 9 a 18 horas.\n"
                      "Horario de 9 a 18 horas.Horario de 9 a 18 horas.\n"
                      "Horario de 9 a 18 horas.Horario de 9 a 18 horas.");
  // 8 MiB (a comment) twice on each of nine pages: 144 MiB.
  const std::string grande = documento(9, "% " + std::string(8u << 20, 'x'));
  auto r_grande = leer(grande);
  ASSERT_FALSE(r_grande);
  EXPECT_EQ(r_grande.error(), ErrorExtraccion(Bomba{kPresupuestoBytes}));
  Lectura l(grande);
  EXPECT_EQ(l.presupuesto.excedido(), Limite::Bytes);
}

// A page listed under many numbers of an object stream (its header gives them one
// offset) is a page under each; each still asks for its content streams.
TEST(DocumentosCompartidos, UnaPaginaBajoMilesDeNumerosDeUnFlujoDeObjetos) {
  auto r = leer(prueba_pdf::paginas_de_un_objeto(20000, 3));
  ASSERT_TRUE(r) << mensaje_error(r.error());
  EXPECT_EQ(r->paginas, 20000u);
  std::string esperado = "Hola.";
  for (int i = 1; i < 20000; ++i) esperado += "\nHola.";
  EXPECT_TRUE(r->texto == esperado) << r->texto.size();

  // Past the steps: the objects of the object stream and the kids (one each), the
  // pages (16 each), then the content streams, each page's in one go.
  const std::string pdf = prueba_pdf::paginas_de_un_objeto(2000, 100);
  Lectura l(pdf, {.pasos = 2000 + 2000 + 2000 * kPasosPorPagina + 1000 * 100});
  EXPECT_TRUE(l.lectura.agotado);
  EXPECT_EQ(l.presupuesto.excedido(), Limite::Pasos);
  std::string mil = "Hola.";
  for (int i = 1; i < 1000; ++i) mil += "\nHola.";
  EXPECT_TRUE(l.lectura.texto == mil) << l.lectura.texto.size();
  Lectura arbol(pdf, {.pasos = 2000 + 2000 + 1000 * kPasosPorPagina});
  EXPECT_EQ(arbol.presupuesto.excedido(), Limite::Pasos);
  EXPECT_EQ(arbol.paginas.size(), 1000u);
}

// Pages without text drawing one of a dictionary of forms that draw themselves: forms
// are not followed, so the cycle costs nothing; but every page names every entry for
// the image pass, and two thousand pages of ten thousand entries pass the steps.
TEST(DocumentosCompartidos, PaginasConUnDiccionarioDeFormasQueSeDibujanASiMismas) {
  auto pocas = leer(prueba_pdf::formas_compartidas(10, 1000));
  ASSERT_FALSE(pocas);
  EXPECT_EQ(pocas.error(), ErrorExtraccion(PocoTexto{0, 50, 0}));
  auto muchas = leer(prueba_pdf::formas_compartidas(2000, 10000));
  ASSERT_FALSE(muchas);
  EXPECT_EQ(muchas.error(), danado_por(Limite::Pasos));
  EXPECT_EQ(mensaje_error(muchas.error()),
            "El archivo está dañado y no se pudo abrir: leerlo pide más de 16777216 pasos de trabajo, el máximo "
            "para un documento (suele pasar con archivos dañados o hechos para trabar al lector)");
}

// More page images than OCR could ever take: 65,536 pass, one more ends the reading.
TEST(DocumentosCompartidos, MasDe65536ImagenesDePagina) {
  auto documento = [](std::size_t imagenes) {
    std::string xobjetos;
    for (std::size_t k = 0; k < imagenes; ++k) xobjetos += " /I" + std::to_string(k) + " 5 0 R";
    ConstructorPdf c;
    c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .objeto(2, "<< /Type /Pages /Kids [3 0 R] >>")
        .objeto(3, "<< /Type /Page /Resources << /XObject <<" + xobjetos + " >> >> >>")
        .flujo(5, "/Subtype /Image /Filter /DCTDecode /Width 8 /Height 8", "\xFF\xD8", {.flate = false});
    return c.bytes();
  };
  auto cabe = leer(documento(kMaximoImagenes));
  ASSERT_TRUE(cabe) << mensaje_error(cabe.error());
  EXPECT_EQ(cabe->imagenes.size(), kMaximoImagenes);
  auto r = leer(documento(kMaximoImagenes + 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), danado_por(Limite::Imagenes));
  EXPECT_EQ(mensaje_error(r.error()),
            "El archivo está dañado y no se pudo abrir: tiene más de 65536 imágenes de página, el máximo para un "
            "documento");
}

// A map entry of 4,096 letters shown forty thousand times: the text would pass 128 MiB
// and ends the reading as a file that grows when opened.
TEST(DocumentosCompartidos, UnTextoQueCreceMasQueLoQueSeLeyo) {
  std::string destino;
  for (int i = 0; i < 4096; ++i) destino += "0041";
  std::string codigos;
  for (int i = 0; i < 40000; ++i) codigos += "01";
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R] >>")
      .objeto(3, "<< /Type /Page /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
      .flujo(4, "", "BT /F1 1 Tf <" + codigos + "> Tj ET")
      .objeto(5, "<< /Type /Font /Subtype /Type1 /ToUnicode 6 0 R >>")
      .flujo(6, "", "beginbfchar <01> <" + destino + "> endbfchar");
  auto r = leer(c.bytes());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErrorExtraccion(Bomba{kPresupuestoBytes}));
}

// The processor-time bound: the clock is looked at every 65,536 units of work.
TEST(DocumentosCompartidos, ElTiempoDeProcesadorAcotaLoQueNingunPasoCuenta) {
  Presupuesto p({.nanosegundos = 0});
  EXPECT_TRUE(p.pasos(1));
  bool seguia = true;
  for (int i = 0; i < (1 << 16) && seguia; ++i) seguia = p.seguir();
  EXPECT_FALSE(seguia);
  EXPECT_EQ(p.excedido(), Limite::Tiempo);
  EXPECT_FALSE(p.cargar(1));
  EXPECT_EQ(p.excedido(), Limite::Tiempo);  // the first bound passed is the one told

  // A page whose content alone runs for longer: the reading ends there.
  std::string contenido = "BT";
  for (int i = 0; i < 100000; ++i) contenido += " (a) Tj";
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R] >>")
      .objeto(3, "<< /Type /Page /Contents 4 0 R >>")
      .flujo(4, "", contenido + " ET");
  Lectura l(c.bytes(), {.nanosegundos = 0});
  EXPECT_TRUE(l.lectura.agotado);
  EXPECT_EQ(l.presupuesto.excedido(), Limite::Tiempo);
  EXPECT_LT(l.lectura.texto.size(), 100000u);
  EXPECT_EQ(mensaje_error(danado_por(Limite::Tiempo)),
            "El archivo está dañado y no se pudo abrir: leerlo llevó más de 120 segundos, el máximo para un "
            "documento (suele pasar con archivos dañados o hechos para trabar al lector)");
}

TEST(DocumentosCompartidos, SoloLosLimitesDeTrabajoSonDefinitivos) {
  EXPECT_TRUE(excede_el_trabajo(danado_por(Limite::Pasos)));
  EXPECT_TRUE(excede_el_trabajo(danado_por(Limite::Tiempo)));
  EXPECT_TRUE(excede_el_trabajo(danado_por(Limite::Imagenes)));
  EXPECT_FALSE(excede_el_trabajo(Danado{"no se encontró ninguna página"}));
  EXPECT_FALSE(excede_el_trabajo(Bomba{kPresupuestoBytes}));
  EXPECT_FALSE(excede_el_trabajo(PocoTexto{0, 50, 0}));
  EXPECT_EQ(detalle_de_limite(Limite::Bytes), "");
}

}  // namespace
}  // namespace extraccion
