// Fuzz target of the ToUnicode map reader and of the simple-font tables: the input is
// read as a CMap, then its own bytes are decoded through the map, and read as a
// `Differences` array.
// Build and run: fuzz/fuzz.sh (libFuzzer with clang, ASan and UBSan).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "documentos/pdf_fuentes.h"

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
  return 0;
}
