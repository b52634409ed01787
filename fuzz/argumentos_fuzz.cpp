// Fuzz target of a command's argument map (arranque/argumentos.h), the text every page
// call arrives as: the reading without recursion with its depth cut, and the member
// `bytes` read straight into bytes.
//
// What must hold for any input: no fault, no hang, no sanitizer report; and for a text
// the plain JSON reader also takes, whole and shallow, the map answers as that reading
// does: every member but `bytes` the same value, and `bytes` the same bytes when it is
// an array of integers from 0 to 255, else the reader's error.
//
// Build and run with libFuzzer: fuzz/argumentos_fuzz.sh (Debian's clang, ASan and
// UBSan). Every build also runs this entry over fuzz/semillas/argumentos and their
// mutations (tests/arranque/argumentos_fuzz_test.cpp).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "arranque/argumentos.h"

namespace {

using nlohmann::json;

// The plain reading, refused past a small depth (the plain DOM is destroyed by
// recursion, which a deep value would take too far).
json leer_llano(std::string_view texto) {
  bool hondo = false;
  auto filtro = [&](int profundidad, json::parse_event_t e, json&) {
    if ((e == json::parse_event_t::object_start || e == json::parse_event_t::array_start) && profundidad > 64)
      hondo = true;
    return !hondo;
  };
  json j = json::parse(texto.begin(), texto.end(), filtro, false);
  return hondo ? json(json::value_t::discarded) : j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
  const lib::MapaArgumentos mapa = lib::MapaArgumentos::leer(texto);
  const lib::Argumentos args("prueba", mapa);
  auto bytes = args.bytes("bytes");  // whatever the text, an answer
  const json llano = leer_llano(texto);
  if (llano.is_discarded() || !llano.is_object() || mapa.cortado()) return 0;
  for (const auto& [clave, valor] : llano.items()) {
    if (clave == "bytes") continue;
    auto v = args.valor(clave);
    if (!v || **v != valor) std::abort();
  }
  auto b = llano.find("bytes");
  if (b == llano.end()) {
    if (bytes) std::abort();
    return 0;
  }
  std::vector<std::uint8_t> esperados;
  bool son_bytes = b->is_array();
  if (son_bytes) {
    for (const json& e : *b) {
      if (!e.is_number_integer() || e.get<std::int64_t>() < 0 || e.get<std::int64_t>() > 255) {
        son_bytes = false;
        break;
      }
      esperados.push_back(static_cast<std::uint8_t>(e.get<std::int64_t>()));
    }
  }
  if (son_bytes != bytes.has_value()) std::abort();
  if (son_bytes && !std::equal(bytes->begin(), bytes->end(), esperados.begin(), esperados.end())) std::abort();
  return 0;
}
