#include "canal/clave_evento.h"

#include "plataforma/bytes.h"
#include "plataforma/utf8.h"

namespace canal {
namespace {

using Json = nlohmann::json;

// Compact JSON of a scalar, never throwing: invalid UTF-8 (which the JSON reader never
// produces) is replaced rather than ending the pump.
std::string json_compacto(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json* miembro_de(const Json& objeto, std::string_view nombre) {
  if (!objeto.is_object()) return nullptr;
  auto it = objeto.find(nombre);
  return it == objeto.end() ? nullptr : &*it;
}

}  // namespace

void forma_canonica(std::string& salida, const Json& valor) {
  if (valor.is_object()) {
    // nlohmann's objects are ordered maps keyed by std::string, whose comparison is
    // bytewise: iteration is already in ascending byte order.
    salida.push_back('{');
    bool primero = true;
    for (const auto& [clave, miembro] : valor.items()) {
      if (!primero) salida += ", ";
      primero = false;
      salida += json_compacto(Json(clave));
      salida += ": ";
      forma_canonica(salida, miembro);
    }
    salida.push_back('}');
  } else if (valor.is_array()) {
    salida.push_back('[');
    bool primero = true;
    for (const Json& elemento : valor) {
      if (!primero) salida += ", ";
      primero = false;
      forma_canonica(salida, elemento);
    }
    salida.push_back(']');
  } else {
    salida += json_compacto(valor);
  }
}

std::optional<std::string> id_whatsapp(const Json& evento) {
  const Json* clave = miembro_de(evento, "key");
  const Json* id = clave != nullptr ? miembro_de(*clave, "id") : nullptr;
  if (id != nullptr && id->is_string()) {
    std::string_view recortado = plataforma::recortar_blancos(id->get_ref<const std::string&>());
    if (!recortado.empty()) return std::string(recortado);
  }
  return std::nullopt;
}

std::string clave_evento(const Json& evento, std::string_view ambito) {
  if (auto id = id_whatsapp(evento)) return std::move(*id);
  std::string texto;
  forma_canonica(texto, evento);
  texto.push_back('|');
  texto += ambito;
  // An empty digest breaks the tables' checks and surfaces as an insert failure
  // rather than a wrong key.
  return "h_" + plataforma::sha256_hex(plataforma::como_bytes(texto));
}

}  // namespace canal
