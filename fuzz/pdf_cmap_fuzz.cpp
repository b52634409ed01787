// Fuzz target of the ToUnicode map reader, the simple-font tables and the glyph widths:
// the input is read as a CMap, then its own bytes are decoded through the map, read as
// a `Differences` array and as a glyph name, and as a font dictionary's widths (with
// the map as its decoder).
// Build and run: fuzz/pdf_fuzz.sh (libFuzzer with clang, ASan and UBSan).
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "documentos/pdf_anchos.h"
#include "documentos/pdf_fuentes.h"
#include "documentos/pdf_glifos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace extraccion;
  std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
  FuentePdf mapa = leer_cmap(bytes);
  std::string texto;
  std::uint64_t ilegibles = 0;
  decodificar_con_fuente(texto, &mapa, bytes.substr(0, 4096), ilegibles);
  FuentePdf tabla = tabla_de_codificacion("WinAnsiEncoding", bytes);
  decodificar_con_fuente(texto, &tabla, bytes.substr(0, 256), ilegibles);
  (void)resolver_glifo(bytes.substr(0, 16));
  const TablaObjetos ninguno;
  AnchosFuente anchos = construir_anchos(bytes, ninguno, mapa);
  if (anchos.conocidos()) {
    for (std::size_t i = 0; i + 1 < std::min<std::size_t>(bytes.size(), 64); ++i)
      (void)anchos.ancho(static_cast<std::uint8_t>(bytes[i]) << 8 | static_cast<std::uint8_t>(bytes[i + 1]));
  }
  return 0;
}
