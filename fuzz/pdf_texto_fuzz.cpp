// Fuzz target of the whole PDF reader (`extraccion::extraer_texto_pdf`) and of its page
// pass on every input, also where the reader stops early (no "%PDF-", enough text):
// objects, object streams, pages, their fonts and content (the text interpreter) and,
// as for a scan, the page images, all under the bounds of one document.
// Build and run: fuzz/fuzz.sh (libFuzzer with clang, ASan and UBSan).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "documentos/pdf_imagenes.h"
#include "documentos/pdf_lector.h"
#include "documentos/pdf_lexico.h"
#include "documentos/pdf_objetos.h"
#include "documentos/pdf_texto.h"

namespace {

const extraccion::FuentesPagina& fuentes_con_anchos() {
  using namespace extraccion;
  static const std::string objetos_texto =
      "%PDF-1.7\n1 0 obj << /DW 500 /W [1 [250 600] 10 20 400] >> endobj\n"
      "2 0 obj << /Length 80 >> stream\nbegincodespacerange <0000> <FFFF> endcodespacerange "
      "beginbfrange <0001> <00FF> <0020> endbfrange\nendstream endobj\n";
  static const TablaObjetos objetos = indexar_objetos(objetos_texto);
  static CacheFuentes cache(objetos);
  static const FuentesPagina fuentes = {
      {"F1", cache.fuente("<< /Subtype /TrueType /Encoding /WinAnsiEncoding /FirstChar 32 /Widths [250 500 500 "
                          "500 500 500 500 500] >>")},
      {"F2", cache.fuente("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [1 0 R] /ToUnicode 2 0 R >>")},
  };
  return fuentes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace extraccion;
  std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
  (void)extraer_texto_pdf(plataforma::VistaBytes(datos, largo));
  MemoriaTokens memoria(bytes);
  DocumentoPdf documento{indexar_objetos(bytes), {}};
  Presupuesto presupuesto;
  if (!expandir_flujos_de_objetos(documento, presupuesto)) return 0;
  auto paginas = buscar_paginas(documento.objetos, &presupuesto);
  if (presupuesto.agotado()) return 0;
  auto lectura = leer_paginas(documento.objetos, paginas, presupuesto);
  if (lectura.agotado) return 0;
  (void)imagenes_de_paginas(documento.objetos, paginas, presupuesto);
  // The interpreter alone, over the input as one content stream: without fonts, and
  // with fonts whose widths move the pen (a simple one and a composite Identity-H one).
  std::uint64_t ilegibles = 0;
  (void)interpretar_contenido(bytes, {}, ilegibles);
  (void)interpretar_contenido(bytes, fuentes_con_anchos(), ilegibles);
  return 0;
}
