#include "documentos/pdf_lexico.h"

#include <limits>

#include "plataforma/utf8.h"

namespace extraccion {
namespace {

bool es_digito(unsigned char c) { return c >= '0' && c <= '9'; }

// End of the literal string that starts with the "(" at `p`: just after the ")" that
// closes it, or the end of the text.
std::size_t fin_de_literal(std::string_view t, std::size_t p) {
  std::size_t profundidad = 0;
  std::size_t i = p;
  while (i < t.size()) {
    char c = t[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '(') {
      ++profundidad;
    } else if (c == ')') {
      if (--profundidad == 0) return i + 1;
    }
    ++i;
  }
  return t.size();
}

// End of the dictionary that starts with the "<<" at `p`.
std::size_t fin_de_diccionario(std::string_view t, std::size_t p) {
  std::size_t profundidad = 1;
  std::size_t i = p + 2;
  while (i < t.size()) {
    char c = t[i];
    bool par = i + 1 < t.size() && t[i + 1] == c;
    if (c == '<' && par) {
      ++profundidad;
      i += 2;
    } else if (c == '>' && par) {
      i += 2;
      if (--profundidad == 0) return i;
    } else if (c == '(') {
      i = fin_de_literal(t, i);
    } else {
      ++i;
    }
  }
  return t.size();
}

// End of the array that starts with the "[" at `p`, or nothing when a hex string
// nested in it has no ">".
std::optional<std::size_t> fin_de_arreglo(std::string_view t, std::size_t p) {
  std::size_t profundidad = 1;
  std::size_t i = p + 1;
  while (i < t.size()) {
    char c = t[i];
    if (c == '[') {
      ++profundidad;
    } else if (c == ']') {
      if (--profundidad == 0) return i + 1;
    } else if (c == '(' || c == '<') {
      auto anidado = siguiente_token(t, i);
      if (!anidado) return std::nullopt;
      i = anidado->siguiente;
      continue;
    }
    ++i;
  }
  return t.size();
}

std::size_t fin_de_palabra(std::string_view t, std::size_t p) {
  std::size_t i = p;
  while (i < t.size()) {
    auto c = static_cast<unsigned char>(t[i]);
    if (es_blanco_pdf(c) || es_delimitador_pdf(c)) break;
    ++i;
  }
  return i;
}

}  // namespace

bool es_blanco_pdf(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool es_delimitador_pdf(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

bool es_blanco_ascii(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::size_t saltar_blancos(std::string_view t, std::size_t p) {
  while (p < t.size()) {
    auto c = static_cast<unsigned char>(t[p]);
    if (es_blanco_pdf(c)) {
      ++p;
    } else if (c == '%') {
      while (p < t.size() && t[p] != '\n' && t[p] != '\r') ++p;
    } else {
      break;
    }
  }
  return p;
}

std::optional<TokenPdf> siguiente_token(std::string_view t, std::size_t p) {
  p = saltar_blancos(t, p);
  if (p >= t.size()) return std::nullopt;
  std::size_t fin;
  char c = t[p];
  if (c == '<' && p + 1 < t.size() && t[p + 1] == '<') {
    fin = fin_de_diccionario(t, p);
  } else if (c == '<') {
    auto cierre = t.find('>', p + 1);
    if (cierre == std::string_view::npos) return std::nullopt;
    fin = cierre + 1;
  } else if (c == '[') {
    auto f = fin_de_arreglo(t, p);
    if (!f) return std::nullopt;
    fin = *f;
  } else if (c == '(') {
    fin = fin_de_literal(t, p);
  } else if (c == '/') {
    fin = fin_de_palabra(t, p + 1);
  } else {
    fin = fin_de_palabra(t, p);
    if (fin == p) fin = p + 1;  // a lone ")", ">", "]", "{" or "}"
  }
  return TokenPdf{t.substr(p, fin - p), fin};
}

std::optional<std::string_view> valor_de_clave(std::string_view dic, std::string_view clave) {
  std::size_t p = saltar_blancos(dic, 0);
  if (dic.substr(p, 2) == "<<") p += 2;
  for (;;) {
    p = saltar_blancos(dic, p);
    if (p >= dic.size() || dic.substr(p, 2) == ">>") return std::nullopt;
    auto nombre = siguiente_token(dic, p);
    if (!nombre) return std::nullopt;
    p = nombre->siguiente;
    if (nombre->vista.front() != '/') continue;
    auto valor = siguiente_token(dic, p);
    if (!valor) return std::nullopt;
    std::string_view texto = valor->vista;
    std::size_t despues = valor->siguiente;
    if (es_digito(static_cast<unsigned char>(texto.front()))) {
      auto generacion = siguiente_token(dic, despues);
      if (generacion && es_digito(static_cast<unsigned char>(generacion->vista.front()))) {
        auto r = siguiente_token(dic, generacion->siguiente);
        if (r && r->vista == "R") {
          std::size_t inicio = static_cast<std::size_t>(texto.data() - dic.data());
          texto = dic.substr(inicio, r->siguiente - inicio);
          despues = r->siguiente;
        }
      }
    }
    if (nombre->vista.substr(1) == clave) return texto;
    p = despues;
  }
}

std::optional<std::string> nombre_de_clave(std::string_view dic, std::string_view clave) {
  auto v = valor_de_clave(dic, clave);
  if (!v || v->front() != '/') return std::nullopt;
  return plataforma::utf8_reparado(v->substr(1));
}

std::optional<std::int64_t> entero_de_clave(std::string_view dic, std::string_view clave) {
  auto v = valor_de_clave(dic, clave);
  if (!v || plataforma::utf8_reparado(*v) != *v) return std::nullopt;
  std::string_view s = plataforma::recortar_blancos(*v);
  bool negativo = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negativo = s.front() == '-';
    s.remove_prefix(1);
  }
  auto magnitud = leer_decimal(s);
  if (!magnitud || s.empty() || s.front() == '+') return std::nullopt;
  constexpr auto kMaximo = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negativo) {
    if (*magnitud > kMaximo + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - *magnitud);
  }
  if (*magnitud > kMaximo) return std::nullopt;
  return static_cast<std::int64_t>(*magnitud);
}

std::optional<std::uint64_t> referencia_de_clave(std::string_view dic, std::string_view clave) {
  auto v = valor_de_clave(dic, clave);
  if (!v) return std::nullopt;
  auto w = palabras(*v);
  if (w.size() != 3 || w[2] != "R" || !leer_decimal(w[1])) return std::nullopt;
  return leer_decimal(w[0]);
}

std::vector<std::uint64_t> referencias_de_clave(std::string_view dic, std::string_view clave) {
  std::vector<std::uint64_t> numeros;
  auto v = valor_de_clave(dic, clave);
  if (!v) return numeros;
  std::string_view s = *v;
  if (!s.empty() && s.front() == '[') s.remove_prefix(1);
  if (!s.empty() && s.back() == ']') s.remove_suffix(1);
  auto w = palabras(s);
  for (std::size_t i = 0; i + 2 < w.size(); ++i) {
    if (w[i + 2] != "R") continue;
    if (auto n = leer_decimal(w[i])) numeros.push_back(*n);
  }
  return numeros;
}

std::optional<std::uint16_t> comprobar_valor(std::string_view hex, std::size_t i) {
  if (i > hex.size() / 4) return std::nullopt;
  std::size_t inicio = 4 * i;
  if (inicio + 4 > hex.size()) return std::nullopt;
  std::string_view grupo = hex.substr(inicio, 4);
  for (char c : grupo) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  if (grupo.front() == '+') grupo.remove_prefix(1);
  std::uint32_t valor = 0;
  for (char c : grupo) {
    std::uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    valor = valor * 16 + d;
  }
  return static_cast<std::uint16_t>(valor);
}

std::optional<std::uint64_t> leer_referencia(std::string_view pieza) {
  auto w = palabras(pieza);
  if (w.size() < 4 || w[3] != "R") return std::nullopt;
  return leer_decimal(w[1]);
}

std::optional<std::uint64_t> leer_decimal(std::string_view palabra) {
  if (!palabra.empty() && palabra.front() == '+') palabra.remove_prefix(1);
  if (palabra.empty()) return std::nullopt;
  std::uint64_t valor = 0;
  for (char c : palabra) {
    if (!es_digito(static_cast<unsigned char>(c))) return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    if (valor > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    valor = valor * 10 + d;
  }
  return valor;
}

std::vector<std::string_view> palabras(std::string_view texto) {
  std::vector<std::string_view> w;
  std::size_t i = 0;
  while (i < texto.size()) {
    while (i < texto.size() && es_blanco_ascii(static_cast<unsigned char>(texto[i]))) ++i;
    std::size_t inicio = i;
    while (i < texto.size() && !es_blanco_ascii(static_cast<unsigned char>(texto[i]))) ++i;
    if (i > inicio) w.push_back(texto.substr(inicio, i - inicio));
  }
  return w;
}

}  // namespace extraccion
