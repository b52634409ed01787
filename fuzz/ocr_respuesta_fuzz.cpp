// Fuzz target of the OCR answer reading (`ocr::leer_resultado_ocr`, `ocr::detalle_stderr`):
// the input's first byte is the exit code (255: ended by a signal), the rest is the
// child's standard output up to the first zero byte and its standard error after it.
//
// What must hold for any input: no fault, no hang, no sanitizer report; a success has
// pages, a known language and a text that is valid UTF-8, already clean and holds at
// least 50 visible characters; a failure has a user text; the detail of the decoded
// error output is valid UTF-8 of at most 300 scalar values and never empty.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan).
// Every build also runs this entry over answers and their mutations
// (tests/documentos/ocr_respuesta_fuzz_test.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "documentos/extraccion.h"
#include "documentos/ocr_respuesta.h"
#include "documentos/texto_plano.h"
#include "plataforma/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  std::string_view todo(reinterpret_cast<const char*>(datos), largo);
  std::optional<int> codigo;
  if (!todo.empty()) {
    const auto primero = static_cast<unsigned char>(todo.front());
    if (primero != 255) codigo = primero;
    todo.remove_prefix(1);
  }
  const std::size_t corte = todo.find('\0');
  const std::string_view salida = todo.substr(0, corte);
  const std::string_view errores = corte == std::string_view::npos ? std::string_view() : todo.substr(corte + 1);

  const ocr::Ocr r = ocr::leer_resultado_ocr(codigo, salida, errores);
  if (r) {
    if (r->paginas.empty() || (r->idioma != "spa" && r->idioma != "eng")) std::abort();
    if (!extraccion::es_utf8(r->texto) || extraccion::limpiar_texto(r->texto) != r->texto) std::abort();
    if (extraccion::contar_visibles(r->texto) < ocr::kMinimoVisibles) std::abort();
  } else if (ocr::mensaje_error_ocr(r.error()).empty()) {
    std::abort();
  }
  // The detail is taken of decoded text, as the reading does.
  const std::string detalle = ocr::detalle_stderr(plataforma::utf8_reparado(errores));
  if (detalle.empty() || !extraccion::es_utf8(detalle)) std::abort();
  std::size_t escalares = 0;
  for (const unsigned char c : detalle) escalares += (c & 0xC0) != 0x80;
  if (escalares > ocr::kMaximoDetalle) std::abort();
  return 0;
}
