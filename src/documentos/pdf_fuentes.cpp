// Sections: the fixed tables (WinAnsi, MacRoman); map destinations and names;
// simple-font tables; the ToUnicode map and its reader; fonts; decoding a string.
#include "documentos/pdf_fuentes.h"

#include <algorithm>
#include <limits>

#include "documentos/pdf_glifos.h"
#include "documentos/pdf_lexico.h"
#include "plataforma/utf8.h"

namespace extraccion {
namespace {

// Windows-1252, bytes 0x80 to 0x9F; the five bytes it leaves undefined map to the
// code point of the same value. From 0xA0 on it is ISO 8859-1.
constexpr std::array<char32_t, 32> kWinAnsi80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Mac OS Roman, bytes 0x80 to 0xFF, as Apple maps it, except 0xCA: a space rather
// than a no-break space.
constexpr std::array<char32_t, 128> kMacRoman80 = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x0020, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Leading zeros do not count towards `max_digitos`: with a limit of 8, "0000000041" still gives
// 0x41. The limit is what keeps `v` from overflowing. Empty text or a character that is not a hex
// digit gives nothing.
std::optional<std::uint64_t> hex_sin_signo(std::string_view s, std::size_t max_digitos) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  std::size_t significativos = 0;
  for (char c : s) {
    int d = valor_hex(c);
    if (d < 0) return std::nullopt;
    if (significativos > 0 || d != 0) ++significativos;
    if (significativos > max_digitos) return std::nullopt;
    v = v * 16 + static_cast<std::uint64_t>(d);
  }
  return v;
}

// The characters (Unicode scalar values) of a text, invalid UTF-8 counting as U+FFFD.
std::u32string caracteres(std::string_view s) {
  std::u32string r;
  std::size_t i = 0;
  while (i < s.size()) r.push_back(plataforma::utf8_siguiente(s, i));
  return r;
}

// The sections between `abre` and the next `cierra`, from the start of the text on.
std::vector<std::string_view> secciones(std::string_view t, std::string_view abre,
                                        std::string_view cierra) {
  std::vector<std::string_view> r;
  std::size_t p = 0;
  for (;;) {
    auto a = t.find(abre, p);
    if (a == std::string_view::npos) break;
    auto inicio = a + abre.size();
    auto c = t.find(cierra, inicio);
    // A section that is never closed is left out, and the search ends there.
    if (c == std::string_view::npos) break;
    r.push_back(t.substr(inicio, c - inicio));
    p = c + cierra.size();
  }
  return r;
}

// The contents of the groups "<...>" of a text: after each "<", up to the next ">"
// before any further "<".
std::vector<std::string_view> grupos(std::string_view t) {
  std::vector<std::string_view> r;
  for (auto pieza : trozos_tras(t, '<')) {
    auto cierre = pieza.find('>');
    if (cierre != std::string_view::npos) r.push_back(pieza.substr(0, cierre));
  }
  return r;
}

// Eight significant digits are exactly 32 bits, so the cast loses nothing.
std::optional<std::uint32_t> codigo_fuente(std::string_view grupo) {
  auto v = hex_sin_signo(plataforma::recortar_blancos(grupo), 8);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// A unit of a destination that Ghostscript 10.0 wrote with its bytes swapped: a
// printable Latin-1 character in the high byte, nothing in the low one.
bool unidad_volteada(std::uint16_t u) {
  // 0x6600 passes as a swapped "f"; 0x0066 does not, as its low byte is not 0.
  const unsigned alto = u >> 8;
  return (u & 0xFF) == 0 && ((alto >= 0x20 && alto < 0x7F) || alto >= 0xA0);
}

// The letters of a destination that writer shortened to its first unit and the sum of
// the other two: "f" and "f" + "i" or "f" + "l".
std::u32string tres_letras(std::u32string letras) {
  // "f" is 0x66, "i" 0x69 and "l" 0x6C, so the sums are 0xCF and 0xD2. The units 0x6600 0xCF00
  // thus arrive here as "f" and U+00CF and become "ffi".
  if (letras.size() == 2 && letras[0] == U'f') {
    if (letras[1] == U'f' + U'i') return U"ffi";
    if (letras[1] == U'f' + U'l') return U"ffl";
  }
  return letras;
}

// A destination: big-endian UTF-16 in groups of four hex digits; unpaired surrogates
// become U+FFFD. Two or more swapped units are read back as their letters.
std::u32string destino_utf16(std::string_view grupo) {
  std::string_view hex = plataforma::recortar_blancos(grupo);
  std::vector<std::uint16_t> unidades;
  // Digits left over after the last full group of four are ignored.
  for (std::size_t i = 0; i < hex.size() / 4; ++i) {
    if (auto u = comprobar_valor(hex, i)) unidades.push_back(*u);
  }
  std::u32string r;
  // A single unit is never taken as swapped, because it may be a real character: 0x6600 is also a
  // CJK ideograph. One unit that does not fit the pattern leaves the whole destination as written.
  if (unidades.size() >= 2 && std::all_of(unidades.begin(), unidades.end(), unidad_volteada)) {
    for (std::uint16_t u : unidades) r.push_back(u >> 8);
    return tres_letras(std::move(r));
  }
  for (std::size_t i = 0; i < unidades.size(); ++i) {
    std::uint16_t u = unidades[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < unidades.size() && unidades[i + 1] >= 0xDC00 &&
        unidades[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra `++i` then skips the low half, which would otherwise be read again as unpaired.
      r.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                  (static_cast<char32_t>(unidades[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      r.push_back(0xFFFD);
    } else {
      r.push_back(u);
    }
  }
  return r;
}

// UTF-8 of a destination, ligature characters written out as their letters.
std::string a_utf8(std::u32string_view s) {
  std::string r;
  for (char32_t c : s) anadir_con_ligaduras(r, c);
  return r;
}

// A name token ("/f#5Fi") without its slash and with its "#xx" escapes decoded.
std::string nombre_pdf(std::string_view token) {
  std::string r;
  // Starts after the slash. "#5F" is 5 × 16 + 15 = 95, an underscore, so "/f#5Fi" gives "f_i". A
  // "#" without two hex digits after it stays as it is.
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (token[i] == '#' && i + 2 < token.size() && valor_hex(token[i + 1]) >= 0 && valor_hex(token[i + 2]) >= 0) {
      r.push_back(static_cast<char>(valor_hex(token[i + 1]) * 16 + valor_hex(token[i + 2])));
      i += 2;
    } else {
      r.push_back(token[i]);
    }
  }
  return r;
}

// Only the first code of the first range decides the length for the whole map: "<0000> <FFFF>" has
// four digits, hence 2 bytes. Without a usable range the length is 1. It never exceeds 4, because
// `decodificar_con_fuente` gathers a code in 32 bits, and never is 0, which would keep its loop
// from advancing.
std::size_t longitud_de_codigos(std::string_view t) {
  auto s = secciones(t, "begincodespacerange", "endcodespacerange");
  if (s.empty()) return 1;
  std::string_view seccion = s.front();
  auto a = seccion.find('<');
  if (a == std::string_view::npos) return 1;
  std::string_view pieza = seccion.substr(a + 1);
  pieza = pieza.substr(0, pieza.find('<'));
  pieza = pieza.substr(0, pieza.find('>'));
  std::size_t largo = caracteres(plataforma::recortar_blancos(pieza)).size() / 2;
  if (largo == 0) return 1;
  return std::min<std::size_t>(largo, 4);
}

}  // namespace

// `kVarios` in `puntos` is a mark, not a character: the byte stands for several characters, kept
// in `varios`.
void Tabla::anadir(std::string& salida, unsigned char b) const {
  if (puntos[b] != kVarios) {
    anadir_con_ligaduras(salida, puntos[b]);
    return;
  }
  auto it = varios.find(b);
  if (it != varios.end()) salida += it->second;
}

Tabla tabla_de_codificacion(std::optional<std::string_view> base,
                            std::optional<std::string_view> diferencias) {
  Tabla t;
  // Each byte starts as the code point of the same value. A base encoding then replaces only the
  // upper half, and the differences are laid over the result.
  for (std::size_t b = 0; b < 256; ++b) t.puntos[b] = static_cast<char32_t>(b);
  if (base == "WinAnsiEncoding") {
    for (std::size_t i = 0; i < kWinAnsi80.size(); ++i) t.puntos[0x80 + i] = kWinAnsi80[i];
  } else if (base == "MacRomanEncoding") {
    for (std::size_t i = 0; i < kMacRoman80.size(); ++i) t.puntos[0x80 + i] = kMacRoman80[i];
  }
  if (!diferencias) return t;
  // Codes and names as PDF tokens: "28/fi/fl" is a code and two names.
  std::string_view d = *diferencias;
  // A number sets the code and each name takes the next one: "[65 /B /C 97 /d]" sets 65, 66 and
  // 97. The code has to outlive the loop's turn for that.
  std::uint64_t codigo = 0;
  std::size_t p = d.starts_with("[") ? 1 : 0;
  while (auto token = siguiente_token(d, p)) {
    p = token->siguiente;
    std::string_view pieza = token->vista;
    if (pieza == "]") break;
    if (auto n = leer_decimal(pieza)) {
      codigo = *n;
    } else if (pieza.front() == '/') {
      if (codigo < 256) {
        // A glyph name that cannot be resolved leaves the byte with its earlier character, though
        // the code still moves on.
        if (auto texto = resolver_glifo(plataforma::utf8_reparado(nombre_pdf(pieza)))) {
          const auto b = static_cast<unsigned char>(codigo);
          std::size_t i = 0;
          char32_t primero = plataforma::utf8_siguiente(*texto, i);
          // One character fills the whole text when the first read ends at its size. Keep both
          // stores in step: an entry in `varios` exists only while `puntos` holds the mark, so a
          // later single character must erase the entry.
          if (i == texto->size()) {
            t.puntos[b] = primero;
            t.varios.erase(b);
          } else {
            t.puntos[b] = Tabla::kVarios;
            t.varios[b] = std::move(*texto);
          }
        }
      }
      // The counter stops at its maximum; wrapping to 0 would let later names overwrite the first
      // codes.
      if (codigo < std::numeric_limits<std::uint64_t>::max()) ++codigo;
    }
  }
  return t;
}

// --- ToUnicode map ---------------------------------------------------------------

std::uint32_t MapaUnicode::Datos::registrar(Registro r) {
  // Tramos refer to records by index because the vector may move its elements as it grows.
  registros.push_back(std::move(r));
  return static_cast<std::uint32_t>(registros.size() - 1);
}

// Gives the codes `bajo` to `alto` to a record, the latest call winning. The tramos never overlap,
// which `anadir` relies on. Painting 13 to 15 over 10 to 20 leaves 10 to 12, 13 to 15 and 16 to
// 20, the outer two still with the old record. Callers must pass `bajo` no greater than `alto`.
void MapaUnicode::Datos::pintar(std::uint32_t bajo, std::uint32_t alto, std::uint32_t registro) {
  auto it = tramos.lower_bound(bajo);
  if (it != tramos.begin()) {
    auto previo = std::prev(it);
    if (previo->second.alto >= bajo) {
      // Copied before it is shortened, as its old end is needed for the right-hand rest. This
      // tramo starts below `bajo`, so `bajo - 1` cannot wrap; `alto + 1` cannot either, since a
      // larger end exists.
      Tramo viejo = previo->second;
      previo->second.alto = bajo - 1;
      if (viejo.alto > alto) tramos.emplace(alto + 1, viejo);
    }
  }
  while (it != tramos.end() && it->first <= alto) {
    Tramo viejo = it->second;
    it = tramos.erase(it);
    if (viejo.alto > alto) {
      tramos.emplace(alto + 1, viejo);
      // What is left starts after `alto`, and with no overlaps, so do all later tramos.
      break;
    }
  }
  tramos[bajo] = Tramo{alto, registro};
}

bool MapaUnicode::anadir(std::uint32_t codigo, std::string& salida) const {
  if (!d_) return false;
  // Steps back to the last tramo starting at or before the code, the only one that can hold it.
  // When none does, `salida` is left unchanged.
  auto it = d_->tramos.upper_bound(codigo);
  if (it == d_->tramos.begin()) return false;
  --it;
  if (it->second.alto < codigo) return false;
  const Registro& r = d_->registros[it->second.registro];
  salida += r.prefijo;
  // The offset counts from the record's own `bajo`, not the tramo's, so a tramo cut by `pintar`
  // still gives the right characters. For 0x41 to 0x5A onto base 0x61, code 0x43 gives 0x63, "c".
  if (r.rango) anadir_con_ligaduras(salida, r.base + (codigo - r.bajo));
  return true;
}

std::optional<std::uint32_t> MapaUnicode::Datos::buscar_espacio() const {
  // The map is walked in ascending order, so the result is the lowest tramo that yields a space.
  for (const auto& [bajo, tramo] : tramos) {
    const Registro& r = registros[tramo.registro];
    if (!r.rango) {
      if (r.prefijo == " ") return bajo;
    } else if (r.prefijo.empty() && r.base <= U' ') {
      // The code of the tramo whose character is the space, if the tramo holds it.
      const std::uint64_t c = std::uint64_t{r.bajo} + (U' ' - r.base);
      // For a record with `bajo` 1 and base 0x1E, the space falls on code 1 + 2 = 3. A later
      // `pintar` may have taken that code away, so it counts only inside this tramo.
      if (c >= bajo && c <= tramo.alto) return static_cast<std::uint32_t>(c);
    }
  }
  return std::nullopt;
}

std::optional<std::string> MapaUnicode::texto(std::uint32_t codigo) const {
  std::string s;
  // Tells a code with no mapping, which gives nothing, from one mapped to empty text, which gives
  // "".
  if (!anadir(codigo, s)) return std::nullopt;
  return s;
}

MapaUnicode leer_cmap(std::string_view flujo) {
  auto datos = std::make_shared<MapaUnicode::Datos>();
  MapaUnicode::Datos& mapa = *datos;
  std::string reparado;
  std::string_view texto = flujo;
  // `reparado` is declared outside because `texto`, and every section and group cut from it,
  // points into it.
  if (!plataforma::utf8_valido(flujo)) texto = reparado = plataforma::utf8_reparado(flujo);
  mapa.longitud = longitud_de_codigos(texto);
  auto fijo = [&](std::uint32_t codigo, std::u32string_view destino) {
    mapa.pintar(codigo, codigo, mapa.registrar({a_utf8(destino), 0, 0, false}));
  };

  // Single codes are painted before ranges, so where both name a code the range wins, wherever
  // each stands in the stream.
  for (auto seccion : secciones(texto, "beginbfchar", "endbfchar")) {
    auto g = grupos(seccion);
    // Groups are taken in pairs, source code then destination; an odd one at the end is ignored.
    for (std::size_t i = 0; i + 1 < g.size(); i += 2) {
      if (auto codigo = codigo_fuente(g[i])) fijo(*codigo, destino_utf16(g[i + 1]));
    }
  }

  for (auto seccion : secciones(texto, "beginbfrange", "endbfrange")) {
    std::size_t p = 0;
    while (p <= seccion.size()) {
      auto fin = seccion.find('\n', p);
      std::string_view linea = seccion.substr(p, fin == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : fin - p);
      p = fin == std::string_view::npos ? seccion.size() + 1 : fin + 1;
      if (linea.ends_with('\r')) linea.remove_suffix(1);
      auto g = grupos(linea);
      // Ranges are read line by line, and each needs its two ends and at least one destination on
      // the same line.
      if (g.size() < 3) continue;
      auto bajo = codigo_fuente(g[0]);
      auto alto = codigo_fuente(g[1]);
      // A span of more than 65,536 codes is refused, as is one that runs backwards, which would
      // make the subtractions below wrap.
      if (!bajo || !alto || *alto < *bajo || *alto - *bajo >= 65536) continue;
      if (linea.find('[') != std::string_view::npos) {
        // With an array each code has its own destination: "<01> <03> [<0041> <0042> <0043>]"
        // gives 1, 2 and 3 the letters A, B and C.
        for (std::size_t k = 2; k < g.size(); ++k) {
          std::uint64_t codigo = std::uint64_t{*bajo} + (k - 2);
          if (codigo > std::numeric_limits<std::uint32_t>::max()) break;
          fijo(static_cast<std::uint32_t>(codigo), destino_utf16(g[k]));
        }
        continue;
      }
      std::u32string destino = destino_utf16(g[2]);
      if (destino.empty()) continue;
      // Only the last character counts up along the range; those before it are a fixed prefix.
      // "<01> <03> <00660069>" gives "fi", "fj" and "fk". The check above matters because `back`
      // on an empty string is undefined.
      char32_t base = destino.back();
      destino.pop_back();
      std::uint32_t registro = mapa.registrar({a_utf8(destino), base, *bajo, true});
      // Only the codes whose code point base + (c - bajo) is a scalar value are given:
      // at most two runs, below and above the surrogates.
      std::uint64_t primero = base;
      std::uint64_t ultimo = std::uint64_t{base} + (*alto - *bajo);
      // Clips a stretch of code points to the range and turns it back into codes. With codes 0x10
      // to 0x13 on base 0xD7FE, the first call paints 0x10 and 0x11, and the second paints
      // nothing.
      auto tramo = [&](std::uint64_t desde, std::uint64_t hasta) {
        desde = std::max(desde, primero);
        hasta = std::min(hasta, ultimo);
        if (desde > hasta) return;
        mapa.pintar(static_cast<std::uint32_t>(*bajo + (desde - primero)),
                    static_cast<std::uint32_t>(*bajo + (hasta - primero)), registro);
      };
      tramo(0, 0xD7FF);
      tramo(0xE000, 0x10FFFF);
    }
  }
  // Has to wait until all is painted, since a later range can take over a code that meant a space.
  mapa.espacio = mapa.buscar_espacio();
  MapaUnicode r;
  r.d_ = std::move(datos);
  return r;
}

// --- fonts ------------------------------------------------------------------------

MapaUnicode CompartidoFuentes::mapa(std::uint64_t numero, const TablaObjetos& objetos) {
  // The empty map goes into the cache before any work, so a stream that is absent, cannot be
  // decoded or exceeds the budget is tried once, and later fonts naming it get the empty map at
  // once.
  auto [it, nuevo] = mapas_.try_emplace(numero);
  if (!nuevo) return it->second;
  auto objeto = objetos.find(numero);
  if (objeto == objetos.end()) return {};
  auto flujo = decodificar_flujo(objeto->second);
  if (!flujo) return {};
  // The added 1 makes even the smallest map cost a step.
  if (presupuesto_ && !presupuesto_->pasos(flujo->size() / kBytesDeMapaPorPaso + 1)) return {};
  it->second = leer_cmap(*flujo);
  return it->second;
}

Tabla CompartidoFuentes::tabla(std::optional<std::string_view> base, std::string_view diferencias) {
  // The differences are identified by address and length, so their text must stay in place while
  // the cache lives. The base is part of the key because the same array over another base gives
  // another table.
  auto clave = std::make_tuple(base.value_or(std::string_view{}), diferencias.data(), diferencias.size());
  auto it = tablas_.find(clave);
  if (it == tablas_.end()) it = tablas_.emplace(clave, tabla_de_codificacion(base, diferencias)).first;
  return it->second;
}

FuentePdf construir_fuente(std::string_view dic, const TablaObjetos& objetos, CompartidoFuentes* compartido) {
  if (auto ref = referencia_de_clave(dic, "ToUnicode")) {
    MapaUnicode mapa;
    if (compartido) {
      mapa = compartido->mapa(*ref, objetos);
    } else if (auto it = objetos.find(*ref); it != objetos.end()) {
      if (auto flujo = decodificar_flujo(it->second)) mapa = leer_cmap(*flujo);
    }
    // An empty map falls through, so a simple font can still be read through its `Encoding`, while
    // a Type0 font ends as `NoLegible`.
    if (!mapa.vacio()) return mapa;
  }
  if (es_nombre(dic, "Subtype", "Type0")) return NoLegible{};

  // Only the two base encodings that change the table are told apart.
  auto base_de = [](std::string_view d, std::string_view clave) -> std::optional<std::string_view> {
    for (std::string_view b : {"WinAnsiEncoding", "MacRomanEncoding"}) {
      if (es_nombre(d, clave, b)) return b;
    }
    return std::nullopt;
  };
  std::optional<std::string_view> base;
  std::optional<std::string_view> diferencias;
  std::optional<std::string_view> codificacion;
  if (auto ref = referencia_de_clave(dic, "Encoding")) {
    auto it = objetos.find(*ref);
    if (it != objetos.end()) codificacion = it->second.valor;
  } else if (auto v = valor_de_clave(dic, "Encoding"); v && v->starts_with("<<")) {
    codificacion = *v;
  }
  if (codificacion) {
    base = base_de(*codificacion, "BaseEncoding");
    diferencias = valor_de_clave(*codificacion, "Differences");
    // An array kept as an object of its own.
    if (auto ref = referencia_de_clave(*codificacion, "Differences")) {
      auto it = objetos.find(*ref);
      // A reference to an absent object clears the value read above, leaving the base encoding
      // alone.
      diferencias = it != objetos.end() ? std::optional(it->second.valor) : std::nullopt;
    }
  } else {
    base = base_de(dic, "Encoding");
  }
  if (compartido && diferencias) return compartido->tabla(base, *diferencias);
  return tabla_de_codificacion(base, diferencias);
}

void decodificar_con_fuente(std::string& texto, const FuentePdf* fuente,
                            std::string_view bytes, std::uint64_t& ilegibles, std::size_t tope) {
  // With no font, each byte is written as the code point of the same value, and `tope` is not
  // applied.
  if (fuente == nullptr) {
    for (char b : bytes) anadir_utf8(texto, static_cast<unsigned char>(b));
    return;
  }
  if (const auto* tabla = std::get_if<Tabla>(fuente)) {
    for (char b : bytes) {
      // The limit is tested before each code, so the text may pass `tope` by what the last code
      // adds.
      if (texto.size() > tope) return;
      tabla->anadir(texto, static_cast<unsigned char>(b));
    }
    return;
  }
  if (const auto* mapa = std::get_if<MapaUnicode>(fuente)) {
    std::size_t n = mapa->longitud_codigo();
    for (std::size_t i = 0; i < bytes.size() && texto.size() <= tope; i += n) {
      std::uint32_t codigo = 0;
      // A last code cut short is built from the bytes that remain: with two-byte codes, 00 41 00
      // reads as 0x41 and then 0x00.
      for (std::size_t k = i; k < std::min(i + n, bytes.size()); ++k) {
        codigo = (codigo << 8) | static_cast<unsigned char>(bytes[k]);
      }
      mapa->anadir(codigo, texto);
    }
    return;
  }
  // Counts once per string, however many bytes it has, and adds no text.
  ++ilegibles;
}

}  // namespace extraccion
