// Sections: string bytes and numbers; the pen rule; page fonts; the interpreter; the
// pages of a document.
#include "documentos/pdf_texto.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <unordered_map>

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

// A PDF matrix [a b c d e f]; points are row vectors, so p' = p x M.
struct Matriz {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m x n
Matriz por(const Matriz& m, const Matriz& n) {
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,     m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// The text state kept by "q" and given back by "Q", with the transformation matrix.
struct EstadoGrafico {
  const FuenteLeida* fuente = nullptr;
  double tamano = 0;    // Tf
  double caracter = 0;  // Tc
  double palabra = 0;   // Tw
  double escala = 1;    // Tz / 100
  double interlinea = 0;  // TL
  Matriz ctm;
};

// Nested "q" kept at most; deeper ones are counted and matched by their "Q".
constexpr std::size_t kProfundidadEstados = 256;
// Word space of a font without a space glyph, and the fraction of the space glyph's
// width a gap must reach to be a word space, in units of the font size.
constexpr double kEspacioSinGlifo = 0.15;
constexpr double kFraccionEspacio = 0.5;
// Where the font size is known, a move across the baseline of more than this part of
// it is a new line; without a size, more than `kSaltoSinTamano` units.
constexpr double kFraccionLinea = 0.5;
constexpr double kSaltoSinTamano = 1.5;

// The last show, in unscaled device space: where it began and, when the widths of its
// glyphs are known, where its last glyph ended.
struct Previo {
  double x = 0, y = 0;
  bool con_fin = false;
  double fin_x = 0, fin_y = 0;
  double ux = 1, uy = 0;   // the baseline's direction
  double palabra = 0;      // a gap at least this wide is a word space
  double linea = 0;        // a move across the baseline wider than this is a new line
  double largo = 0;        // from the start to the end along the baseline
};

// The operands since the last operator, as far as operators use them: how many there
// are, the last six, and the topmost of those that begin with "(" or "<", with "/" and
// with "[". A content stream of a million operands before one operator keeps six.
class Operandos {
 public:
  void poner(std::string_view t) {
    ultimos_[cuenta_ % ultimos_.size()] = t;
    ++cuenta_;
    switch (t.front()) {
      case '(': case '<': cadena_ = t; break;
      case '/': nombre_ = t; break;
      case '[': arreglo_ = t; break;
      default: break;
    }
  }
  void vaciar() {
    cuenta_ = 0;
    cadena_ = nombre_ = arreglo_ = std::nullopt;
  }
  std::size_t size() const { return cuenta_; }
  // The `k`-th from the top (1: the topmost), or nothing.
  std::optional<std::string_view> desde_arriba(std::size_t k) const {
    if (k == 0 || k > cuenta_ || k > ultimos_.size()) return std::nullopt;
    return ultimos_[(cuenta_ - k) % ultimos_.size()];
  }
  const std::optional<std::string_view>& cadena() const { return cadena_; }
  const std::optional<std::string_view>& nombre() const { return nombre_; }
  const std::optional<std::string_view>& arreglo() const { return arreglo_; }

 private:
  std::array<std::string_view, 6> ultimos_{};
  std::size_t cuenta_ = 0;
  std::optional<std::string_view> cadena_, nombre_, arreglo_;
};

struct Interprete {
  const FuentesPagina& fuentes;
  std::uint64_t& ilegibles;
  Presupuesto* presupuesto = nullptr;
  Operandos pila;
  EstadoGrafico g;
  std::vector<EstadoGrafico> guardados;
  std::size_t sin_guardar = 0;
  Matriz tm, tlm;
  std::optional<Previo> previo;
  std::string texto;

  std::optional<double> numero(std::size_t desde_arriba) const {
    auto t = pila.desde_arriba(desde_arriba);
    if (!t) return std::nullopt;
    return leer_numero(*t);
  }

  // Before each token: false once a bound of the document ran out.
  bool paso() { return presupuesto == nullptr || presupuesto->seguir(); }

  // The word space of the current font, in units of its size.
  double espacio_em() const {
    if (g.fuente) {
      if (auto e = g.fuente->anchos.espacio(); e && *e >= 0.1 && *e <= 1.0) return kFraccionEspacio * *e;
    }
    return kEspacioSinGlifo;
  }

  bool anchos_conocidos() const { return g.fuente && g.fuente->anchos.conocidos() && g.tamano != 0; }

  // A word space goes before the next text shown, unless that text begins with a
  // blank of its own (a space glyph after a justified gap).
  bool espacio_pendiente = false;
  void espacio() {
    if (!texto.empty() && !termina_en_blanco_unicode(texto)) espacio_pendiente = true;
  }
  void nueva_linea(bool* puesta = nullptr) {
    espacio_pendiente = false;
    salto_de_linea(texto, puesta);
  }

  // The separator before a show that starts where the text matrix stands now.
  void separar(const Matriz& m) {
    if (!previo) return;
    const Previo& p = *previo;
    if (!p.con_fin) {
      ShowPrevio antes = std::make_pair(p.x, p.y);
      mover_pluma(texto, m.e, m.f, antes);
      return;
    }
    const double dx = m.e - p.fin_x, dy = m.f - p.fin_y;
    const double a_lo_largo = dx * p.ux + dy * p.uy;
    const double a_traves = dy * p.ux - dx * p.uy;
    if (std::fabs(a_traves) > p.linea) {
      nueva_linea();
    } else if (a_lo_largo > p.palabra || a_lo_largo < -(p.largo + p.palabra)) {
      espacio();
    }
  }

  // The advance of a shown string in text space, or nothing when the widths are not
  // known.
  std::optional<double> avance(std::string_view bytes) const {
    if (!anchos_conocidos()) return std::nullopt;
    const AnchosFuente& w = g.fuente->anchos;
    const std::size_t n = w.bytes_por_codigo();
    double tx = 0;
    for (std::size_t i = 0; i < bytes.size(); i += n) {
      std::uint32_t codigo = 0;
      for (std::size_t k = i; k < std::min(i + n, bytes.size()); ++k)
        codigo = (codigo << 8) | static_cast<unsigned char>(bytes[k]);
      tx += w.ancho(codigo) * g.tamano + g.caracter + (n == 1 && codigo == 32 ? g.palabra : 0);
    }
    return tx * g.escala;
  }

  void mover_en_linea(double tx) {
    tm.e += tx * tm.a;
    tm.f += tx * tm.b;
  }

  // Shows one string token: the separator the pen asks for (unless `sin_separar`), the
  // decoded text, then the pen past its glyphs when their widths are known.
  void mostrar(std::string_view cadena, bool sin_separar = false) {
    const Matriz m = por(tm, g.ctm);
    if (!sin_separar) separar(m);
    const std::string bytes = bytes_de_cadena(cadena);
    std::string pieza;
    decodificar_con_fuente(pieza, g.fuente ? &g.fuente->texto : nullptr, bytes, ilegibles,
                           presupuesto ? presupuesto->texto_restante() : std::numeric_limits<std::size_t>::max());
    if (presupuesto && !presupuesto->texto(pieza.size())) return;
    if (espacio_pendiente && !pieza.empty()) {
      std::size_t i = 0;
      if (!plataforma::es_blanco_unicode(plataforma::utf8_siguiente(pieza, i))) texto.push_back(' ');
      espacio_pendiente = false;
    }
    texto += pieza;

    Previo p;
    p.x = m.e;
    p.y = m.f;
    const double s1 = std::hypot(m.a, m.b), s2 = std::hypot(m.c, m.d);
    if (s1 > 0 && std::isfinite(s1)) {
      p.ux = m.a / s1;
      p.uy = m.b / s1;
    }
    const double alto = std::fabs(g.tamano) * s2;
    p.linea = alto > 0 && std::isfinite(alto) ? kFraccionLinea * alto : kSaltoSinTamano;
    p.palabra = espacio_em() * std::fabs(g.tamano * g.escala) * s1;
    if (auto tx = avance(bytes)) {
      mover_en_linea(*tx);
      const Matriz fin = por(tm, g.ctm);
      p.con_fin = true;
      p.fin_x = fin.e;
      p.fin_y = fin.f;
      p.largo = (fin.e - m.e) * p.ux + (fin.f - m.f) * p.uy;
    }
    previo = p;
  }

  // The pen rule for a show operator without a string: it still marks the pen where it
  // stands, as a show there would, unless the widths are known (then the last glyph
  // shown is what the next show is measured from).
  void sin_cadena() {
    const Matriz m = por(tm, g.ctm);
    separar(m);
    if (anchos_conocidos()) return;
    Previo p;
    p.x = m.e;
    p.y = m.f;
    previo = p;
  }

  void mostrar_tj() {
    if (const auto& s = pila.cadena()) mostrar(*s);
    else sin_cadena();
  }

  void mostrar_arreglo(std::string_view arreglo) {
    // With a font size, a gap between two strings is a word space when it is as wide as
    // one (`espacio_em`), never for a kerning. Without one, the pen rule comes first
    // and then a number of -120 or less is a space.
    const bool con_tamano = g.tamano != 0;
    if (!con_tamano) sin_cadena();
    bool primera = true;
    double hueco = 0;  // in units of the font size, since the last string
    std::size_t p = 1;
    while (auto t = siguiente_token(arreglo, p)) {
      if (!paso()) return;
      p = t->siguiente;
      char c = t->vista.front();
      if (t->vista == "]") continue;
      if (c == '(' || c == '<') {
        if (con_tamano && !primera && hueco >= espacio_em()) espacio();
        mostrar(t->vista, !con_tamano || !primera);
        primera = false;
        hueco = 0;
      } else if (auto n = leer_numero(t->vista)) {
        if (!con_tamano) {
          if (*n <= -120 && (texto.empty() || (texto.back() != ' ' && texto.back() != '\n'))) texto.push_back(' ');
          continue;
        }
        hueco += -*n / 1000;
        if (anchos_conocidos()) mover_en_linea(-*n / 1000 * g.tamano * g.escala);
      }
    }
    if (con_tamano && primera) sin_cadena();
  }

  void mover_linea(double tx, double ty) {
    tlm = por(Matriz{1, 0, 0, 1, tx, ty}, tlm);
    tm = tlm;
  }

  void operador(std::string_view op) {
    if (op == "BT") {
      tm = tlm = Matriz{};
    } else if (op == "T*") {
      nueva_linea();
      previo.reset();
      mover_linea(0, -g.interlinea);
    } else if (op == "Td" || op == "TD") {
      const auto dy = numero(1), dx = numero(2);
      if (op == "TD" && dy) g.interlinea = -*dy;
      mover_linea(dx.value_or(0), dy.value_or(0));
    } else if (op == "Tm") {
      double* campos[] = {&tm.a, &tm.b, &tm.c, &tm.d, &tm.e, &tm.f};
      for (std::size_t k = 0; k < 6; ++k) {
        if (auto v = numero(6 - k)) *campos[k] = *v;
      }
      tlm = tm;
    } else if (op == "Tf") {
      const auto& nombre = pila.nombre();
      const auto* f = nombre ? fuente_por_nombre(fuentes, *nombre) : nullptr;
      g.fuente = f;
      g.tamano = numero(1).value_or(0);
    } else if (op == "Tc") {
      g.caracter = numero(1).value_or(g.caracter);
    } else if (op == "Tw") {
      g.palabra = numero(1).value_or(g.palabra);
    } else if (op == "Tz") {
      if (auto v = numero(1)) g.escala = *v / 100;
    } else if (op == "TL") {
      g.interlinea = numero(1).value_or(g.interlinea);
    } else if (op == "cm") {
      Matriz m;
      double* campos[] = {&m.a, &m.b, &m.c, &m.d, &m.e, &m.f};
      bool todos = pila.size() >= 6;
      for (std::size_t k = 0; todos && k < 6; ++k) {
        auto v = numero(6 - k);
        if (!v) todos = false;
        else *campos[k] = *v;
      }
      if (todos) g.ctm = por(m, g.ctm);
    } else if (op == "q") {
      if (guardados.size() < kProfundidadEstados) guardados.push_back(g);
      else ++sin_guardar;
    } else if (op == "Q") {
      if (sin_guardar > 0) {
        --sin_guardar;
      } else if (!guardados.empty()) {
        g = guardados.back();
        guardados.pop_back();
      }
    } else if (op == "Tj") {
      mostrar_tj();
    } else if (op == "'" || op == "\"") {
      if (op == "\"") {
        if (auto ac = numero(2)) g.caracter = *ac;
        if (auto aw = numero(3)) g.palabra = *aw;
      }
      bool puesto = false;
      nueva_linea(&puesto);
      if (puesto) previo.reset();
      mover_linea(0, -g.interlinea);
      mostrar_tj();
    } else if (op == "TJ") {
      if (const auto& a = pila.arreglo()) mostrar_arreglo(*a);
    }
    pila.vaciar();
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

const FuenteLeida* FuentesPagina::buscar(std::string_view nombre) const {
  if (!entradas_) {
    auto it = fijas_.find(nombre);
    return it == fijas_.end() ? nullptr : it->second.get();
  }
  auto it = entradas_->find(nombre);
  if (it == entradas_->end() || cache_ == nullptr) return nullptr;
  return cache_->fuente(it->second).get();  // kept by the cache
}

const FuenteLeida* fuente_por_nombre(const FuentesPagina& fuentes, std::string_view operando) {
  if (operando.empty()) return nullptr;
  return fuentes.buscar(operando.substr(1));
}

FuentesPagina fuentes_de_pagina(const PaginaPdf& pagina, const TablaObjetos& objetos,
                                CacheFuentes& cache) {
  if (!pagina.recursos) return {};
  std::optional<std::string_view> dic;
  if (auto ref = referencia_de_clave(*pagina.recursos, "Font")) {
    if (auto it = objetos.find(*ref); it != objetos.end()) dic = it->second.valor;
  } else if (auto v = valor_de_clave(*pagina.recursos, "Font"); v && v->starts_with("<<")) {
    dic = *v;
  }
  if (!dic) return {};
  return FuentesPagina(cache.entradas(*dic), cache);
}

std::string interpretar_contenido(std::string_view contenido, const FuentesPagina& fuentes,
                                  std::uint64_t& ilegibles, Presupuesto* presupuesto) {
  Interprete in{fuentes, ilegibles, presupuesto, {}, {}, {}, 0, {}, {}, std::nullopt, {}};
  std::size_t p = 0;
  while (auto t = siguiente_token(contenido, p)) {
    if (!in.paso()) break;
    p = t->siguiente;
    char c = t->vista.front();
    if (c == '(' || c == '+' || c == '-' || c == '.' || c == '/' || c == '<' || c == '[' ||
        es_digito(c)) {
      in.pila.poner(t->vista);
    } else {
      in.operador(t->vista);
    }
  }
  return std::move(in.texto);
}

namespace {

// The decoded content streams of a document as its pages name them: a stream is
// decoded at its first use and, from its second use on, kept, so one that every page
// names is decoded twice in all; one that yields nothing is remembered as such. What
// is kept has been charged twice at least, so it never passes half the budget.
class Contenidos {
 public:
  explicit Contenidos(const TablaObjetos& objetos) : objetos_(objetos) {}

  // The data of object `numero`'s stream, or null when it yields none; `existe` is
  // false when there is no such object.
  const std::string* datos(std::uint64_t numero, bool& existe) {
    existe = true;
    auto it = estados_.find(numero);
    if (it == estados_.end()) {
      auto objeto = objetos_.find(numero);
      if (objeto == objetos_.end()) {
        existe = false;
        return nullptr;
      }
      it = estados_.emplace(numero, Estado{&objeto->second, false, false, std::nullopt}).first;
    }
    Estado& e = it->second;
    if (e.sin_datos) return nullptr;
    if (e.guardado) return &*e.guardado;
    auto d = decodificar_flujo(*e.objeto);
    if (!d) {
      e.sin_datos = true;
      return nullptr;
    }
    if (!e.visto) {
      e.visto = true;
      ultimo_ = std::move(*d);
      return &ultimo_;
    }
    e.guardado = std::move(*d);
    return &*e.guardado;
  }

 private:
  struct Estado {
    const ObjetoPdf* objeto;
    bool visto = false;
    bool sin_datos = false;
    std::optional<std::string> guardado;
  };
  const TablaObjetos& objetos_;
  std::unordered_map<std::uint64_t, Estado> estados_;
  std::string ultimo_;
};

}  // namespace

LecturaPaginas leer_paginas(const TablaObjetos& objetos, const std::vector<PaginaPdf>& paginas,
                            Presupuesto& presupuesto) {
  LecturaPaginas r;
  CacheFuentes cache(objetos, &presupuesto);
  Contenidos contenidos(objetos);
  for (std::size_t i = 0; i < paginas.size(); ++i) {
    const auto numeros = referencias_de_clave(paginas[i].diccionario, "Contents");
    if (!presupuesto.pasos(numeros.size())) {
      r.agotado = true;
      return r;
    }
    std::string contenido;
    for (auto numero : numeros) {
      bool existe = false;
      const std::string* datos = contenidos.datos(numero, existe);
      if (!existe) continue;
      if (!datos) {
        ++r.ilegibles;
        continue;
      }
      if (!presupuesto.cargar(std::uint64_t{datos->size()} + 1)) {
        r.agotado = true;
        return r;
      }
      contenido += *datos;
      contenido.push_back('\n');
    }
    FuentesPagina fuentes = fuentes_de_pagina(paginas[i], objetos, cache);
    if (i > 0) r.texto.push_back('\n');
    r.texto += interpretar_contenido(contenido, fuentes, r.ilegibles, &presupuesto);
    if (presupuesto.agotado()) {
      r.agotado = true;
      return r;
    }
  }
  return r;
}

}  // namespace extraccion
