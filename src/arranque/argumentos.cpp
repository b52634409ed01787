/*
 * Turns a command's JSON argument text into a map, then hands out its members as typed values or
 * as errors. `leer` parses with a filter that diverts `bytes`, cuts deep nesting and notes
 * repeated keys, and keeps those findings beside the JSON. The readers of `Argumentos` take their
 * value from `valor`, which consults the findings on depth, and then test its type. `Argumentos`
 * only refers to the map and the command's name, so both must outlive it.
 */
#include "arranque/argumentos.h"

#include "plataforma/base64.h"

namespace lib {

using Json = nlohmann::json;
using plataforma::Resultado;

namespace {

// An unsigned value past the signed range turns negative in the conversion, so
// 18446744073709551615 reads as -1 and is refused; 3.0 is stored as a float and fails the first
// test.
bool es_byte(const Json& e) {
  return e.is_number_integer() && e.get<std::int64_t>() >= 0 && e.get<std::int64_t>() <= 255;
}

constexpr std::string_view kNoSonBytes = "debe ser una lista de enteros de 0 a 255 o su texto en Base64";

std::string no_es_base64(const std::string& motivo) { return "no es Base64 válido: " + motivo; }

}  // namespace

std::string error_de_argumento(std::string_view orden, std::string_view clave, std::string_view motivo) {
  return "argumentos no válidos para " + std::string(orden) + ": `" + std::string(clave) + "` " +
         std::string(motivo);
}

MapaArgumentos MapaArgumentos::leer(std::string_view texto) {
  MapaArgumentos m;
  if (texto.empty()) {
    m.mapa_ = Json::object();
    return m;
  }
  // The parser keeps its own stack (no recursion); the callback sees every array or
  // object as it opens, at its depth (the map itself at 0, a member's value at 1), and
  // refuses those past the limit, so their insides are skipped and never built.
  std::string clave;
  std::set<std::string> vistas;  // the keys of the element object being read
  bool en_bytes = false;  // inside the array of the member `bytes`
  auto filtro = [&](int profundidad, Json::parse_event_t evento, Json& leido) {
    if (en_bytes) {
      // Each element goes into the bytes, none into the array being built.
      if (evento == Json::parse_event_t::array_end && profundidad == 1) {
        en_bytes = false;
        return true;
      }
      if (evento == Json::parse_event_t::value && profundidad == 2 && es_byte(leido)) {
        m.bytes_->push_back(static_cast<std::uint8_t>(leido.get<std::int64_t>()));
      } else {
        m.motivo_bytes_ = kNoSonBytes;
      }
      return false;
    }
    if (evento == Json::parse_event_t::array_start && profundidad == 1 && clave == kClaveBytes) {
      // A later member of the same name replaces an earlier one, as in the map.
      en_bytes = true;
      m.bytes_.emplace();
      m.motivo_bytes_.clear();
    } else if (evento == Json::parse_event_t::value && profundidad == 1 && clave == kClaveBytes &&
               leido.is_string()) {
      // Decoded as it comes; the map keeps the member, as an empty text.
      auto decodificados = plataforma::desde_base64(leido.get_ref<const std::string&>());
      m.bytes_.emplace();
      m.motivo_bytes_.clear();
      if (decodificados) {
        *m.bytes_ = std::move(*decodificados);
      } else {
        m.motivo_bytes_ = no_es_base64(decodificados.error());
      }
      leido = std::string();
    } else if (evento == Json::parse_event_t::key && profundidad == 1 && leido.is_string()) {
      // Later events carry no key, so this remembers which member they belong to; it stays empty
      // when the text's top value is an array.
      clave = leido.get<std::string>();
    } else if (evento == Json::parse_event_t::object_start && profundidad == 2) {
      vistas.clear();
    } else if (evento == Json::parse_event_t::key && profundidad == 3 && leido.is_string()) {
      // Keys at depth 3 belong to an object directly inside a member: in
      // {"historial":[{"texto":"a","texto":"b"}]} the second insert of `texto` fails and
      // `historial` is marked.
      if (!vistas.insert(leido.get<std::string>()).second) m.repetidas_.insert(clave);
    } else if ((evento == Json::parse_event_t::object_start || evento == Json::parse_event_t::array_start) &&
               profundidad > kProfundidadMaxima) {
      // Inside a value already cut off the depth only grows: record the cut once.
      if (profundidad == kProfundidadMaxima + 1) m.cortadas_.insert(clave);
      // With the limit at 512, an array that opens at depth 513 is dropped with its contents,
      // while the levels around it stay in the map.
      m.cortado_ = true;
      return false;
    }
    return true;
  };
  Json j = Json::parse(texto.begin(), texto.end(), filtro, false);
  // Discarded here means a syntax error, reported this way because exceptions are off; the map
  // becomes null, which `valor` answers differently from a key absent from an empty object.
  if (j.is_discarded()) {
    m.mapa_ = Json();
  } else {
    m.mapa_ = std::move(j);
  }
  return m;
}

std::unexpected<plataforma::Fallo> Argumentos::error(std::string_view clave, std::string_view motivo) const {
  return plataforma::fallo(error_de_argumento(orden_, clave, motivo));
}

Resultado<const Json*> Argumentos::valor(std::string_view clave) const {
  const Json& mapa = mapa_.json();
  if (!mapa.is_object()) return error(clave, "falta: los argumentos no son un objeto JSON");
  // Tested before the lookup because the map still holds what surrounded the cut, which would
  // otherwise pass for the whole value.
  if (mapa_.cortada(clave))
    return error(clave, "anida más de " + std::to_string(kProfundidadMaxima) + " niveles");
  auto it = mapa.find(clave);
  if (it == mapa.end()) return error(clave, "falta");
  return &*it;
}

Resultado<std::string> Argumentos::texto(std::string_view clave) const {
  auto v = valor(clave);
  if (!v) return plataforma::fallo(v.error());
  if (!(*v)->is_string()) return error(clave, "debe ser un texto");
  return (*v)->get<std::string>();
}

Resultado<const Json*> Argumentos::arreglo(std::string_view clave) const {
  auto v = valor(clave);
  if (!v) return plataforma::fallo(v.error());
  if (!(*v)->is_array()) return error(clave, "debe ser una lista");
  return *v;
}

Resultado<std::vector<std::string>> Argumentos::textos(std::string_view clave) const {
  auto v = arreglo(clave);
  if (!v) return plataforma::fallo(v.error());
  std::vector<std::string> r;
  r.reserve((*v)->size());
  for (const auto& e : **v) {
    if (!e.is_string()) return error(clave, "debe ser una lista de textos");
    r.push_back(e.get<std::string>());
  }
  return r;
}

Resultado<std::span<const std::uint8_t>> Argumentos::bytes(std::string_view clave) const {
  auto v = valor(clave);
  if (!v) return plataforma::fallo(v.error());
  const Json& e = **v;
  // The type in the map is tested before the bytes kept aside, since a later `bytes` member such
  // as 5 replaces the array in the map but leaves the earlier bytes in place.
  if (!e.is_array() && !e.is_string()) return error(clave, kNoSonBytes);
  if (clave == MapaArgumentos::kClaveBytes && mapa_.bytes_leidos()) {
    if (!mapa_.motivo_bytes().empty()) return error(clave, mapa_.motivo_bytes());
    return std::span<const std::uint8_t>(*mapa_.bytes_leidos());
  }
  if (e.is_string()) {
    auto decodificados = plataforma::desde_base64(e.get_ref<const std::string&>());
    if (!decodificados) return error(clave, no_es_base64(decodificados.error()));
    // The span returned views this one buffer, so reading another such key through the same object
    // invalidates what an earlier span showed.
    otros_bytes_ = std::move(*decodificados);
    return std::span<const std::uint8_t>(otros_bytes_);
  }
  otros_bytes_.clear();
  otros_bytes_.reserve(e.size());
  for (const auto& n : e) {
    if (!es_byte(n)) return error(clave, kNoSonBytes);
    otros_bytes_.push_back(static_cast<std::uint8_t>(n.get<std::int64_t>()));
  }
  return std::span<const std::uint8_t>(otros_bytes_);
}

Resultado<std::uint64_t> Argumentos::natural(std::string_view clave) const {
  auto v = valor(clave);
  if (!v) return plataforma::fallo(v.error());
  const Json& e = **v;
  // The parser stores 5 as unsigned, -5 as signed and 5.0 as a float, so the stored type alone
  // decides the answer.
  if (e.is_number_unsigned()) return e.get<std::uint64_t>();
  if (e.is_number_integer()) return error(clave, "no puede ser negativo");
  if (e.is_number_float()) return error(clave, "debe ser un entero, no una fracción");
  return error(clave, "debe ser un entero no negativo");
}

Resultado<std::optional<std::uint64_t>> Argumentos::natural_opcional(std::string_view clave) const {
  const Json& mapa = mapa_.json();
  // Only a key that is truly absent gives nothing; a null value, a cut one or a map that is no
  // object goes on to `natural`, which reports the error.
  if (mapa.is_object() && !mapa_.cortada(clave) && mapa.find(clave) == mapa.end()) return std::optional<std::uint64_t>();
  auto n = natural(clave);
  if (!n) return plataforma::fallo(n.error());
  return std::optional<std::uint64_t>(*n);
}

Resultado<std::vector<TurnoPrueba>> Argumentos::historial(std::string_view clave) const {
  auto v = arreglo(clave);
  if (!v) return plataforma::fallo(v.error());
  if (mapa_.repetida(clave)) return error(clave, "repite una clave dentro de un turno");
  std::vector<TurnoPrueba> r;
  for (const auto& e : **v) {
    if (e.is_array() && e.size() == 2 && e[0].is_boolean() && e[1].is_string()) {
      // The pair comes as flag then text, and the struct takes text then flag: [true, "hola"]
      // becomes {"hola", true}.
      r.push_back({e[1].get<std::string>(), e[0].get<bool>()});
      continue;
    }
    // Each `contains` must come before its `[]`: on a const object, indexing a key that is not
    // there is undefined behaviour.
    if (!e.is_object() || !e.contains("texto") || !e["texto"].is_string() || !e.contains("del_negocio") ||
        !e["del_negocio"].is_boolean())
      return error(clave, "debe ser una lista de turnos {texto, del_negocio} o [del_negocio, texto]");
    r.push_back({e["texto"].get<std::string>(), e["del_negocio"].get<bool>()});
  }
  return r;
}

}  // namespace lib
