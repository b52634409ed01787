// Fuzz target of the whole PDF reader (`extraccion::extraer_texto_pdf`) and of its page
// pass on every input, also where the reader stops early (no "%PDF-", enough text):
// objects, object streams, pages, their fonts and content (the text interpreter) and,
// as for a scan, the page images, all under one decoding budget.
// Build and run: fuzz/fuzz.sh (libFuzzer with clang, ASan and UBSan).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "documentos/pdf_imagenes.h"
#include "documentos/pdf_lector.h"
#include "documentos/pdf_lexico.h"
#include "documentos/pdf_objetos.h"
#include "documentos/pdf_texto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace extraccion;
  std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
  (void)extraer_texto_pdf(plataforma::VistaBytes(datos, largo));
  MemoriaTokens memoria(bytes);
  DocumentoPdf documento{indexar_objetos(bytes), {}};
  Presupuesto presupuesto;
  if (!expandir_flujos_de_objetos(documento, presupuesto)) return 0;
  auto paginas = buscar_paginas(documento.objetos);
  auto lectura = leer_paginas(documento.objetos, paginas, presupuesto);
  if (lectura.bomba) return 0;
  (void)imagenes_de_paginas(documento.objetos, paginas, presupuesto);
  // The interpreter alone, over the input as one content stream.
  std::uint64_t ilegibles = 0;
  (void)interpretar_contenido(bytes, {}, ilegibles);
  return 0;
}
