#include "canal/lectura.h"

#include <cstdint>
#include <functional>

namespace canal {
namespace {

using json = nlohmann::json;
constexpr std::size_t kNada = std::string_view::npos;

// The code unit of a "\uXXXX" escape at `i`, or nothing.
std::optional<unsigned> unidad_escapada(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return std::nullopt;
  unsigned u = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char c = s[k];
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    u = u * 16 + d;
  }
  return u;
}

bool es_alto(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool es_bajo(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool es_blanco_json(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t saltar_blancos(std::string_view s, std::size_t i) {
  while (i < s.size() && es_blanco_json(s[i])) ++i;
  return i;
}

// One past the closing quote of the string that opens at `i`, or kNada.
std::size_t fin_cadena(std::string_view s, std::size_t i) {
  for (std::size_t j = i + 1; j < s.size();) {
    if (s[j] == '\\') {
      j += 2;
    } else if (s[j] == '"') {
      return j + 1;
    } else {
      ++j;
    }
  }
  return kNada;
}

// One past the end of the value that starts at `i`, or kNada. Brackets and braces are
// counted together, strings skipped; whether they match is left to the parser.
std::size_t fin_valor(std::string_view s, std::size_t i) {
  if (i >= s.size()) return kNada;
  const char c = s[i];
  if (c == '"') return fin_cadena(s, i);
  if (c == '{' || c == '[') {
    std::size_t abiertos = 0;
    for (std::size_t j = i; j < s.size();) {
      const char d = s[j];
      if (d == '"') {
        j = fin_cadena(s, j);
        if (j == kNada) return kNada;
        continue;
      }
      if (d == '{' || d == '[') {
        ++abiertos;
      } else if ((d == '}' || d == ']') && --abiertos == 0) {
        return j + 1;
      }
      ++j;
    }
    return kNada;
  }
  std::size_t j = i;
  while (j < s.size() && !es_blanco_json(s[j]) && s[j] != ',' && s[j] != '}' && s[j] != ']') ++j;
  return j > i ? j : kNada;
}

// The pieces between `abre` and `cierra` of the one container the text holds; with
// `con_clave`, each piece is a string key, a colon and a value.
std::optional<std::vector<MiembroCrudo>> partes(std::string_view s, char abre, char cierra, bool con_clave) {
  std::size_t i = saltar_blancos(s, 0);
  if (i >= s.size() || s[i] != abre) return std::nullopt;
  std::vector<MiembroCrudo> salida;
  i = saltar_blancos(s, i + 1);
  if (i < s.size() && s[i] == cierra) {
    i = saltar_blancos(s, i + 1);
  } else {
    for (;;) {
      MiembroCrudo m;
      if (con_clave) {
        if (i >= s.size() || s[i] != '"') return std::nullopt;
        const std::size_t fin = fin_cadena(s, i);
        if (fin == kNada) return std::nullopt;
        m.clave = s.substr(i, fin - i);
        i = saltar_blancos(s, fin);
        if (i >= s.size() || s[i] != ':') return std::nullopt;
        i = saltar_blancos(s, i + 1);
      }
      const std::size_t fin = fin_valor(s, i);
      if (fin == kNada) return std::nullopt;
      m.valor = s.substr(i, fin - i);
      salida.push_back(m);
      i = saltar_blancos(s, fin);
      if (i < s.size() && s[i] == ',') {
        i = saltar_blancos(s, i + 1);
        continue;
      }
      if (i < s.size() && s[i] == cierra) {
        i = saltar_blancos(s, i + 1);
        break;
      }
      return std::nullopt;
    }
  }
  if (i != s.size()) return std::nullopt;
  return salida;
}

json leer_pieza(std::string_view texto) { return json::parse(texto, nullptr, false); }

// The object read member by member; `al_fallar` gives the value of a member that does
// not parse (its key, its text). Nothing when the shape or a key cannot be read.
std::optional<json> objeto_por_partes(std::string_view texto,
                                      const std::function<json(const std::string&, std::string_view)>& al_fallar) {
  auto miembros = miembros_crudos(texto);
  if (!miembros) return std::nullopt;
  json salida = json::object();
  for (const MiembroCrudo& m : *miembros) {
    json clave = leer_pieza(m.clave);
    if (!clave.is_string()) return std::nullopt;
    json valor = leer_pieza(m.valor);
    const std::string& nombre = clave.get_ref<const std::string&>();
    salida[nombre] = valor.is_discarded() ? al_fallar(nombre, m.valor) : std::move(valor);
  }
  return salida;
}

// A journal element that did not parse: member by member, each that still does not
// kept as unreadable; the whole element so when its shape cannot be split.
json elemento_por_partes(std::string_view texto) {
  auto o = objeto_por_partes(texto, [](const std::string&, std::string_view v) { return ilegible(v); });
  return o ? std::move(*o) : ilegible(texto);
}

json lote_por_partes(std::string_view texto) {
  auto elementos = elementos_crudos(texto);
  if (!elementos) return ilegible(texto);
  json salida = json::array();
  for (std::string_view e : *elementos) {
    json v = leer_pieza(e);
    salida.push_back(v.is_discarded() ? elemento_por_partes(e) : std::move(v));
  }
  return salida;
}

}  // namespace

std::string json_sin_sustitutos_sueltos(std::string_view s) {
  if (s.find("\\u") == kNada) return std::string(s);
  std::string salida;
  salida.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\') {
      salida.push_back(s[i++]);
      continue;
    }
    const auto u = unidad_escapada(s, i);
    if (!u) {
      // Any other escape, the escaped backslash included, goes as it is, whole.
      salida.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (es_alto(*u)) {
      const auto siguiente = unidad_escapada(s, i + 6);
      if (siguiente && es_bajo(*siguiente)) {
        salida.append(s.substr(i, 12));
        i += 12;
        continue;
      }
    }
    if (es_alto(*u) || es_bajo(*u)) {
      salida.append("\\ufffd");
    } else {
      salida.append(s.substr(i, 6));
    }
    i += 6;
  }
  return salida;
}

std::optional<std::vector<MiembroCrudo>> miembros_crudos(std::string_view texto) {
  return partes(texto, '{', '}', true);
}

std::optional<std::vector<std::string_view>> elementos_crudos(std::string_view texto) {
  auto p = partes(texto, '[', ']', false);
  if (!p) return std::nullopt;
  std::vector<std::string_view> salida;
  salida.reserve(p->size());
  for (const MiembroCrudo& m : *p) salida.push_back(m.valor);
  return salida;
}

std::optional<json> leer_por_partes(std::string_view texto) {
  return objeto_por_partes(texto, [](const std::string& clave, std::string_view v) {
    return clave == "eventos" ? lote_por_partes(v) : ilegible(v);
  });
}

json ilegible(std::string_view texto) {
  return json::binary(std::vector<std::uint8_t>(texto.begin(), texto.end()));
}

std::string texto_ilegible(const json& v) {
  if (!v.is_binary()) return {};
  const auto& b = v.get_binary();
  return std::string(b.begin(), b.end());
}

}  // namespace canal
