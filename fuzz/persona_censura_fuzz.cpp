// Fuzz entry for the vendor-name filter over an AI tool's answer, which is outside
// text.
//
// Input: byte 0 picks the agent's name, then one raw id up to the first NUL, then the
// answer. What must hold for any input: no fault; a result that is valid UTF-8, starts
// and ends with no blank, and has no space or tab at the end of a line; classes each
// at most once, in pass order.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over its seeds and many generated inputs
// (tests/motor/persona_censura_fuzz_test.cpp).
#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "motor/persona.h"
#include "plataforma/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo < 1) return 0;
  static const char* const kNombres[] = {"Ana", "Claude", "Codex Bot", "ñandú", ""};
  const std::string_view resto(reinterpret_cast<const char*>(datos + 1), largo - 1);
  const std::size_t nul = resto.find('\0');
  persona::ContextoCensura contexto{kNombres[datos[0] % 5], {}};
  std::string_view texto = resto;
  if (nul != std::string_view::npos) {
    contexto.ids.push_back(plataforma::utf8_reparado(resto.substr(0, nul)));
    texto = resto.substr(nul + 1);
  }

  const persona::ResultadoCensura r = persona::censurar_persona(texto, contexto);
  const std::string& t = r.texto_limpio;
  if (plataforma::utf8_reparado(t) != t) std::abort();
  if (!t.empty()) {
    std::size_t p = 0;
    if (u_isUWhiteSpace(static_cast<UChar32>(plataforma::utf8_siguiente(t, p)))) std::abort();
    std::size_t q = t.size() - 1;
    while (q > 0 && (static_cast<unsigned char>(t[q]) & 0xC0) == 0x80) --q;
    if (u_isUWhiteSpace(static_cast<UChar32>(plataforma::utf8_siguiente(t, q)))) std::abort();
  }
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if ((t[i] == ' ' || t[i] == '\t') && t[i + 1] == '\n') std::abort();

  static const std::string_view kOrden[] = {"id_crudo", "uuid", "jid", "nombre_interno", "proveedor"};
  std::size_t siguiente = 0;
  for (const std::string& clase : r.clases) {
    while (siguiente < 5 && kOrden[siguiente] != clase) ++siguiente;
    if (siguiente == 5) std::abort();
    ++siguiente;
  }
  return 0;
}
