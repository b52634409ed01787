// Fuzz target of a command's argument map (`lib::MapaArgumentos::leer`) and its value
// readers, over the JSON text the page sends with a command.
//
// What must hold for any input: no fault; nothing deeper than the depth limit is
// built, and a key whose value was cut reads as nested too deep; every refusal has the
// argument error's form, naming the command and the key; what a reader accepts has
// the reader's type (texts, bytes 0 to 255, a non-negative integer, turns); the map can
// be written out as JSON.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/argumentos/ (tests/fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arranque/argumentos.h"

namespace {

using Json = nlohmann::json;

// The deepest level of arrays and objects, walked without recursion (the map itself is
// level 1).
int profundidad(const Json& raiz) {
  int maxima = 0;
  std::vector<std::pair<const Json*, int>> pendientes{{&raiz, 1}};
  while (!pendientes.empty()) {
    auto [v, n] = pendientes.back();
    pendientes.pop_back();
    if (!v->is_structured()) continue;
    maxima = std::max(maxima, n);
    for (const Json& hijo : *v) pendientes.emplace_back(&hijo, n + 1);
  }
  return maxima;
}

constexpr std::string_view kOrden = "lunvare_probar_agente";

void comprobar_error(const plataforma::Fallo& f, std::string_view clave) {
  const std::string forma = "argumentos no válidos para " + std::string(kOrden) + ": `" + std::string(clave) + "` ";
  if (!f.starts_with(forma) || f.size() == forma.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
  const lib::MapaArgumentos mapa = lib::MapaArgumentos::leer(texto);
  const Json& j = mapa.json();
  if (profundidad(j) > lib::kProfundidadMaxima + 1) std::abort();
  (void)j.dump(-1, ' ', false, Json::error_handler_t::replace);

  std::set<std::string> claves = {"conversacionId", "timeoutMs", "historial", "bytes", "args", "texto", ""};
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) claves.insert(k);
  }
  const lib::Argumentos a(kOrden, mapa);
  for (const std::string& k : claves) {
    const auto v = a.valor(k);
    if (!v) {
      comprobar_error(v.error(), k);
      if (j.is_object() && mapa.cortada(k) && !v.error().ends_with("anida más de 512 niveles")) std::abort();
    } else if (mapa.cortada(k)) {
      std::abort();
    }
    if (auto t = a.texto(k); t ? !(*v)->is_string() : (comprobar_error(t.error(), k), false)) std::abort();
    if (auto l = a.arreglo(k); l ? !(*l)->is_array() : (comprobar_error(l.error(), k), false)) std::abort();
    if (auto ts = a.textos(k); !ts) comprobar_error(ts.error(), k);
    if (auto b = a.bytes(k); b) {
      if (b->size() != (*v)->size()) std::abort();
    } else {
      comprobar_error(b.error(), k);
    }
    if (auto n = a.natural(k); n ? !(*v)->is_number_unsigned() : (comprobar_error(n.error(), k), false)) std::abort();
    if (auto h = a.historial(k); h) {
      if (h->size() != (*v)->size() || mapa.repetida(k)) std::abort();
    } else {
      comprobar_error(h.error(), k);
    }
  }
  return 0;
}
