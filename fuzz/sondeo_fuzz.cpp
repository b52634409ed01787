// Fuzz entry for the probe's reading of a tool's answer: the classifier (with its
// JSON reading and the pattern families) and the matcher over outside text.
//
// Input: byte 0 picks the program name, byte 1 the exit code (255: none), the rest is
// standard output and standard error split at the first NUL; the same rest, split at
// the first newline, is also tried as pattern and text for the matcher, and the output
// as a `--version` run's. What must hold for any input: no fault, a detail that is
// valid UTF-8, summaries of at most 160 characters, a version of one line of at most
// 80.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over its seeds and many generated inputs
// (tests/motor/sondeo_fuzz_test.cpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "motor/sondeo.h"
#include "plataforma/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo < 2) return 0;
  static const char* const kProgramas[] = {"claude", "codex", "Claude-Code", "otra"};
  const std::string programa = kProgramas[datos[0] % 4];
  cli::ResultadoCli r;
  if (datos[1] != 255) r.status = static_cast<std::int8_t>(datos[1]);
  const std::string_view resto(reinterpret_cast<const char*>(datos + 2), largo - 2);
  const std::size_t nul = resto.find('\0');
  // The runner hands over repaired text; the classifier may rely on that.
  r.salida = plataforma::utf8_reparado(resto.substr(0, nul));
  r.errores = nul == std::string_view::npos ? std::string() : plataforma::utf8_reparado(resto.substr(nul + 1));
  r.agotado = (datos[0] & 0x40) != 0 && (datos[0] & 0x80) != 0;

  const motor::Clasificacion c = motor::clasificar_sondeo(programa, r);
  if (plataforma::utf8_reparado(c.detalle) != c.detalle) std::abort();
  if (motor::a_caracteres(motor::resumir_salida(r.salida)).size() > motor::kLargoResumen) std::abort();
  const std::string version = motor::version_de_salida(r.salida, r.errores);
  if (plataforma::utf8_reparado(version) != version || version.find('\n') != std::string::npos ||
      motor::a_caracteres(version).size() > motor::kLargoVersion)
    std::abort();

  // Patterns are the program's own and short; a long one would only measure time.
  const std::size_t salto = resto.find('\n');
  (void)motor::patron_coincide(resto.substr(0, std::min<std::size_t>(salto, 64)),
                               salto == std::string_view::npos ? std::string_view() : resto.substr(salto + 1));
  return 0;
}
