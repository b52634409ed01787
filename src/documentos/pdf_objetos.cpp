// Sections: the encryption check; the object scan (with its "endstream" index);
// stream decoding and inflating; object streams; the page tree.
#include "documentos/pdf_objetos.h"

#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "documentos/pdf_lexico.h"
#include "plataforma/utf8.h"

namespace extraccion {
namespace {

bool es_digito(unsigned char c) { return c >= '0' && c <= '9'; }
bool es_letra(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Positions of every "endstream" of the file, found in one pass on first use. A
// stream whose `Length` does not fit looks up the next one from its start; without the
// index each such stream would search forward again, and a file of many short streams
// with no "endstream" would take time quadratic in its size.
class IndiceFinDeFlujo {
 public:
  explicit IndiceFinDeFlujo(std::string_view bytes) : bytes_(bytes) {}

  // Position of the first "endstream" at or after `desde`, or the end of the file.
  std::size_t siguiente(std::size_t desde) {
    // The scan waits for the first call, so a file whose stream lengths all fit never pays for it.
    if (!listo_) {
      constexpr std::string_view kFin = "endstream";
      for (auto h = bytes_.find(kFin); h != std::string_view::npos;
           h = bytes_.find(kFin, h + kFin.size())) {
        posiciones_.push_back(h);
      }
      listo_ = true;
    }
    // Positions were stored in ascending order, which the binary search needs. With no "endstream"
    // left the answer is the file's size, so an unclosed stream runs to the end.
    auto it = std::lower_bound(posiciones_.begin(), posiciones_.end(), desde);
    return it == posiciones_.end() ? bytes_.size() : *it;
  }

 private:
  std::string_view bytes_;
  bool listo_ = false;
  std::vector<std::size_t> posiciones_;
};

// Reads backwards from `q` (exclusive): optional whitespace, then a run of digits
// parsing as an unsigned 64-bit number. Moves `q` to the run's first digit.
std::optional<std::uint64_t> numero_hacia_atras(std::string_view b, std::size_t& q) {
  while (q > 0 && es_blanco_pdf(static_cast<unsigned char>(b[q - 1]))) --q;
  std::size_t fin = q;
  while (q > 0 && es_digito(static_cast<unsigned char>(b[q - 1]))) --q;
  // Rejects a keyword with no number before it; by now `q` has already moved past the blanks, so
  // callers must not reuse it after a failure.
  if (q == fin) return std::nullopt;
  return leer_decimal(b.substr(q, fin - q));
}

// Accepts the keyword at once or after LF or CRLF, so a `Length` that leaves out the line end
// before "endstream" still fits. `p` must not pass the end of `b`, because `substr` throws there;
// the object scan compares the length with the remaining bytes first.
bool termina_flujo_en(std::string_view b, std::size_t p) {
  std::string_view resto = b.substr(p);
  return resto.starts_with("endstream") || resto.starts_with("\nendstream") ||
         resto.starts_with("\r\nendstream");
}

std::optional<std::string> aplicar_filtro(std::string_view nombre, std::string_view datos, std::size_t maximo) {
  if (nombre == "FlateDecode" || nombre == "Fl") return inflar(datos, maximo);
  return std::nullopt;
}

std::string guardados(std::string_view datos, std::size_t maximo) {
  return std::string(datos.substr(0, std::min(datos.size(), maximo)));
}

// Processor time this thread has used, in nanoseconds.
std::uint64_t tiempo_del_hilo() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

// Steps between two looks at the clock.
constexpr std::uint64_t kPasosEntreRelojes = 1u << 16;

// The resources named by a node's `Resources`: the referenced object's text, or a
// direct dictionary; nothing otherwise (a reference to a missing object included).
std::optional<std::string_view> recursos_propios(const TablaObjetos& objetos,
                                                 std::string_view dic) {
  // A reference decides the matter alone: when its object is missing the result is nothing, and
  // the page walk then falls back to the inherited resources.
  if (auto ref = referencia_de_clave(dic, "Resources")) {
    auto it = objetos.find(*ref);
    if (it != objetos.end()) return it->second.valor;
    return std::nullopt;
  }
  auto v = valor_de_clave(dic, "Resources");
  if (v && v->starts_with("<<")) return *v;
  return std::nullopt;
}

bool es_de_tipo(std::string_view dic, std::string_view tipo) { return es_nombre(dic, "Type", tipo); }

}  // namespace

Presupuesto::Presupuesto(const Limites& l)
    : restante_(l.bytes), pasos_(l.pasos), imagenes_(l.imagenes), texto_(l.texto) {
  const std::uint64_t ahora = tiempo_del_hilo();
  // The deadline saturates instead of wrapping: with a limit near the 64-bit maximum, a wrapped
  // sum would be a small number and the first look at the clock would end the reading.
  hasta_ns_ = l.nanosegundos > std::numeric_limits<std::uint64_t>::max() - ahora ? std::numeric_limits<std::uint64_t>::max()
                                                                                : ahora + l.nanosegundos;
}

// The steps are taken first, so `dados_` counts just those granted. The units go towards the next
// look at the clock, and `seguir` adds one of its own: a charge of 16 moves the counter by 17, and
// one of 65,536 looks at the clock at once.
bool Presupuesto::pasos(std::uint64_t n) {
  if (!tomar(pasos_, n, Limite::Pasos)) return false;
  dados_ += n;
  unidades_ += n;
  return seguir();
}

bool Presupuesto::seguir() {
  // Leaving here once a bound has run out keeps `excedido_` at the first one; the time check below
  // cannot overwrite it.
  if (agotado()) return false;
  if (++unidades_ < kPasosEntreRelojes) return true;
  unidades_ = 0;
  if (tiempo_del_hilo() >= hasta_ns_) excedido_ = Limite::Tiempo;
  return !agotado();
}

bool esta_cifrado(std::string_view bytes) {
  constexpr std::string_view kClave = "/Encrypt";
  for (auto h = bytes.find(kClave); h != std::string_view::npos;
       h = bytes.find(kClave, h + kClave.size())) {
    // A short window is enough to tell the kind of value: "/Encrypt 12 0 R /Info" gives the words
    // "12", "0" and "R". It may cut a character in half, hence the UTF-8 repair.
    std::string siguiente = plataforma::utf8_reparado(bytes.substr(h + kClave.size(), 32));
    std::string_view texto = plataforma::recortar_blancos(siguiente);
    if (texto.starts_with("<<")) return true;
    auto w = palabras(texto);
    if (w.size() >= 3 && w[2] == "R") return true;
  }
  return false;
}

TablaObjetos indexar_objetos(std::string_view b) {
  TablaObjetos tabla;
  IndiceFinDeFlujo fines(b);
  // The search resumes right after the keyword, not after the object's value or stream, so an
  // "obj" inside either of them is tried as a definition too.
  for (auto p = b.find("obj"); p != std::string_view::npos; p = b.find("obj", p + 3)) {
    std::size_t q = p;
    if (!numero_hacia_atras(b, q)) continue;  // the generation; rejects "endobj"
    // Numbers are read right to left. For "12 0 obj" the first call leaves `q` on the "0" and this
    // one returns 12 with `q` on the "1".
    auto numero = numero_hacia_atras(b, q);
    if (!numero) continue;
    if (q > 0) {
      auto antes = static_cast<unsigned char>(b[q - 1]);
      // The number must stand alone: without this test "1.5 0 obj" would define object 5.
      if (antes == '.' || es_digito(antes) || es_letra(antes)) continue;
    }
    auto valor = siguiente_token(b, p + 3);
    if (!valor) continue;
    ObjetoPdf objeto{valor->vista, std::nullopt};
    std::size_t s = saltar_blancos(b, valor->siguiente);
    if (b.substr(s, 6) == "stream") {
      std::size_t inicio = s + 6;
      // Skips one line end after the keyword, be it CRLF, a lone LF or a lone CR, so that it does
      // not become part of the data.
      if (inicio < b.size() && b[inicio] == '\r') ++inicio;
      if (inicio < b.size() && b[inicio] == '\n') ++inicio;
      auto largo = entero_de_clave(objeto.valor, "Length");
      // The sign test comes first because the casts need a positive value, and subtracting
      // `inicio` avoids a sum that could overflow. A length that is zero, too long, an indirect
      // reference or not followed by "endstream" goes to the index instead. That path keeps the
      // line end before the keyword: "ABC", LF, "endstream" gives three bytes with `Length` 3 and
      // four without it.
      if (largo && *largo > 0 && static_cast<std::uint64_t>(*largo) <= b.size() - inicio &&
          termina_flujo_en(b, inicio + static_cast<std::size_t>(*largo))) {
        objeto.flujo = b.substr(inicio, static_cast<std::size_t>(*largo));
      } else {
        objeto.flujo = b.substr(inicio, fines.siguiente(inicio) - inicio);
      }
    }
    // Assignment, not `emplace`: a later definition replaces the earlier one whole, stream
    // included.
    tabla[*numero] = objeto;
  }
  return tabla;
}

std::optional<std::string> inflar(std::string_view datos, std::size_t maximo) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  // zlib counts input in `uInt`, so a longer text is clamped rather than having its size wrap.
  zs.avail_in = static_cast<uInt>(std::min<std::size_t>(datos.size(),
                                                        std::numeric_limits<uInt>::max()));
  std::string salida;
  constexpr std::size_t kTrozo = 256 * 1024;
  while (salida.size() < maximo) {
    const std::size_t antes = salida.size();
    // The last piece shrinks to fit the cap: with `maximo` 300,000 the pieces are 262,144 and
    // 37,856 bytes.
    const std::size_t trozo = std::min(kTrozo, maximo - antes);
    int r = Z_OK;
    // The new bytes are inflated in place, never zeroed first. The size comes from what
    // was asked for: g++ 12's library hands the operation the grown capacity instead.
    salida.resize_and_overwrite(antes + trozo, [&](char* p, std::size_t) {
      zs.next_out = reinterpret_cast<Bytef*>(p + antes);
      zs.avail_out = static_cast<uInt>(trozo);
      r = inflate(&zs, Z_NO_FLUSH);
      // The returned value becomes the string's new size, so space that `inflate` left unused is
      // not kept as output.
      return antes + trozo - zs.avail_out;
    });
    // Input that stops short ends here as well: with nothing more to read, `inflate` makes no
    // progress and returns `Z_BUF_ERROR`, so the loop cannot spin.
    if (r != Z_OK) break;  // the end of the stream, or damage: keep what came out
  }
  inflateEnd(&zs);
  if (salida.empty()) return std::nullopt;
  return salida;
}

std::optional<std::string> decodificar_flujo(const ObjetoPdf& objeto, std::size_t maximo) {
  if (!objeto.flujo) return std::nullopt;
  maximo = std::min(maximo, kMaximoInflado);
  std::string_view datos = *objeto.flujo;
  auto filtro = valor_de_clave(objeto.valor, "Filter");
  if (!filtro) return guardados(datos, maximo);
  if (filtro->front() == '/') {
    return aplicar_filtro(plataforma::utf8_reparado(filtro->substr(1)), datos, maximo);
  }
  // A filter that is neither a name nor an array, such as an indirect reference, leaves the data
  // as stored.
  if (filtro->front() != '[') return guardados(datos, maximo);
  std::string texto = plataforma::utf8_reparado(*filtro);
  constexpr std::string_view kBorde = " /[]";
  auto i = texto.find_first_not_of(kBorde);
  if (i == std::string::npos) return std::nullopt;
  auto f = texto.find_last_not_of(kBorde);
  // Trimming the border characters turns "[ /FlateDecode ]" into "FlateDecode".
  std::string_view nombre = std::string_view(texto).substr(i, f + 1 - i);
  // A slash still inside means several filters in a chain; none is applied and the raw bytes come
  // back, cut to `maximo`.
  if (nombre.find('/') != std::string_view::npos) return guardados(datos, maximo);
  return aplicar_filtro(nombre, datos, maximo);
}

// Works in two passes: first it decodes the object streams, then it adds their objects. The table
// therefore does not change while it is being walked, and an object stream found inside another
// one is not expanded.
bool expandir_flujos_de_objetos(DocumentoPdf& documento, Presupuesto& presupuesto) {
  struct Decodificado {
    const std::string* datos;
    std::uint64_t n;
    std::uint64_t primero;
  };
  std::vector<Decodificado> decodificados;
  for (const auto& [numero, objeto] : documento.objetos) {
    if (!es_de_tipo(objeto.valor, "ObjStm")) continue;
    auto n = entero_de_clave(objeto.valor, "N");
    auto primero = entero_de_clave(objeto.valor, "First");
    // The lower bounds make the later casts to unsigned valid.
    if (!n || !primero || *n < 1 || *primero < 0) continue;
    auto datos = decodificar_flujo(objeto);
    if (!datos) continue;
    if (!presupuesto.cargar(datos->size())) return false;
    // Each string has its own allocation, so the views into it survive the growth of this vector.
    // It must be stored before it is registered, since the token memory needs a text that stays
    // alive.
    documento.decodificados.push_back(std::make_unique<const std::string>(std::move(*datos)));
    MemoriaTokens::registrar(*documento.decodificados.back());
    decodificados.push_back({documento.decodificados.back().get(),
                             static_cast<std::uint64_t>(*n),
                             static_cast<std::uint64_t>(*primero)});
  }
  for (const auto& d : decodificados) {
    std::string_view datos = *d.datos;
    std::string cabecera = plataforma::utf8_reparado(
        datos.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(d.primero, datos.size()))));
    std::vector<std::uint64_t> numeros;
    for (auto w : palabras(cabecera)) {
      if (auto v = leer_decimal(w)) numeros.push_back(*v);
    }
    // `N` is trusted no further than the numbers present in the header, so a huge `N` adds neither
    // steps nor iterations.
    std::uint64_t pares = std::min<std::uint64_t>(d.n, numeros.size() / 2);
    if (!presupuesto.pasos(pares)) return false;
    for (std::uint64_t k = 0; k < pares; ++k) {
      std::uint64_t numero = numeros[2 * k];
      std::uint64_t desplazamiento = numeros[2 * k + 1];
      // Offsets count from `First`: with `First` 10 and the header "11 0 12 25", object 12 starts
      // at byte 35. A sum that would overflow becomes the maximum, which the next test discards.
      std::uint64_t posicion = d.primero > std::numeric_limits<std::uint64_t>::max() - desplazamiento
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : d.primero + desplazamiento;
      if (posicion >= datos.size()) continue;
      // Objects from the file scan win over these, and between two object streams the one with the
      // lower object number wins.
      if (documento.objetos.contains(numero)) continue;
      auto valor = siguiente_token(datos, static_cast<std::size_t>(posicion));
      if (!valor) continue;
      documento.objetos.emplace(numero, ObjetoPdf{valor->vista, std::nullopt});
    }
  }
  return true;
}

void recorrer_paginas(const TablaObjetos& objetos, std::uint64_t numero,
                      std::optional<std::string_view> heredados, int profundidad,
                      std::set<std::uint64_t>& visitados, std::vector<PaginaPdf>& paginas,
                      Presupuesto* presupuesto) {
  if (profundidad > kProfundidadPaginas) return;
  // The set is shared by the whole walk, so a cycle ends here and a node named by two parents
  // yields its pages once.
  if (!visitados.insert(numero).second) return;
  auto it = objetos.find(numero);
  if (it == objetos.end()) return;
  std::string_view dic = it->second.valor;
  auto propios = recursos_propios(objetos, dic);
  // A node's own resources replace the inherited ones whole; the two are not merged.
  auto aplicables = propios ? propios : heredados;
  if (es_de_tipo(dic, "Page")) {
    if (presupuesto && !presupuesto->pasos(kPasosPorPagina)) return;
    paginas.push_back({dic, aplicables});
    return;
  }
  const auto hijos = referencias_de_clave(dic, "Kids");
  // The kids are charged before any is visited, so repeated names cost steps even though the
  // visited set then skips them.
  if (presupuesto && !presupuesto->pasos(hijos.size())) return;
  for (auto hijo : hijos) {
    recorrer_paginas(objetos, hijo, aplicables, profundidad + 1, visitados, paginas, presupuesto);
    if (presupuesto && presupuesto->agotado()) return;
  }
}

std::vector<PaginaPdf> buscar_paginas(const TablaObjetos& objetos, Presupuesto* presupuesto) {
  std::vector<PaginaPdf> paginas;
  for (const auto& [numero, objeto] : objetos) {
    if (!es_de_tipo(objeto.valor, "Catalog")) continue;
    if (auto raiz = referencia_de_clave(objeto.valor, "Pages")) {
      std::set<std::uint64_t> visitados;
      recorrer_paginas(objetos, *raiz, std::nullopt, 0, visitados, paginas, presupuesto);
    }
    // Stops at the catalog with the lowest object number, whether or not it led to any page.
    break;
  }
  // The fallback is for a tree that gave nothing; after a bound has run out, an empty result stays
  // empty.
  if (!paginas.empty() || (presupuesto && presupuesto->agotado())) return paginas;
  for (const auto& [numero, objeto] : objetos) {
    if (es_de_tipo(objeto.valor, "Page")) {
      if (presupuesto && !presupuesto->pasos(kPasosPorPagina)) break;
      // No parent is known here, so just the page's own resources apply.
      paginas.push_back({objeto.valor, recursos_propios(objetos, objeto.valor)});
    }
  }
  return paginas;
}

}  // namespace extraccion
