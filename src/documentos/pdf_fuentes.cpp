// Sections: the fixed tables (WinAnsi, MacRoman, glyph names); glyph names and
// simple-font tables; the ToUnicode map and its reader; fonts and their cache;
// decoding a string.
#include "documentos/pdf_fuentes.h"

#include <limits>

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

struct Glifo {
  std::string_view nombre;
  char32_t punto;
};

// The glyph names read from `Differences`; single letters and digits are not here.
constexpr Glifo kGlifos[] = {
    {"space", 0x0020}, {"exclam", 0x0021}, {"quotedbl", 0x0022}, {"numbersign", 0x0023},
    {"dollar", 0x0024}, {"percent", 0x0025}, {"ampersand", 0x0026}, {"quotesingle", 0x0027},
    {"quoteright", 0x2019}, {"quoteleft", 0x2018}, {"parenleft", 0x0028},
    {"parenright", 0x0029}, {"asterisk", 0x002A}, {"plus", 0x002B}, {"comma", 0x002C},
    {"hyphen", 0x002D}, {"period", 0x002E}, {"slash", 0x002F}, {"colon", 0x003A},
    {"semicolon", 0x003B}, {"less", 0x003C}, {"equal", 0x003D}, {"greater", 0x003E},
    {"question", 0x003F}, {"at", 0x0040}, {"bracketleft", 0x005B}, {"backslash", 0x005C},
    {"bracketright", 0x005D}, {"underscore", 0x005F}, {"braceleft", 0x007B},
    {"bar", 0x007C}, {"braceright", 0x007D}, {"asciitilde", 0x007E},
    {"quotedblleft", 0x201C}, {"quotedblright", 0x201D}, {"quotedblbase", 0x201E},
    {"quotesinglbase", 0x201A}, {"endash", 0x2013}, {"emdash", 0x2014}, {"bullet", 0x2022},
    {"ellipsis", 0x2026}, {"dagger", 0x2020}, {"daggerdbl", 0x2021},
    {"perthousand", 0x2030}, {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A},
    {"guillemotleft", 0x00AB}, {"guillemotright", 0x00BB}, {"fi", 0xFB01}, {"fl", 0xFB02},
    {"germandbls", 0x00DF}, {"adieresis", 0x00E4}, {"aacute", 0x00E1}, {"agrave", 0x00E0},
    {"acircumflex", 0x00E2}, {"atilde", 0x00E3}, {"aring", 0x00E5}, {"ae", 0x00E6},
    {"ccedilla", 0x00E7}, {"eacute", 0x00E9}, {"egrave", 0x00E8}, {"ecircumflex", 0x00EA},
    {"edieresis", 0x00EB}, {"iacute", 0x00ED}, {"igrave", 0x00EC}, {"icircumflex", 0x00EE},
    {"idieresis", 0x00EF}, {"ntilde", 0x00F1}, {"oacute", 0x00F3}, {"ograve", 0x00F2},
    {"ocircumflex", 0x00F4}, {"odieresis", 0x00F6}, {"otilde", 0x00F5}, {"oslash", 0x00F8},
    {"uacute", 0x00FA}, {"ugrave", 0x00F9}, {"ucircumflex", 0x00FB}, {"udieresis", 0x00FC},
    {"yacute", 0x00FD}, {"ydieresis", 0x00FF}, {"Aacute", 0x00C1}, {"Adieresis", 0x00C4},
    {"Ccedilla", 0x00C7}, {"Eacute", 0x00C9}, {"Iacute", 0x00CD}, {"Ntilde", 0x00D1},
    {"Oacute", 0x00D3}, {"Odieresis", 0x00D6}, {"Uacute", 0x00DA}, {"Udieresis", 0x00DC},
    {"exclamdown", 0x00A1}, {"questiondown", 0x00BF}, {"degree", 0x00B0},
    {"ordfeminine", 0x00AA}, {"ordmasculine", 0x00BA}, {"sterling", 0x00A3}, {"yen", 0x00A5},
    {"Euro", 0x20AC}, {"euro", 0x20AC}, {"cent", 0x00A2}, {"currency", 0x00A4},
    {"section", 0x00A7}, {"paragraph", 0x00B6}, {"copyright", 0x00A9},
    {"registered", 0x00AE}, {"trademark", 0x2122}, {"plusminus", 0x00B1},
    {"divide", 0x00F7}, {"multiply", 0x00D7}, {"nbspace", 0x0020},
};

bool es_escalar(std::uint64_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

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

std::optional<std::uint32_t> codigo_fuente(std::string_view grupo) {
  auto v = hex_sin_signo(plataforma::recortar_blancos(grupo), 8);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// A destination: big-endian UTF-16 in groups of four hex digits; unpaired surrogates
// become U+FFFD.
std::u32string destino_utf16(std::string_view grupo) {
  std::string_view hex = plataforma::recortar_blancos(grupo);
  std::vector<std::uint16_t> unidades;
  for (std::size_t i = 0; i < hex.size() / 4; ++i) {
    if (auto u = comprobar_valor(hex, i)) unidades.push_back(*u);
  }
  std::u32string r;
  for (std::size_t i = 0; i < unidades.size(); ++i) {
    std::uint16_t u = unidades[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < unidades.size() && unidades[i + 1] >= 0xDC00 &&
        unidades[i + 1] <= 0xDFFF) {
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

std::string a_utf8(std::u32string_view s) {
  std::string r;
  for (char32_t c : s) anadir_utf8(r, c);
  return r;
}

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

std::optional<char32_t> resolver_glifo(std::string_view nombre) {
  std::u32string c = caracteres(nombre);
  auto hex_de = [&](std::size_t desde, std::size_t hasta) -> std::optional<std::uint64_t> {
    std::string ascii;
    for (std::size_t i = desde; i < hasta; ++i) {
      if (c[i] >= 0x80) return std::nullopt;
      ascii.push_back(static_cast<char>(c[i]));
    }
    return hex_sin_signo(ascii, 8);
  };
  std::optional<std::uint64_t> punto;
  if (c.size() >= 7 && nombre.starts_with("uni")) punto = hex_de(3, 7);
  if (!punto && c.size() >= 5 && c.size() <= 7 && nombre.starts_with("u")) {
    punto = hex_de(1, c.size());
  }
  if (punto) {
    if (!es_escalar(*punto)) return std::nullopt;
    return static_cast<char32_t>(*punto);
  }
  for (const auto& g : kGlifos) {
    if (g.nombre == nombre) return g.punto;
  }
  return std::nullopt;
}

Tabla tabla_de_codificacion(std::optional<std::string_view> base,
                            std::optional<std::string_view> diferencias) {
  Tabla t;
  for (std::size_t b = 0; b < 256; ++b) t.puntos[b] = static_cast<char32_t>(b);
  if (base == "WinAnsiEncoding") {
    for (std::size_t i = 0; i < kWinAnsi80.size(); ++i) t.puntos[0x80 + i] = kWinAnsi80[i];
  } else if (base == "MacRomanEncoding") {
    for (std::size_t i = 0; i < kMacRoman80.size(); ++i) t.puntos[0x80 + i] = kMacRoman80[i];
  }
  if (!diferencias) return t;
  std::string texto = plataforma::utf8_reparado(*diferencias);
  std::uint64_t codigo = 0;
  std::size_t i = 0;
  while (i < texto.size()) {
    auto corta = [&](std::size_t k) {
      auto c = static_cast<unsigned char>(texto[k]);
      return es_blanco_ascii(c) || c == '[' || c == ']';
    };
    while (i < texto.size() && corta(i)) ++i;
    std::size_t inicio = i;
    while (i < texto.size() && !corta(i)) ++i;
    if (i == inicio) break;
    std::string_view pieza = std::string_view(texto).substr(inicio, i - inicio);
    if (auto n = leer_decimal(pieza)) {
      codigo = *n;
    } else if (pieza.front() == '/') {
      if (codigo < 256) {
        if (auto punto = resolver_glifo(pieza.substr(1))) t.puntos[codigo] = *punto;
      }
      if (codigo < std::numeric_limits<std::uint64_t>::max()) ++codigo;
    }
  }
  return t;
}

// --- ToUnicode map ---------------------------------------------------------------

std::uint32_t MapaUnicode::registrar(Registro r) {
  registros_.push_back(std::move(r));
  return static_cast<std::uint32_t>(registros_.size() - 1);
}

void MapaUnicode::pintar(std::uint32_t bajo, std::uint32_t alto, std::uint32_t registro) {
  auto it = tramos_.lower_bound(bajo);
  if (it != tramos_.begin()) {
    auto previo = std::prev(it);
    if (previo->second.alto >= bajo) {
      Tramo viejo = previo->second;
      previo->second.alto = bajo - 1;
      if (viejo.alto > alto) tramos_.emplace(alto + 1, viejo);
    }
  }
  while (it != tramos_.end() && it->first <= alto) {
    Tramo viejo = it->second;
    it = tramos_.erase(it);
    if (viejo.alto > alto) {
      tramos_.emplace(alto + 1, viejo);
      break;
    }
  }
  tramos_[bajo] = Tramo{alto, registro};
}

bool MapaUnicode::anadir(std::uint32_t codigo, std::string& salida) const {
  auto it = tramos_.upper_bound(codigo);
  if (it == tramos_.begin()) return false;
  --it;
  if (it->second.alto < codigo) return false;
  const Registro& r = registros_[it->second.registro];
  salida += r.prefijo;
  if (r.rango) anadir_utf8(salida, r.base + (codigo - r.bajo));
  return true;
}

std::optional<std::string> MapaUnicode::texto(std::uint32_t codigo) const {
  std::string s;
  if (!anadir(codigo, s)) return std::nullopt;
  return s;
}

MapaUnicode leer_cmap(std::string_view flujo) {
  MapaUnicode mapa;
  std::string texto = plataforma::utf8_reparado(flujo);
  mapa.longitud_ = longitud_de_codigos(texto);
  auto fijo = [&](std::uint32_t codigo, std::u32string_view destino) {
    mapa.pintar(codigo, codigo, mapa.registrar({a_utf8(destino), 0, 0, false}));
  };

  for (auto seccion : secciones(texto, "beginbfchar", "endbfchar")) {
    auto g = grupos(seccion);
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
      if (g.size() < 3) continue;
      auto bajo = codigo_fuente(g[0]);
      auto alto = codigo_fuente(g[1]);
      if (!bajo || !alto || *alto < *bajo || *alto - *bajo >= 65536) continue;
      if (linea.find('[') != std::string_view::npos) {
        for (std::size_t k = 2; k < g.size(); ++k) {
          std::uint64_t codigo = std::uint64_t{*bajo} + (k - 2);
          if (codigo > std::numeric_limits<std::uint32_t>::max()) break;
          fijo(static_cast<std::uint32_t>(codigo), destino_utf16(g[k]));
        }
        continue;
      }
      std::u32string destino = destino_utf16(g[2]);
      if (destino.empty()) continue;
      char32_t base = destino.back();
      destino.pop_back();
      std::uint32_t registro = mapa.registrar({a_utf8(destino), base, *bajo, true});
      // Only the codes whose code point base + (c - bajo) is a scalar value are given:
      // at most two runs, below and above the surrogates.
      std::uint64_t primero = base;
      std::uint64_t ultimo = std::uint64_t{base} + (*alto - *bajo);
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
  return mapa;
}

// --- fonts ------------------------------------------------------------------------

FuentePdf construir_fuente(std::string_view dic, const TablaObjetos& objetos) {
  if (auto ref = referencia_de_clave(dic, "ToUnicode")) {
    auto it = objetos.find(*ref);
    if (it != objetos.end()) {
      if (auto flujo = decodificar_flujo(it->second)) {
        MapaUnicode mapa = leer_cmap(*flujo);
        if (!mapa.vacio()) return mapa;
      }
    }
  }
  if (nombre_de_clave(dic, "Subtype") == "Type0") return NoLegible{};

  std::optional<std::string> base;
  std::optional<std::string_view> diferencias;
  std::optional<std::string_view> codificacion;
  if (auto ref = referencia_de_clave(dic, "Encoding")) {
    auto it = objetos.find(*ref);
    if (it != objetos.end()) codificacion = it->second.valor;
  } else if (auto v = valor_de_clave(dic, "Encoding"); v && v->starts_with("<<")) {
    codificacion = *v;
  }
  if (codificacion) {
    base = nombre_de_clave(*codificacion, "BaseEncoding");
    diferencias = valor_de_clave(*codificacion, "Differences");
  } else {
    base = nombre_de_clave(dic, "Encoding");
  }
  return tabla_de_codificacion(base, diferencias);
}

std::shared_ptr<const FuentePdf> CacheFuentes::fuente(std::string_view dic) {
  auto clave = std::make_pair(dic.data(), dic.size());
  auto it = fuentes_.find(clave);
  if (it != fuentes_.end()) return it->second;
  auto f = std::make_shared<const FuentePdf>(construir_fuente(dic, objetos_));
  fuentes_.emplace(clave, f);
  return f;
}

void decodificar_con_fuente(std::string& texto, const FuentePdf* fuente,
                            std::string_view bytes, std::uint64_t& ilegibles) {
  if (fuente == nullptr) {
    for (char b : bytes) anadir_utf8(texto, static_cast<unsigned char>(b));
    return;
  }
  if (const auto* tabla = std::get_if<Tabla>(fuente)) {
    for (char b : bytes) anadir_utf8(texto, tabla->puntos[static_cast<unsigned char>(b)]);
    return;
  }
  if (const auto* mapa = std::get_if<MapaUnicode>(fuente)) {
    std::size_t n = mapa->longitud_codigo();
    for (std::size_t i = 0; i < bytes.size(); i += n) {
      std::uint32_t codigo = 0;
      for (std::size_t k = i; k < std::min(i + n, bytes.size()); ++k) {
        codigo = (codigo << 8) | static_cast<unsigned char>(bytes[k]);
      }
      mapa->anadir(codigo, texto);
    }
    return;
  }
  ++ilegibles;
}

}  // namespace extraccion
