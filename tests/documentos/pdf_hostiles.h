// Documents made to make the PDF reader work: many pages, or many references, over one
// shared thing (a font dictionary, a content stream, a page tree node, a font's map, an
// object stream's object). The reader must do the shared thing's work once; what a
// document still asks beyond its bounds ends its reading. Used by the reader's tests,
// the indexer's, the bench (bench/pdf_compartido_bench.cpp) and `pdf_hostil`, which
// writes one to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "documentos/pdf_constructor.h"

namespace prueba_pdf {

// `paginas` pages whose resources, inherited from the root of the page tree, name one
// font dictionary (object 4) of `entradas` entries, F0 to F(entradas - 1), all the same
// WinAnsi font. Page i (from 1) shows "Página i" in font F((i - 1) mod entradas); the
// document's text is those lines, one per page.
inline std::string fuentes_compartidas(std::size_t paginas, std::size_t entradas) {
  ConstructorPdf c;
  std::string kids;
  kids.reserve(paginas * 12);
  for (std::size_t i = 0; i < paginas; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Count " + std::to_string(paginas) + " /Kids [" + kids +
                     "] /Resources << /Font 4 0 R >> >>");
  std::string fuentes = "<<";
  fuentes.reserve(entradas * 16 + 4);
  for (std::size_t k = 0; k < entradas; ++k) fuentes += "\n/F" + std::to_string(k) + " 5 0 R";
  c.objeto(4, fuentes + "\n>>")
      .objeto(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < paginas; ++i) {
    const std::uint64_t pagina = 10 + 2 * i;
    c.objeto(pagina, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                         std::to_string(pagina + 1) + " 0 R >>");
    c.flujo(pagina + 1, "",
            "BT /F" + std::to_string(entradas == 0 ? 0 : i % entradas) + " 12 Tf 72 720 Td (P\xE1gina " +
                std::to_string(i + 1) + ") Tj ET",
            {.flate = false});
  }
  c.cerrar_seccion(Xref::Clasica, "/Root 1 0 R");
  return c.bytes();
}

// The text `fuentes_compartidas` gives, as the reader cleans it.
inline std::string texto_de_fuentes_compartidas(std::size_t paginas) {
  std::string t;
  for (std::size_t i = 0; i < paginas; ++i) {
    if (i > 0) t += "\n";
    t += "P\xC3\xA1gina " + std::to_string(i + 1);
  }
  return t;
}

// One page that shows a line in each of `fuentes` fonts whose `ToUnicode` maps each
// inflate to `bytes_mapa` bytes: a short line of map entries padded with spaces. The
// line of font k reads "Fuente k.".
inline std::string mapas_grandes(std::size_t fuentes, std::size_t bytes_mapa) {
  ConstructorPdf c;
  std::string nombres, contenido = "BT 12 TL 72 720 Td\n";
  for (std::size_t k = 0; k < fuentes; ++k) {
    nombres += " /F" + std::to_string(k) + " " + std::to_string(10 + 2 * k) + " 0 R";
    contenido += "/F" + std::to_string(k) + " 12 Tf (Fuente " + std::to_string(k) + ".) Tj T*\n";
  }
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .objeto(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font <<" + nombres + " >> >> >>")
      .flujo(4, "", contenido + "ET");
  std::string mapa =
      "begincmap\n1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 beginbfrange <20> <7E> <0020> endbfrange\nendcmap\n";
  if (mapa.size() < bytes_mapa) mapa.resize(bytes_mapa, ' ');
  const std::string comprimido = comprimir(mapa);
  for (std::size_t k = 0; k < fuentes; ++k) {
    const std::uint64_t n = 10 + 2 * k;
    c.objeto(n, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + std::to_string(n + 1) +
                    " 0 R >>");
    c.crudo(std::to_string(n + 1) + " 0 obj\n<< /Filter /FlateDecode /Length " + std::to_string(comprimido.size()) +
            " >>\nstream\n" + comprimido + "\nendstream\nendobj\n");
  }
  c.cerrar_seccion(Xref::Clasica, "/Root 1 0 R");
  return c.bytes();
}

// `paginas` pages that are one object of an object stream listed under `paginas`
// numbers (the header gives every number the same offset), each page naming
// `referencias` content streams: the first shows "Hola.", the others are missing.
inline std::string paginas_de_un_objeto(std::size_t paginas, std::size_t referencias) {
  ConstructorPdf c;
  std::string kids, cabecera;
  for (std::size_t i = 0; i < paginas; ++i) {
    kids += std::to_string(100 + i) + " 0 R ";
    cabecera += std::to_string(100 + i) + " 0 ";
  }
  std::string contenidos = "[4 0 R";
  for (std::size_t k = 1; k < referencias; ++k) contenidos += " " + std::to_string(1000000 + k) + " 0 R";
  contenidos += "]";
  const std::string pagina = "<< /Type /Page /Parent 2 0 R /Contents " + contenidos + " >>";
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [" + kids + "] >>")
      .flujo(4, "", "BT (Hola.) Tj ET", {.flate = false})
      .flujo(5, "/Type /ObjStm /N " + std::to_string(paginas) + " /First " + std::to_string(cabecera.size()),
             cabecera + pagina);
  c.cerrar_seccion(Xref::Clasica, "/Root 1 0 R");
  return c.bytes();
}

// `paginas` pages without text that draw "/X0" of their resources, inherited from the
// root, whose `XObject` dictionary has `formas` entries, X0 to X(formas - 1), all one
// form XObject that draws X0 itself: a cycle, for a reader that followed forms.
inline std::string formas_compartidas(std::size_t paginas, std::size_t formas) {
  ConstructorPdf c;
  std::string kids;
  for (std::size_t i = 0; i < paginas; ++i) kids += std::to_string(10 + i) + " 0 R ";
  std::string xobjetos = "<<";
  for (std::size_t k = 0; k < formas; ++k) xobjetos += "\n/X" + std::to_string(k) + " 5 0 R";
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [" + kids + "] /Resources << /XObject 3 0 R >> >>")
      .objeto(3, xobjetos + "\n>>")
      .flujo(4, "", "q /X0 Do Q", {.flate = false})
      .flujo(5, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject 3 0 R >>", "/X0 Do",
             {.flate = false});
  for (std::size_t i = 0; i < paginas; ++i) {
    c.objeto(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  }
  c.cerrar_seccion(Xref::Clasica, "/Root 1 0 R");
  return c.bytes();
}

}  // namespace prueba_pdf
