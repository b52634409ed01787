// PDF font decoders: how the bytes of a shown string become Unicode text.
//
// A font with a usable `ToUnicode` map decodes through the map; a composite (Type0)
// font without one cannot be read; every other font is a simple font decoded through
// 256 code points built from its `Encoding` (WinAnsi, MacRoman, or ISO 8859-1, with
// `Differences` by glyph name). Font programs, widths and predefined CMaps are not
// read.
//
// A `ToUnicode` range is kept as one record and resolved when a code is looked up, so
// a map of a thousand lines of 65,536 codes each costs a few kilobytes, not gigabytes;
// later entries win over earlier ones exactly as if every code had been written out.
// Fonts are built once per document (`CacheFuentes`).
//
// Pure functions; a `CacheFuentes` belongs to one reader call on one thread. Nothing
// here fails: malformed maps, lines and names are skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "documentos/pdf_objetos.h"
#include "documentos/texto_plano.h"

namespace extraccion {

// Code to text of a `ToUnicode` map, with the length of its codes in bytes (1 to 4).
class MapaUnicode {
 public:
  // Appends the text of `codigo` to `salida`; false when the map has no entry for it.
  bool anadir(std::uint32_t codigo, std::string& salida) const;
  // The entry's text, or nothing.
  std::optional<std::string> texto(std::uint32_t codigo) const;
  bool vacio() const { return tramos_.empty(); }
  std::size_t longitud_codigo() const { return longitud_; }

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
  // Gives the codes `bajo` to `alto` to `registro`, over whatever held them before.
  void pintar(std::uint32_t bajo, std::uint32_t alto, std::uint32_t registro);
  std::uint32_t registrar(Registro r);

  std::size_t longitud_ = 1;
  std::vector<Registro> registros_;
  std::map<std::uint32_t, Tramo> tramos_;
};

struct Tabla {
  std::array<char32_t, 256> puntos{};
};

struct NoLegible {};

using FuentePdf = std::variant<MapaUnicode, Tabla, NoLegible>;

// Reads the decoded bytes of a `ToUnicode` stream.
MapaUnicode leer_cmap(std::string_view flujo);

// The code point a glyph name stands for (uniXXXX, uXXXX to uXXXXXX, or the table of
// common names), or nothing.
std::optional<char32_t> resolver_glifo(std::string_view nombre);

// The 256 code points of a simple font from its base encoding name (WinAnsiEncoding,
// MacRomanEncoding, anything else ISO 8859-1) and its `Differences` text, if any.
Tabla tabla_de_codificacion(std::optional<std::string_view> base,
                            std::optional<std::string_view> diferencias);

// The decoder for a font dictionary.
FuentePdf construir_fuente(std::string_view diccionario, const TablaObjetos& objetos);

// Appends the text of a shown string; a `NoLegible` font appends nothing and counts one
// unreadable part. Without a font each byte is the code point of its value.
void decodificar_con_fuente(std::string& texto, const FuentePdf* fuente,
                            std::string_view bytes, std::uint64_t& ilegibles);

// The fonts of one document, built on first use and kept by the identity of their
// dictionary text (a view into the document), so a font shared by every page is built
// once.
class CacheFuentes {
 public:
  explicit CacheFuentes(const TablaObjetos& objetos) : objetos_(objetos) {}
  std::shared_ptr<const FuentePdf> fuente(std::string_view diccionario);

 private:
  const TablaObjetos& objetos_;
  std::map<std::pair<const char*, std::size_t>, std::shared_ptr<const FuentePdf>> fuentes_;
};

}  // namespace extraccion
