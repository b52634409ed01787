// Sections: string bytes and numbers; the pen rule; page fonts; the interpreter; the
// pages of a document.
#include "documentos/pdf_texto.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "documentos/pdf_lexico.h"
#include "plataforma/utf8.h"

namespace extraccion {
namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

bool termina_en_blanco_unicode(const std::string& texto) {
  if (texto.empty()) return false;
  std::size_t i = texto.size() - 1;
  while (i > 0 && texto.size() - i < 4 && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) --i;
  std::size_t p = i;
  char32_t c = plataforma::utf8_siguiente(texto, p);
  if (p != texto.size()) c = 0xFFFD;  // the tail was not one whole character
  return plataforma::es_blanco_unicode(c);
}

void salto_de_linea(std::string& texto, bool* puesto = nullptr) {
  bool poner = !texto.empty() && texto.back() != '\n';
  if (poner) texto.push_back('\n');
  if (puesto) *puesto = poner;
}

// The "C" locale, so a number reads the same whatever the process's locale says.
locale_t locale_c() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// [+-] digits [. digits] [e [+-] digits], or [+-] . digits [e ...]
bool es_decimal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t enteros = 0, fraccion = 0;
  while (i < s.size() && es_digito(s[i])) ++i, ++enteros;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && es_digito(s[i])) ++i, ++fraccion;
  }
  if (enteros + fraccion == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponente = 0;
    while (i < s.size() && es_digito(s[i])) ++i, ++exponente;
    if (exponente == 0) return false;
  }
  return i == s.size();
}

struct Interprete {
  const FuentesPagina& fuentes;
  std::uint64_t& ilegibles;
  std::vector<std::string_view> pila;
  const FuentePdf* fuente = nullptr;
  double x = 0, y = 0;
  ShowPrevio previo;
  std::string texto;

  const std::string_view* operando_que_empieza(std::string_view primeros) const {
    for (auto it = pila.rbegin(); it != pila.rend(); ++it) {
      if (primeros.find(it->front()) != std::string_view::npos) return &*it;
    }
    return nullptr;
  }

  void mostrar(std::string_view cadena) {
    decodificar_con_fuente(texto, fuente, bytes_de_cadena(cadena), ilegibles);
  }

  void mostrar_tj() {
    mover_pluma(texto, x, y, previo);
    if (const auto* s = operando_que_empieza("(<")) mostrar(*s);
  }

  void mostrar_arreglo(std::string_view arreglo) {
    mover_pluma(texto, x, y, previo);
    std::size_t p = 1;
    while (auto t = siguiente_token(arreglo, p)) {
      p = t->siguiente;
      char c = t->vista.front();
      if (t->vista == "]") continue;
      if (c == '(' || c == '<') {
        mostrar(t->vista);
      } else if (auto n = leer_numero(t->vista); n && *n <= -120) {
        if (texto.empty() || (texto.back() != ' ' && texto.back() != '\n')) texto.push_back(' ');
      }
    }
  }

  void operador(std::string_view op) {
    auto numero = [&](std::size_t desde_arriba) -> std::optional<double> {
      if (pila.size() < desde_arriba) return std::nullopt;
      return leer_numero(pila[pila.size() - desde_arriba]);
    };
    if (op == "BT") {
      x = 0;
      y = 0;
    } else if (op == "T*") {
      salto_de_linea(texto);
      previo.reset();
    } else if (op == "Td" || op == "TD") {
      if (auto dy = numero(1)) y += *dy;
      if (auto dx = numero(2)) x += *dx;
    } else if (op == "Tm") {
      if (auto f = numero(1)) y = *f;
      if (auto e = numero(2)) x = *e;
    } else if (op == "Tf") {
      const auto* nombre = operando_que_empieza("/");
      fuente = nombre ? fuente_por_nombre(fuentes, *nombre) : nullptr;
    } else if (op == "Tj") {
      mostrar_tj();
    } else if (op == "'" || op == "\"") {
      bool puesto = false;
      salto_de_linea(texto, &puesto);
      if (puesto) previo.reset();
      mostrar_tj();
    } else if (op == "TJ") {
      if (const auto* a = operando_que_empieza("[")) mostrar_arreglo(*a);
    }
    pila.clear();
  }
};

}  // namespace

std::string bytes_de_cadena(std::string_view t) {
  std::string b;
  if (t.empty()) return b;
  if (t.front() == '<') {
    int alto = -1;
    for (std::size_t i = 1; i < t.size() && t[i] != '>'; ++i) {
      int v = valor_hex(t[i]);
      if (v < 0) continue;
      if (alto < 0) {
        alto = v;
      } else {
        b.push_back(static_cast<char>(alto * 16 + v));
        alto = -1;
      }
    }
    if (alto >= 0) b.push_back(static_cast<char>(alto * 16));
    return b;
  }
  std::string_view s = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string_view{};
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      b.push_back(c);
      continue;
    }
    if (++i >= s.size()) break;  // a backslash as the last byte is dropped
    char e = s[i];
    switch (e) {
      case 'n': b.push_back('\n'); break;
      case 'r': b.push_back('\r'); break;
      case 't': b.push_back('\t'); break;
      case 'b': b.push_back('\b'); break;
      case 'f': b.push_back('\f'); break;
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        break;
      case '\n': break;
      default:
        if (e >= '0' && e <= '7') {
          unsigned v = 0;
          std::size_t k = 0;
          while (k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
            v = v * 8 + static_cast<unsigned>(s[i] - '0');
            ++i;
            ++k;
          }
          --i;
          b.push_back(static_cast<char>(v & 0xFF));
        } else {
          b.push_back(e);
        }
    }
  }
  return b;
}

void mover_pluma(std::string& texto, double x, double y, ShowPrevio& previo) {
  if (previo) {
    auto [px, py] = *previo;
    if (std::fabs(y - py) > 1.5) {
      salto_de_linea(texto);
    } else if ((x < px || x > px) && !texto.empty() && !termina_en_blanco_unicode(texto)) {
      texto.push_back(' ');
    }
  }
  previo = std::make_pair(x, y);
}

std::optional<double> leer_numero(std::string_view token) {
  std::string s = plataforma::utf8_reparado(token);
  std::string_view v = plataforma::recortar_blancos(s);
  if (!es_decimal(v)) return std::nullopt;
  std::string limpio(v);
  return strtod_l(limpio.c_str(), nullptr, locale_c());
}

const FuentePdf* fuente_por_nombre(const FuentesPagina& fuentes, std::string_view operando) {
  if (operando.empty()) return nullptr;
  auto it = fuentes.find(operando.substr(1));
  return it == fuentes.end() ? nullptr : it->second.get();
}

FuentesPagina fuentes_de_pagina(const PaginaPdf& pagina, const TablaObjetos& objetos,
                                CacheFuentes& cache) {
  FuentesPagina fuentes;
  if (!pagina.recursos) return fuentes;
  std::optional<std::string_view> dic;
  if (auto ref = referencia_de_clave(*pagina.recursos, "Font")) {
    if (auto it = objetos.find(*ref); it != objetos.end()) dic = it->second.valor;
  } else if (auto v = valor_de_clave(*pagina.recursos, "Font"); v && v->starts_with("<<")) {
    dic = *v;
  }
  if (!dic) return fuentes;
  std::string_view d = *dic;
  std::size_t p = d.starts_with("<<") ? 2 : 0;
  for (;;) {
    p = saltar_blancos(d, p);
    if (p >= d.size() || d[p] == '>') break;
    auto nombre = siguiente_token(d, p);
    if (!nombre) break;
    p = nombre->siguiente;
    if (nombre->vista.front() != '/') continue;
    auto valor = siguiente_token(d, p);
    if (!valor) break;
    p = valor->siguiente;
    std::optional<std::string_view> fuente;
    if (es_digito(valor->vista.front())) {
      auto generacion = siguiente_token(d, p);
      auto r = generacion ? siguiente_token(d, generacion->siguiente) : std::nullopt;
      if (generacion && es_digito(generacion->vista.front()) && r && r->vista == "R") {
        if (auto n = leer_decimal(valor->vista)) {
          if (auto it = objetos.find(*n); it != objetos.end()) fuente = it->second.valor;
        }
      }
      if (generacion) p = generacion->siguiente;
      if (r) p = r->siguiente;
    } else if (valor->vista.starts_with("<<")) {
      fuente = valor->vista;
    }
    if (fuente) fuentes[plataforma::utf8_reparado(nombre->vista.substr(1))] = cache.fuente(*fuente);
  }
  return fuentes;
}

std::string interpretar_contenido(std::string_view contenido, const FuentesPagina& fuentes,
                                  std::uint64_t& ilegibles) {
  Interprete in{fuentes, ilegibles, {}, nullptr, 0, 0, std::nullopt, {}};
  std::size_t p = 0;
  while (auto t = siguiente_token(contenido, p)) {
    p = t->siguiente;
    char c = t->vista.front();
    if (c == '(' || c == '+' || c == '-' || c == '.' || c == '/' || c == '<' || c == '[' ||
        es_digito(c)) {
      in.pila.push_back(t->vista);
    } else {
      in.operador(t->vista);
    }
  }
  return std::move(in.texto);
}

LecturaPaginas leer_paginas(const TablaObjetos& objetos, const std::vector<PaginaPdf>& paginas,
                            Presupuesto& presupuesto) {
  LecturaPaginas r;
  CacheFuentes cache(objetos);
  for (std::size_t i = 0; i < paginas.size(); ++i) {
    std::string contenido;
    for (auto numero : referencias_de_clave(paginas[i].diccionario, "Contents")) {
      auto it = objetos.find(numero);
      if (it == objetos.end()) continue;
      auto datos = decodificar_flujo(it->second);
      if (!datos) {
        ++r.ilegibles;
        continue;
      }
      if (!presupuesto.cargar(std::uint64_t{datos->size()} + 1)) {
        r.bomba = true;
        return r;
      }
      contenido += *datos;
      contenido.push_back('\n');
    }
    FuentesPagina fuentes = fuentes_de_pagina(paginas[i], objetos, cache);
    if (i > 0) r.texto.push_back('\n');
    r.texto += interpretar_contenido(contenido, fuentes, r.ilegibles);
  }
  return r;
}

}  // namespace extraccion
