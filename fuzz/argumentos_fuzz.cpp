// Fuzz target of a command's argument map (arranque/argumentos.h), the text every page
// call arrives as: the reading without recursion with its depth cut, the member `bytes`
// read straight into bytes, and every reader of its values.
//
// What must hold for any input: no fault, no hang, no sanitizer report; nothing deeper
// than the depth limit is built, and a key whose value was cut reads as nested too
// deep; every refusal has the argument error's form, naming the command and the key;
// what a reader accepts has the reader's type (texts, bytes 0 to 255, a non-negative
// integer, turns); the map can be written out as JSON. And for a text the plain JSON
// reader also takes, whole and shallow, the map answers as that reading does: every
// member but `bytes` the same value, and `bytes` the same bytes when it is an array of
// integers from 0 to 255 or a text that is strict Base64, else the reader's error.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs this entry over fuzz/semillas/argumentos and their mutations
// (tests/arranque/argumentos_fuzz_test.cpp) and over the seeds alone (tests/fuzz).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arranque/argumentos.h"
#include "plataforma/base64.h"

namespace {

using nlohmann::json;

constexpr std::string_view kOrden = "prueba";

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

// The deepest level of arrays and objects, walked without recursion (the map itself is
// level 1).
int profundidad(const json& raiz) {
  int maxima = 0;
  std::vector<std::pair<const json*, int>> pendientes{{&raiz, 1}};
  while (!pendientes.empty()) {
    auto [v, n] = pendientes.back();
    pendientes.pop_back();
    if (!v->is_structured()) continue;
    maxima = std::max(maxima, n);
    for (const json& hijo : *v) pendientes.emplace_back(&hijo, n + 1);
  }
  return maxima;
}

void comprobar_error(const plataforma::Fallo& f, std::string_view clave) {
  const std::string forma = "argumentos no válidos para " + std::string(kOrden) + ": `" + std::string(clave) + "` ";
  if (!f.starts_with(forma) || f.size() == forma.size()) std::abort();
}

// Every reader over every key the commands read and every key the map holds.
void comprobar_lectores(const lib::MapaArgumentos& mapa, const lib::Argumentos& a) {
  const json& j = mapa.json();
  std::set<std::string> claves = {"conversacionId", "timeoutMs", "historial", "bytes", "argv", "texto", ""};
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) claves.insert(k);
  }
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
    if (auto b = a.bytes(k); !b) {
      comprobar_error(b.error(), k);
    } else if (k != lib::MapaArgumentos::kClaveBytes && (*v)->is_array() && b->size() != (*v)->size()) {
      std::abort();
    } else if (k != lib::MapaArgumentos::kClaveBytes && (*v)->is_string()) {
      auto decodificados = plataforma::desde_base64((*v)->get_ref<const std::string&>());
      if (!decodificados || !std::equal(b->begin(), b->end(), decodificados->begin(), decodificados->end())) std::abort();
    }
    if (auto n = a.natural(k); n ? !(*v)->is_number_unsigned() : (comprobar_error(n.error(), k), false)) std::abort();
    if (auto h = a.historial(k); h) {
      if (h->size() != (*v)->size() || mapa.repetida(k)) std::abort();
    } else {
      comprobar_error(h.error(), k);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
  const lib::MapaArgumentos mapa = lib::MapaArgumentos::leer(texto);
  const lib::Argumentos args(kOrden, mapa);
  if (profundidad(mapa.json()) > lib::kProfundidadMaxima + 1) std::abort();
  (void)mapa.json().dump(-1, ' ', false, json::error_handler_t::replace);
  comprobar_lectores(mapa, args);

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
  if (b->is_string()) {
    auto decodificados = plataforma::desde_base64(b->get_ref<const std::string&>());
    son_bytes = decodificados.has_value();
    if (son_bytes) esperados = std::move(*decodificados);
  } else if (son_bytes) {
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
