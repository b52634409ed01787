// Sections: reading values; simple fonts; composite fonts; the space; the cache.
#include "documentos/pdf_anchos.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "documentos/pdf_lexico.h"
#include "plataforma/utf8.h"

namespace extraccion {
namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// The highest CID a two-byte code can name.
constexpr std::uint32_t kUltimoCid = 0xFFFF;
// Tokens read from one `W` array at most: far more than the 65,536 CIDs need.
constexpr std::size_t kTokensW = 1 << 20;

// The value itself, or the value of the object it refers to.
std::optional<std::string_view> resuelto(std::string_view dic, std::string_view clave, const TablaObjetos& objetos) {
  // Follows one reference only. A reference to an object that is not in the table counts as an
  // absent key.
  if (auto ref = referencia_de_clave(dic, clave)) {
    auto it = objetos.find(*ref);
    if (it == objetos.end()) return std::nullopt;
    return it->second.valor;
  }
  return valor_de_clave(dic, clave);
}

// The bound of 1e7 also protects the casts that follow: converting a NaN or a huge double to an
// integer is undefined behaviour.
std::optional<double> finito(std::optional<double> v) {
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e7) return std::nullopt;
  return v;
}

std::optional<double> numero_de(std::string_view dic, std::string_view clave, const TablaObjetos& objetos) {
  auto v = resuelto(dic, clave, objetos);
  if (!v) return std::nullopt;
  return finito(leer_numero(*v));
}

// The tokens of an array text, from after its "[" to its "]".
template <class Cada>
void por_elemento(std::string_view arreglo, Cada cada) {
  // A text that is not an array gives no elements. `cada` returns false to stop early. A nested
  // array arrives as one token, brackets included, which `leer_w` passes back in here.
  if (!arreglo.starts_with("[")) return;
  std::size_t p = 1;
  while (auto t = siguiente_token(arreglo, p)) {
    if (t->vista == "]") return;
    p = t->siguiente;
    if (!cada(t->vista)) return;
  }
}

// --- composite fonts ---------------------------------------------------------------

void anadir_tramo(AnchosCid& w, std::uint64_t primero, std::uint64_t ultimo, double ancho) {
  // CIDs past 0xFFFF are cut off, and a backward range is dropped. A run that continues the last
  // one added with the same width extends it: widths 500, 500, 600 from CID 3 leave two runs, 3 to
  // 4 and 5 to 5.
  if (primero > kUltimoCid || ultimo < primero) return;
  ultimo = std::min<std::uint64_t>(ultimo, kUltimoCid);
  auto a = static_cast<float>(ancho);
  if (!w.empty() && w.back().ancho == a && std::uint64_t{w.back().ultimo} + 1 == primero) {
    w.back().ultimo = static_cast<std::uint32_t>(ultimo);
    return;
  }
  w.push_back({static_cast<std::uint32_t>(primero), static_cast<std::uint32_t>(ultimo), a});
}

// `W`: "c [w1 w2 ...]" gives c, c+1, ... their widths; "c1 c2 w" gives c1 to c2 one.
AnchosCid leer_w(std::string_view arreglo) {
  // `leidos_entrada` drives the reading. In "1 [500 600] 10 20 700", 1 is kept as `primero` and
  // the array gives CIDs 1 and 2 their widths; then 10 and 20 are kept, 700 closes the entry as
  // the run 10 to 20, and the state returns to 0.
  AnchosCid w;
  // How many whole numbers of the entry were read (0, 1 or 2), and those numbers.
  int leidos_entrada = 0;
  std::uint64_t primero = 0, ultimo = 0;
  std::size_t leidos = 0;
  auto entero = [](std::string_view t, std::uint64_t& n) {
    auto v = finito(leer_numero(t));
    if (!v || *v < 0 || *v != std::floor(*v)) return false;
    n = static_cast<std::uint64_t>(*v);
    return true;
  };
  por_elemento(arreglo, [&](std::string_view t) {
    // One counter serves the outer and the nested arrays, so many small arrays cannot get past the
    // limit.
    if (++leidos > kTokensW) return false;
    if (t.starts_with("[")) {
      if (leidos_entrada == 1) {
        std::uint64_t c = primero;
        por_elemento(t, [&](std::string_view n) {
          if (++leidos > kTokensW) return false;
          // An unreadable width adds no run, but `c` still advances, so the widths after it stay
          // with their own CIDs.
          if (auto v = finito(leer_numero(n))) anadir_tramo(w, c, c, *v);
          return ++c <= kUltimoCid;
        });
      }
      // An array that does not follow exactly one number is skipped, and reading starts afresh
      // with the next token.
      leidos_entrada = 0;
    } else if (leidos_entrada == 0) {
      leidos_entrada = entero(t, primero) ? 1 : 0;
    } else if (leidos_entrada == 1) {
      leidos_entrada = entero(t, ultimo) ? 2 : 0;
    } else {
      if (auto v = finito(leer_numero(t))) anadir_tramo(w, primero, ultimo, *v);
      leidos_entrada = 0;
    }
    return true;
  });
  // `ancho` searches by binary search and needs this order. The sort must be stable: of several
  // runs with the same first CID the search lands on the last, which is then the one written last
  // in `W`.
  std::stable_sort(w.begin(), w.end(), [](const TramoAncho& a, const TramoAncho& b) { return a.primero < b.primero; });
  return w;
}

// The descendant of a composite font: the first entry of `DescendantFonts`, a
// dictionary or a reference to one.
std::optional<std::string_view> descendiente(std::string_view dic, const TablaObjetos& objetos) {
  auto lista = resuelto(dic, "DescendantFonts", objetos);
  if (!lista || !lista->starts_with("[")) return std::nullopt;
  auto numero = siguiente_token(*lista, 1);
  if (!numero) return std::nullopt;
  if (numero->vista.starts_with("<<")) return numero->vista;
  auto generacion = siguiente_token(*lista, numero->siguiente);
  auto r = generacion ? siguiente_token(*lista, generacion->siguiente) : std::nullopt;
  auto n = leer_decimal(numero->vista);
  // A reference is three tokens, such as "12 0 R". The generation must be a number but plays no
  // part in the lookup.
  if (!n || !generacion || !leer_decimal(generacion->vista) || !r || r->vista != "R") return std::nullopt;
  auto it = objetos.find(*n);
  if (it == objetos.end() || !it->second.valor.starts_with("<<")) return std::nullopt;
  return it->second.valor;
}

// --- the space -----------------------------------------------------------------

// The codes a font's decoder reads as one space, best first (32 first in a table).
std::vector<std::uint32_t> codigos_de_espacio(const FuentePdf& f) {
  // `construir_anchos` takes the first of these codes that has a positive width, so the order
  // matters. A MacRoman table without differences gives 32 and then 0xCA.
  std::vector<std::uint32_t> r;
  if (const auto* t = std::get_if<Tabla>(&f)) {
    if (t->puntos[32] == U' ') r.push_back(32);
    for (std::uint32_t b = 0; b < 256; ++b) {
      if (b != 32 && t->puntos[b] == U' ') r.push_back(b);
    }
  } else if (const auto* m = std::get_if<MapaUnicode>(&f)) {
    if (auto c = m->codigo_de_espacio()) r.push_back(*c);
  } else {
    r.push_back(32);
  }
  return r;
}

}  // namespace

// The only run that can hold the code is the last one starting at or before it. With runs 3 to 4
// and 10 to 20, code 15 finds the second; code 7 finds the first, which ends too early, so it
// takes `faltante_`. A width of 500 units at the default scale returns 0.5.
double AnchosFuente::ancho(std::uint32_t codigo) const {
  double unidades = faltante_;
  if (cid_) {
    auto it = std::upper_bound(cid_->begin(), cid_->end(), codigo,
                               [](std::uint32_t c, const TramoAncho& t) { return c < t.primero; });
    if (it != cid_->begin() && std::prev(it)->ultimo >= codigo) unidades = std::prev(it)->ancho;
  } else if (codigo >= primero_ && codigo - primero_ < simples_.size()) {
    unidades = simples_[codigo - primero_];
  }
  return unidades * escala_;
}

AnchosFuente construir_anchos(std::string_view dic, const TablaObjetos& objetos, const FuentePdf& decodificador,
                              AnchosCompartidos* compartidos) {
  AnchosFuente a;
  // An early return leaves `bytes_` at 0, which is how callers learn that the widths are unknown;
  // it is set only once the widths have been read.
  if (es_nombre(dic, "Subtype", "Type0")) {
    if (!es_nombre(dic, "Encoding", "Identity-H")) return a;
    auto desc = descendiente(dic, objetos);
    if (!desc) return a;
    a.faltante_ = numero_de(*desc, "DW", objetos).value_or(1000);
    std::shared_ptr<const AnchosCid> w;
    if (auto texto = resuelto(*desc, "W", objetos); texto && texto->starts_with("[")) {
      // The key is the address and length of the text, not its contents, so the document's text
      // must stay in place while `compartidos` is in use.
      const auto clave = std::make_pair(texto->data(), texto->size());
      if (compartidos) {
        auto it = compartidos->find(clave);
        if (it != compartidos->end()) w = it->second;
      }
      if (!w) {
        w = std::make_shared<const AnchosCid>(leer_w(*texto));
        if (compartidos) compartidos->emplace(clave, w);
      }
    }
    // Without a `W` array the list is empty and every CID takes `DW`.
    a.cid_ = w ? w : std::make_shared<const AnchosCid>();
    a.bytes_ = 2;
    // The map's space code can serve as a CID only when the map also reads two-byte codes.
    if (const auto* m = std::get_if<MapaUnicode>(&decodificador); m && m->longitud_codigo() == 2) {
      if (auto c = m->codigo_de_espacio()) {
        if (double e = a.ancho(*c); e > 0) a.espacio_ = e;
      }
    }
    return a;
  }

  auto anchos = resuelto(dic, "Widths", objetos);
  auto primero = numero_de(dic, "FirstChar", objetos);
  if (!anchos || !anchos->starts_with("[") || !primero || *primero < 0 || *primero > 255 ||
      *primero != std::floor(*primero))
    return a;
  a.primero_ = static_cast<std::uint32_t>(*primero);
  // An unreadable width is stored as 0 rather than skipped, because a width's position gives its
  // code. Reading stops at code 255: from `FirstChar` 32, at most 224 widths are kept.
  por_elemento(*anchos, [&](std::string_view t) {
    a.simples_.push_back(static_cast<float>(finito(leer_numero(t)).value_or(0)));
    return a.primero_ + a.simples_.size() < 256;
  });
  if (auto descriptor = resuelto(dic, "FontDescriptor", objetos); descriptor && descriptor->starts_with("<<"))
    a.faltante_ = numero_de(*descriptor, "MissingWidth", objetos).value_or(0);
  if (es_nombre(dic, "Subtype", "Type3")) {
    a.escala_ = 0;
    if (auto matriz = resuelto(dic, "FontMatrix", objetos)) {
      por_elemento(*matriz, [&](std::string_view t) {
        // Only the first number of the matrix, the horizontal scale, is used; returning false
        // stops there.
        a.escala_ = finito(leer_numero(t)).value_or(0);
        return false;
      });
    }
    if (a.escala_ == 0) return AnchosFuente{};
  }
  a.bytes_ = 1;
  // This has to follow the scale and `MissingWidth`, since `ancho` uses both. A ToUnicode map may
  // name a space code above 255, which a simple font cannot show, hence the test on `c`.
  for (std::uint32_t c : codigos_de_espacio(decodificador)) {
    if (double e = a.ancho(c); c < 256 && e > 0) {
      a.espacio_ = e;
      break;
    }
  }
  return a;
}

std::shared_ptr<const FuenteLeida> CacheFuentes::fuente(std::string_view dic) {
  // Fonts are told apart by where their dictionary text lies, so two equal dictionaries at
  // different places are built separately.
  auto clave = std::make_pair(dic.data(), dic.size());
  auto it = fuentes_.find(clave);
  if (it != fuentes_.end()) return it->second;
  // The decoder comes first because the widths need it to find the space glyph; it is moved into
  // the result only after that.
  FuentePdf texto = construir_fuente(dic, objetos_, &compartido_);
  AnchosFuente anchos = construir_anchos(dic, objetos_, texto, &anchos_cid_);
  auto f = std::make_shared<const FuenteLeida>(FuenteLeida{std::move(texto), std::move(anchos)});
  fuentes_.emplace(clave, f);
  return f;
}

std::shared_ptr<const EntradasFuentes> CacheFuentes::entradas(std::string_view dic) {
  auto clave = std::make_pair(dic.data(), dic.size());
  auto it = entradas_.find(clave);
  if (it == entradas_.end()) {
    it = entradas_.emplace(clave, std::make_shared<const EntradasFuentes>(leer_entradas_de_fuentes(dic, objetos_))).first;
  }
  return it->second;
}

EntradasFuentes leer_entradas_de_fuentes(std::string_view d, const TablaObjetos& objetos) {
  EntradasFuentes entradas;
  std::size_t p = d.starts_with("<<") ? 2 : 0;
  for (;;) {
    p = saltar_blancos(d, p);
    if (p >= d.size() || d[p] == '>') break;
    auto nombre = siguiente_token(d, p);
    if (!nombre) break;
    p = nombre->siguiente;
    // A token that is not a name is stepped over, so reading picks up again at the next name.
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
      // Moves past the generation and the "R", so that in "/F1 5 0 R /F2 6 0 R" the next turn
      // starts at "/F2".
      if (generacion) p = generacion->siguiente;
      if (r) p = r->siguiente;
    } else if (valor->vista.starts_with("<<")) {
      fuente = valor->vista;
    }
    // The stored view points into the document or the object table, not into a copy, so both must
    // outlive the entries.
    if (fuente) entradas.insert_or_assign(plataforma::utf8_reparado(nombre->vista.substr(1)), *fuente);
  }
  return entradas;
}

}  // namespace extraccion
