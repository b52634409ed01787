// PDF font decoders: how the bytes of a shown string become Unicode text.
//
// A font with a usable `ToUnicode` map decodes through the map; a composite (Type0)
// font without one cannot be read; every other font is a simple font decoded through
// 256 entries built from its `Encoding` (WinAnsi, MacRoman, or ISO 8859-1, with
// `Differences` by glyph name, pdf_glifos.h). Font programs and predefined CMaps are
// not read; the glyph widths are (pdf_anchos.h), for the spacing of the page text.
//
// Ligatures come out as their letters, whether the map or the glyph name gives the
// ligature character or its letters. A map destination of several UTF-16 units gives
// all their characters (a ligature's letters, a surrogate pair, a letter and its
// combining mark). Ghostscript 10.0 writes the units of such destinations with their
// two bytes swapped ("6600 6C00" for "fl"), and for three letters only the first and
// the sum of the other two ("6600 D200" for "ffl"); destinations of that shape, which
// no real text has (two or more units of a printable Latin-1 character in the high
// byte and nothing in the low one), are read back as the letters they were.
//
// A `ToUnicode` range is kept as one record and resolved when a code is looked up, so
// a map of a thousand lines of 65,536 codes each costs a few kilobytes, not gigabytes;
// later entries win over earlier ones exactly as if every code had been written out.
// Fonts are built once per document (`CacheFuentes`, pdf_anchos.h), and what fonts
// share (a map, an encoding) once for all of them (`CompartidoFuentes`).
//
// Pure functions. Nothing here fails: malformed maps, lines and names are skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "documentos/pdf_objetos.h"
#include "documentos/texto_plano.h"

namespace extraccion {

// Code to text of a `ToUnicode` map, with the length of its codes in bytes (1 to 4).
// Copies share one reading of the map, which nothing changes once it is read.
class MapaUnicode {
 public:
  // Appends the text of `codigo` to `salida`; false when the map has no entry for it.
  bool anadir(std::uint32_t codigo, std::string& salida) const;
  // The entry's text, or nothing.
  std::optional<std::string> texto(std::uint32_t codigo) const;
  bool vacio() const { return !d_ || d_->tramos.empty(); }
  std::size_t longitud_codigo() const { return d_ ? d_->longitud : 1; }
  // The lowest code whose text is exactly one space, or nothing.
  std::optional<std::uint32_t> codigo_de_espacio() const { return d_ ? d_->espacio : std::nullopt; }

 private:
  friend MapaUnicode leer_cmap(std::string_view flujo);

  // One entry written in the map: a fixed text, or a range mapping each code c from
  // `bajo` on to `prefijo` followed by the code point `base` + (c - `bajo`).
  struct Registro {
    std::string prefijo;
    char32_t base = 0;
    std::uint32_t bajo = 0;
    bool rango = false;
  };
  // The codes from a key to `alto` are given by one record; tramos never overlap.
  struct Tramo {
    std::uint32_t alto;
    std::uint32_t registro;
  };
  struct Datos {
    std::size_t longitud = 1;
    std::vector<Registro> registros;
    std::map<std::uint32_t, Tramo> tramos;
    std::optional<std::uint32_t> espacio;
    // Gives the codes `bajo` to `alto` to `registro`, over whatever held them before.
    void pintar(std::uint32_t bajo, std::uint32_t alto, std::uint32_t registro);
    std::uint32_t registrar(Registro r);
    std::optional<std::uint32_t> buscar_espacio() const;
  };
  std::shared_ptr<const Datos> d_;
};

// The character of each byte value of a simple font. A glyph name that stands for
// several characters ("T_h", "uni00540068") has `kVarios` here and its text in
// `varios`. Ligature characters are written out as their letters when decoded.
struct Tabla {
  static constexpr char32_t kVarios = 0xFFFFFFFF;
  std::array<char32_t, 256> puntos{};
  std::map<unsigned char, std::string> varios;
  // Appends the text of byte `b`.
  void anadir(std::string& salida, unsigned char b) const;
};

struct NoLegible {};

using FuentePdf = std::variant<MapaUnicode, Tabla, NoLegible>;

// Reads the decoded bytes of a `ToUnicode` stream.
MapaUnicode leer_cmap(std::string_view flujo);

// The 256 entries of a simple font from its base encoding name (WinAnsiEncoding,
// MacRomanEncoding, anything else ISO 8859-1) and its `Differences` array text, if
// any: codes and glyph names as PDF writes them, with or without blanks between them
// ("[28/fi/fl]").
Tabla tabla_de_codificacion(std::optional<std::string_view> base,
                            std::optional<std::string_view> diferencias);

// What the fonts of one document share, so that each is read once: the `ToUnicode`
// maps by the object that holds them, and the tables of simple fonts by their encoding
// (its base and the text of its `Differences`). With a `Presupuesto`, every map
// decoded is charged to it (a step per 16 bytes); once it runs out no further map is
// read.
// Belongs to one reader call on one thread.
class CompartidoFuentes {
 public:
  explicit CompartidoFuentes(Presupuesto* presupuesto = nullptr) : presupuesto_(presupuesto) {}

  // The map held by object `numero`, empty when there is none usable.
  MapaUnicode mapa(std::uint64_t numero, const TablaObjetos& objetos);
  // The table of base `base` (WinAnsi, MacRoman or none) and `Differences` text.
  Tabla tabla(std::optional<std::string_view> base, std::string_view diferencias);

 private:
  Presupuesto* presupuesto_;
  std::map<std::uint64_t, MapaUnicode> mapas_;
  std::map<std::tuple<std::string_view, const char*, std::size_t>, Tabla> tablas_;
};

// The decoder for a font dictionary; `compartido`, when given, is the document's.
FuentePdf construir_fuente(std::string_view diccionario, const TablaObjetos& objetos,
                           CompartidoFuentes* compartido = nullptr);

// Appends the text of a shown string; a `NoLegible` font appends nothing and counts one
// unreadable part. Without a font each byte is the code point of its value. Appending
// stops once the text is longer than `tope` bytes.
void decodificar_con_fuente(std::string& texto, const FuentePdf* fuente,
                            std::string_view bytes, std::uint64_t& ilegibles,
                            std::size_t tope = std::numeric_limits<std::size_t>::max());

}  // namespace extraccion
