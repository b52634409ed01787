// Fuzz target of the DOCX reader: the ZIP reading (EOCD search, central directory,
// local header, stored and deflated entries under the 64 MiB cap, checked against
// their declared size and CRC-32) and the walk over the document part's XML.
//
// What must hold for any input: no fault, no hang, no sanitizer report; a text that
// is valid UTF-8, already clean and holds at least 50 visible characters; the XML walk
// of the raw bytes gives valid UTF-8 too.
//
// Build and run with libFuzzer: fuzz/docx_fuzz.sh (Debian's clang, ASan and UBSan).
// Every build also runs this entry over the builder's archives and their mutations
// (tests/documentos/docx_fuzz_test.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "documentos/docx.h"
#include "documentos/texto_plano.h"
#include "documentos/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const plataforma::VistaBytes bytes(datos, largo);
  const extraccion::Extraccion r = extraccion::extraer_texto_docx(bytes);
  if (r) {
    if (!extraccion::es_utf8(r->texto)) std::abort();
    if (extraccion::limpiar_texto(r->texto) != r->texto) std::abort();
    if (extraccion::contar_visibles(r->texto) < extraccion::kMinimoVisibles) std::abort();
  } else if (extraccion::mensaje_error(r.error()).empty()) {
    std::abort();
  }
  // Any entry name, and the same bytes taken as a document part.
  auto otra = extraccion::leer_entrada_zip(bytes, "[Content_Types].xml");
  if (otra && otra->size() > extraccion::kMaximoEntradaZip) std::abort();
  const std::string xml = extraccion::texto_de_xml_docx(std::string_view(reinterpret_cast<const char*>(datos), largo));
  if (!extraccion::es_utf8(xml)) std::abort();
  return 0;
}
