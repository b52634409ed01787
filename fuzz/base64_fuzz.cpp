// Fuzz target of the strict Base64 reader (plataforma/base64.h), over the text a page
// sends a file's bytes in.
//
// What must hold for any input: no fault, no sanitizer report; a text is read exactly
// when its length is a multiple of four, every character but up to two closing "=" is
// of the standard alphabet, and the fill stands only at the end; what is read is the
// length's promise of bytes, and written again it gives the text back (save for fill
// bits that were not zero, which the second reading reads the same); a refusal is one
// of the reader's texts. And any bytes, the input taken as bytes, go there and back.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/base64/ (tests/fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plataforma/base64.h"

namespace {

bool del_alfabeto(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The rule, said plainly, to hold the reader to.
bool estricto(std::string_view t) {
  if (t.size() % 4 != 0) return false;
  std::size_t relleno = 0;
  while (relleno < 2 && relleno < t.size() && t[t.size() - 1 - relleno] == '=') ++relleno;
  for (std::size_t i = 0; i < t.size() - relleno; ++i)
    if (!del_alfabeto(t[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
  auto leido = plataforma::desde_base64(texto);
  if (leido.has_value() != estricto(texto)) std::abort();
  if (leido) {
    std::size_t relleno = 0;
    while (relleno < texto.size() && texto[texto.size() - 1 - relleno] == '=') ++relleno;
    if (leido->size() != texto.size() / 4 * 3 - relleno) std::abort();
    const std::string otra_vez = plataforma::a_base64(*leido);
    if (otra_vez.size() != texto.size()) std::abort();
    auto de_nuevo = plataforma::desde_base64(otra_vez);
    if (!de_nuevo || *de_nuevo != *leido) std::abort();
  } else if (!leido.error().starts_with("tiene ") && leido.error() != "OpenSSL no pudo preparar su decodificador") {
    std::abort();
  }
  const plataforma::VistaBytes bytes(datos, largo);
  auto ida_y_vuelta = plataforma::desde_base64(plataforma::a_base64(bytes));
  if (!ida_y_vuelta || !std::equal(ida_y_vuelta->begin(), ida_y_vuelta->end(), bytes.begin(), bytes.end())) std::abort();
  return 0;
}
