#include "documentos/pdf_lexico.h"

#include <locale.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

#include "plataforma/utf8.h"

namespace extraccion {
namespace {

bool es_digito(unsigned char c) { return c >= '0' && c <= '9'; }

// Sentinel of a remembered array that makes no token.
constexpr std::size_t kSinToken = std::string_view::npos;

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

}  // namespace

struct MemoriaTokens::Datos {
  struct Clave {
    const char* inicio;
    const char* fin;
    bool operator==(const Clave&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Clave& c) const {
      return std::hash<const char*>()(c.inicio) * 31 + std::hash<const char*>()(c.fin);
    }
  };
  // Registered texts: start to end.
  std::map<const char*, const char*> textos;
  // Start of a structure (and end of its text) to the byte just after it, or null
  // for an array that makes no token.
  std::unordered_map<Clave, const char*, Hash> fines;
  // The last search for ">": from `desde` on, in the text ending at `fin_mayor`, the
  // first one is at `mayor` (null: none).
  const char* fin_mayor = nullptr;
  const char* desde = nullptr;
  const char* mayor = nullptr;

  // What the accessors answered for one key of one dictionary (by the identity of its
  // text), and what was made of the value once it was asked for again.
  struct Respuesta {
    const char* dic = nullptr;
    std::size_t largo = 0;
    std::string clave;
    std::optional<std::string_view> valor;
    std::optional<std::optional<std::uint64_t>> referencia;
    std::shared_ptr<const std::vector<std::uint64_t>> referencias;
    bool pedida_otra_vez = false;
  };
  // A table of answers with one place per dictionary and key (a new answer takes the
  // place of the old one there), made on first use: a dictionary many objects share
  // (a page listed under many numbers of an object stream, resources every page
  // inherits) is searched once per key, in memory that stays the same whatever the
  // document holds.
  std::vector<Respuesta> respuestas;
};

namespace {

thread_local MemoriaTokens* memoria_activa = nullptr;
thread_local MemoriaTokens::Datos* datos_activos = nullptr;

// The memory to use for a text: the active one when the text lies in a registered
// one.
MemoriaTokens::Datos* memoria_para(std::string_view t) {
  MemoriaTokens::Datos* d = datos_activos;
  if (d == nullptr || t.empty()) return nullptr;
  auto it = d->textos.upper_bound(t.data());
  if (it == d->textos.begin()) return nullptr;
  --it;
  return t.data() + t.size() <= it->second ? d : nullptr;
}

// Dictionaries shorter than this are searched again on every call: that costs about
// what remembering them would.
constexpr std::size_t kMinimoRecordado = 128;
constexpr std::size_t kRespuestas = 4096;

std::uint64_t mezclar(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// The place of (dic, clave) in the table of answers, or null when the dictionary is
// short or not in a registered text; `acierto` tells whether it holds that answer.
MemoriaTokens::Datos::Respuesta* respuesta_para(std::string_view dic, std::string_view clave, bool& acierto) {
  acierto = false;
  if (dic.size() < kMinimoRecordado) return nullptr;
  MemoriaTokens::Datos* m = memoria_para(dic);
  if (m == nullptr) return nullptr;
  if (m->respuestas.empty()) m->respuestas.resize(kRespuestas);
  const std::uint64_t h = mezclar(reinterpret_cast<std::uintptr_t>(dic.data()) ^
                                  mezclar(dic.size() ^ std::hash<std::string_view>()(clave)));
  auto& r = m->respuestas[h % kRespuestas];
  acierto = r.dic == dic.data() && r.largo == dic.size() && r.clave == clave;
  return &r;
}

// The structures opened and not yet closed during one scan: counted, and with a memory
// also listed, so each gets its end remembered when it closes (or the end of the text
// when it never does).
class Abiertos {
 public:
  Abiertos(MemoriaTokens::Datos* m, std::string_view t) : m_(m), t_(t) {}
  std::size_t cuantos() const { return cuenta_; }
  void abrir(std::size_t i) {
    ++cuenta_;
    if (m_) pila_.push_back(i);
  }
  // Closes the innermost at `fin`; true when none stays open.
  bool cerrar(std::size_t fin) {
    --cuenta_;
    if (m_) {
      poner(pila_.back(), fin);
      pila_.pop_back();
    }
    return cuenta_ == 0;
  }
  // Every open one ends at `fin` (the end of the text, or no token).
  std::size_t todos(std::size_t fin) {
    if (m_) {
      for (auto s : pila_) poner(s, fin);
    }
    return fin;
  }
  // At a structure starting at `i`: `Final` when its remembered end settles the whole
  // scan (it is the scan's own structure, it never closes, or it makes no token), with
  // the scan's end (or kSinToken) in `fin`; `Saltado` with `i` moved past it; `Nuevo`
  // when its end is not known yet.
  enum class Paso { Nuevo, Saltado, Final };
  Paso saltar(std::size_t& i, std::size_t& fin) {
    auto r = recordado(i);
    if (!r) return Paso::Nuevo;
    if (*r == kSinToken) {
      fin = todos(kSinToken);
    } else if (*r >= t_.size()) {
      fin = todos(t_.size());
    } else if (cuenta_ == 0) {
      fin = *r;
    } else {
      i = *r;
      return Paso::Saltado;
    }
    return Paso::Final;
  }

 private:
  std::optional<std::size_t> recordado(std::size_t i) const {
    if (!m_) return std::nullopt;
    auto it = m_->fines.find({t_.data() + i, t_.data() + t_.size()});
    if (it == m_->fines.end()) return std::nullopt;
    if (it->second == nullptr) return kSinToken;
    return static_cast<std::size_t>(it->second - t_.data());
  }
  void poner(std::size_t inicio, std::size_t fin) {
    m_->fines[{t_.data() + inicio, t_.data() + t_.size()}] =
        fin == kSinToken ? nullptr : t_.data() + fin;
  }
  MemoriaTokens::Datos* m_;
  std::string_view t_;
  std::vector<std::size_t> pila_;
  std::size_t cuenta_ = 0;
};

// End of the literal string that starts with the "(" at `p`: just after the ")" that
// closes it, or the end of the text. A nested "(" whose end is remembered is stepped
// over whole: its ")" brings the depth back to where it was.
std::size_t fin_de_literal(std::string_view t, std::size_t p) {
  Abiertos abiertos(memoria_para(t), t);
  std::size_t i = p;
  while (i < t.size()) {
    char c = t[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '(') {
      std::size_t fin;
      auto paso = abiertos.saltar(i, fin);
      if (paso == Abiertos::Paso::Final) return fin;
      if (paso == Abiertos::Paso::Saltado) continue;
      abiertos.abrir(i);
    } else if (c == ')' && abiertos.cuantos() > 0) {
      if (abiertos.cerrar(i + 1)) return i + 1;
    }
    ++i;
  }
  return abiertos.todos(t.size());
}

// End of the dictionary that starts with the "<<" at `p`.
std::size_t fin_de_diccionario(std::string_view t, std::size_t p) {
  Abiertos abiertos(memoria_para(t), t);
  std::size_t i = p;
  while (i < t.size()) {
    char c = t[i];
    bool par = i + 1 < t.size() && t[i + 1] == c;
    if (c == '<' && par) {
      std::size_t fin;
      auto paso = abiertos.saltar(i, fin);
      if (paso == Abiertos::Paso::Final) return fin;
      if (paso == Abiertos::Paso::Saltado) continue;
      abiertos.abrir(i);
      i += 2;
    } else if (c == '>' && par && abiertos.cuantos() > 0) {
      i += 2;
      if (abiertos.cerrar(i)) return i;
    } else if (c == '(') {
      i = fin_de_literal(t, i);
    } else {
      ++i;
    }
  }
  return abiertos.todos(t.size());
}

// End of the hex string that starts with the "<" at `p`: just after the next ">".
std::optional<std::size_t> fin_de_hex(std::string_view t, std::size_t p) {
  MemoriaTokens::Datos* m = memoria_para(t);
  const char* fin_texto = t.data() + t.size();
  const char* desde = t.data() + p + 1;
  const char* cierre;
  if (m && m->fin_mayor == fin_texto && desde >= m->desde &&
      (m->mayor == nullptr || desde <= m->mayor)) {
    cierre = m->mayor;
  } else {
    auto i = t.find('>', p + 1);
    cierre = i == std::string_view::npos ? nullptr : t.data() + i;
    if (m) {
      m->fin_mayor = fin_texto;
      m->desde = desde;
      m->mayor = cierre;
    }
  }
  if (cierre == nullptr) return std::nullopt;
  return static_cast<std::size_t>(cierre - t.data()) + 1;
}

// End of the array that starts with the "[" at `p`, or nothing when a hex string
// nested in it has no ">".
std::optional<std::size_t> fin_de_arreglo(std::string_view t, std::size_t p) {
  Abiertos abiertos(memoria_para(t), t);
  std::size_t i = p;
  while (i < t.size()) {
    char c = t[i];
    if (c == '[') {
      std::size_t fin;
      auto paso = abiertos.saltar(i, fin);
      if (paso == Abiertos::Paso::Final) {
        if (fin == kSinToken) return std::nullopt;
        return fin;
      }
      if (paso == Abiertos::Paso::Saltado) continue;
      abiertos.abrir(i);
    } else if (c == ']' && abiertos.cuantos() > 0) {
      if (abiertos.cerrar(i + 1)) return i + 1;
    } else if ((c == '(' || c == '<') && abiertos.cuantos() > 0) {
      auto anidado = siguiente_token(t, i);
      if (!anidado) {
        abiertos.todos(kSinToken);
        return std::nullopt;
      }
      i = anidado->siguiente;
      continue;
    }
    ++i;
  }
  return abiertos.todos(t.size());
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

namespace {

// The search of `valor_de_clave`, over the dictionary's top level.
std::optional<std::string_view> buscar_valor(std::string_view dic, std::string_view clave) {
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

std::optional<std::uint64_t> referencia_de_valor(std::optional<std::string_view> v) {
  // A value of three words is a reference triple, which starts with a digit, or a
  // dictionary, array or string, whose first word is no number.
  if (!v || !es_digito(static_cast<unsigned char>(v->front()))) return std::nullopt;
  auto w = palabras(*v);
  if (w.size() != 3 || w[2] != "R" || !leer_decimal(w[1])) return std::nullopt;
  return leer_decimal(w[0]);
}

std::vector<std::uint64_t> referencias_de_valor(std::optional<std::string_view> v) {
  std::vector<std::uint64_t> numeros;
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

}  // namespace

MemoriaTokens::MemoriaTokens(std::string_view texto)
    : datos_(std::make_unique<Datos>()), previa_(memoria_activa) {
  datos_->textos[texto.data()] = texto.data() + texto.size();
  memoria_activa = this;
  datos_activos = datos_.get();
}

MemoriaTokens::~MemoriaTokens() {
  memoria_activa = previa_;
  datos_activos = previa_ ? previa_->datos_.get() : nullptr;
}

void MemoriaTokens::registrar(std::string_view texto) {
  if (datos_activos && !texto.empty()) datos_activos->textos[texto.data()] = texto.data() + texto.size();
}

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
    auto f = fin_de_hex(t, p);
    if (!f) return std::nullopt;
    fin = *f;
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
  bool acierto = false;
  auto* r = respuesta_para(dic, clave, acierto);
  if (acierto) {
    r->pedida_otra_vez = true;
    return r->valor;
  }
  auto v = buscar_valor(dic, clave);
  if (r) *r = {dic.data(), dic.size(), std::string(clave), v, std::nullopt, nullptr, false};
  return v;
}

bool es_nombre(std::string_view dic, std::string_view clave, std::string_view nombre) {
  auto v = valor_de_clave(dic, clave);
  return v && v->size() == nombre.size() + 1 && v->front() == '/' && v->substr(1) == nombre;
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
  bool acierto = false;
  auto* r = respuesta_para(dic, clave, acierto);
  if (!acierto) return referencia_de_valor(v);
  if (!r->referencia) r->referencia = referencia_de_valor(v);
  return *r->referencia;
}

std::vector<std::uint64_t> referencias_de_clave(std::string_view dic, std::string_view clave) {
  auto v = valor_de_clave(dic, clave);
  bool acierto = false;
  auto* r = respuesta_para(dic, clave, acierto);
  // Only a value asked for more than once is kept split.
  if (!acierto || !r->pedida_otra_vez) return referencias_de_valor(v);
  if (!r->referencias) r->referencias = std::make_shared<const std::vector<std::uint64_t>>(referencias_de_valor(v));
  return *r->referencias;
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
    int d = valor_hex(c);
    if (d < 0) return std::nullopt;
    valor = valor * 16 + static_cast<std::uint32_t>(d);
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

std::vector<std::string_view> trozos_tras(std::string_view texto, char separador) {
  std::vector<std::string_view> r;
  auto a = texto.find(separador);
  while (a != std::string_view::npos) {
    auto siguiente = texto.find(separador, a + 1);
    r.push_back(texto.substr(a + 1, siguiente == std::string_view::npos ? std::string_view::npos
                                                                          : siguiente - a - 1));
    a = siguiente;
  }
  return r;
}

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

std::optional<double> leer_numero(std::string_view token) {
  std::string s = plataforma::utf8_reparado(token);
  std::string_view v = plataforma::recortar_blancos(s);
  if (!es_decimal(v)) return std::nullopt;
  std::string limpio(v);
  return strtod_l(limpio.c_str(), nullptr, locale_c());
}

}  // namespace extraccion
