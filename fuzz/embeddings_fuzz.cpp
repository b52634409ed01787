// Fuzz target of what the embeddings sidecar writes on its standard output, as the
// program reads it: the lines (`embeddings::LectorLineas`, over a pipe), the start line
// (`embeddings::leer_arranque`) and the answer to a request (`embeddings::leer_vectores`).
//
// Input: byte 0 picks the request's number of texts (0 to 32); the rest is the output.
// Its lines are read as the reader thread reads them; the first is also taken as the
// start line, and every line as the answer to a request with a fixed id.
//
// What must hold for any input: no fault; each line is the output's text between line
// feeds, valid UTF-8, without its line feed and one carriage return before it, and the
// reading stops at the first line that is not UTF-8; a start is ready only with `listo`
// and 1024 dimensions, and the child is killed on the two refusals that say so; an
// answer read has one vector of 1024 floats per text, and only another request's
// answer throws the sidecar away; every refusal is one of the texts of the table.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/embeddings/ (tests/fuzz).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/embeddings_sidecar.h"
#include "plataforma/utf8.h"

namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

// The lines a reader must give for `salida`, in order, and whether it must stop with
// the UTF-8 failure after them.
std::pair<std::vector<std::string>, bool> lineas_esperadas(std::string_view salida) {
  std::vector<std::string> r;
  while (!salida.empty()) {
    const std::size_t nl = salida.find('\n');
    std::string l(salida.substr(0, nl));
    salida = nl == std::string_view::npos ? std::string_view() : salida.substr(nl + 1);
    if (nl != std::string_view::npos && !l.empty() && l.back() == '\r') l.pop_back();
    if (plataforma::utf8_reparado(l) != l) return {r, true};
    r.push_back(std::move(l));
  }
  return {r, false};
}

void comprobar_vectores(const std::string& linea, std::size_t n) {
  const embeddings::LecturaVectores l = embeddings::leer_vectores(linea, kId, n);
  if (l.vectores) {
    if (l.descartar || l.vectores->size() != n) std::abort();
    for (const auto& v : *l.vectores)
      if (v.size() != embeddings::kDimension) std::abort();
    return;
  }
  const std::string& t = l.vectores.error();
  if (l.descartar != (t == "el sidecar contestó otro pedido: se descarta el proceso")) std::abort();
  if (!l.descartar && !t.starts_with("respuesta ilegible: ") && !t.starts_with("el sidecar no vectorizó: ") &&
      t != "respuesta sin vectores" && !t.ends_with(" vectores") && t != "un vector que no es lista" &&
      !(t.starts_with("un vector mide ") && t.ends_with(", no 1024")))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  if (largo < 1) return 0;
  const std::size_t n = datos[0] % (embeddings::kMaxTextosPorPedido + 1);
  const std::string_view salida(reinterpret_cast<const char*>(datos + 1), largo - 1);

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) std::abort();
  (void)::fcntl(tubo[1], F_SETPIPE_SZ, 1 << 20);
  for (std::string_view resto = salida; !resto.empty();) {
    const ssize_t w = ::write(tubo[1], resto.data(), resto.size());
    if (w <= 0) std::abort();
    resto.remove_prefix(static_cast<std::size_t>(w));
  }
  ::close(tubo[1]);
  embeddings::LectorLineas lector(tubo[0]);
  std::vector<std::string> leidas;
  bool no_utf8 = false;
  for (;;) {
    auto l = lector.leer_linea();
    if (!l) {
      no_utf8 = l.error() == "línea que no es UTF-8";
      if (!no_utf8) std::abort();
      break;
    }
    if (!*l) break;
    leidas.push_back(std::move(**l));
  }
  ::close(tubo[0]);
  const auto [esperadas, corta] = lineas_esperadas(salida);
  if (leidas != esperadas || no_utf8 != corta) std::abort();

  if (!leidas.empty()) {
    const embeddings::VeredictoArranque v = embeddings::leer_arranque(leidas.front());
    if (v.resultado ? v.matar
                    : v.matar == v.resultado.error().starts_with("el arranque contestó algo que no es JSON: "))
      std::abort();
  }
  for (const std::string& l : leidas) comprobar_vectores(l, n);
  return 0;
}
