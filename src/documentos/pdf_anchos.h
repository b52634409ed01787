// PDF glyph widths, and the fonts of a document as the page text uses them: the
// decoder of each font (pdf_fuentes.h) with the widths of its glyphs.
//
// The widths tell where a shown string ends, so the page text can tell a word space
// from a kerning or a string that was merely cut in two. Known widths: a simple font's
// `FirstChar` and `Widths` (codes outside them take the descriptor's `MissingWidth`,
// else 0), in glyph units of 1/1000 or, for a Type3 font, of its `FontMatrix`; a
// composite font with the `Identity-H` encoding, whose codes are its two-byte CIDs,
// through its descendant's `W` and `DW` (1000 by default). Any other font (a standard
// font without `Widths`, a composite font with another CMap, vertical writing) has
// unknown widths, and the page text then judges spacing without them.
//
// The space of a font is the glyph its decoder reads as one space (code 32 in a plain
// table); its width is what a gap is compared with.
//
// Memory: a composite font's widths are runs of equal width, shared by every font that
// names the same `W` array; a simple font keeps at most 256 widths. A `CacheFuentes`
// belongs to one reader call on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documentos/pdf_fuentes.h"
#include "documentos/pdf_objetos.h"

namespace extraccion {

// Widths of a composite font's CIDs: runs sorted by their first CID.
struct TramoAncho {
  std::uint32_t primero;
  std::uint32_t ultimo;
  float ancho;  // glyph units
};
using AnchosCid = std::vector<TramoAncho>;
// Parsed `W` arrays by the identity of their text (a view into the document).
using AnchosCompartidos = std::map<std::pair<const char*, std::size_t>, std::shared_ptr<const AnchosCid>>;

class AnchosFuente {
 public:
  // Bytes of one code for the widths (1 simple, 2 composite); 0: widths unknown.
  std::size_t bytes_por_codigo() const { return bytes_; }
  bool conocidos() const { return bytes_ > 0; }
  // The advance of `codigo` in text space units per unit of font size.
  double ancho(std::uint32_t codigo) const;
  // The advance of the font's space glyph, as `ancho`, when it has one wider than 0.
  std::optional<double> espacio() const { return espacio_; }

 private:
  friend AnchosFuente construir_anchos(std::string_view, const TablaObjetos&, const FuentePdf&,
                                       AnchosCompartidos*);
  std::size_t bytes_ = 0;
  double escala_ = 0.001;
  double faltante_ = 0;  // glyph units of a code no width names (MissingWidth or DW)
  std::uint32_t primero_ = 0;
  std::vector<float> simples_;
  std::shared_ptr<const AnchosCid> cid_;
  std::optional<double> espacio_;
};

// The widths of the font dictionary `diccionario`, whose decoder is `decodificador`.
// `compartidos`, when given, keeps the parsed `W` arrays by the identity of their text.
AnchosFuente construir_anchos(std::string_view diccionario, const TablaObjetos& objetos,
                              const FuentePdf& decodificador, AnchosCompartidos* compartidos = nullptr);

// One font of a page: how its bytes read and how wide its glyphs are.
struct FuenteLeida {
  FuentePdf texto;
  AnchosFuente anchos;
};

// The entries of a page's font dictionary: resource name (without the slash, invalid
// UTF-8 replaced) to the text of its font dictionary. A repeated name keeps the last.
using EntradasFuentes = std::map<std::string, std::string_view, std::less<>>;

// Reads the entries of a font dictionary's text.
EntradasFuentes leer_entradas_de_fuentes(std::string_view diccionario, const TablaObjetos& objetos);

// The fonts of one document, built on first use and kept by the identity of their
// dictionary text (a view into the document), so a font shared by every page is built
// once; and the entries of each font dictionary, read once however many pages name
// it. What fonts share (maps, encodings) is read once too, and each map decoded is
// charged to `presupuesto`, when given.
class CacheFuentes {
 public:
  explicit CacheFuentes(const TablaObjetos& objetos, Presupuesto* presupuesto = nullptr)
      : objetos_(objetos), compartido_(presupuesto) {}
  std::shared_ptr<const FuenteLeida> fuente(std::string_view diccionario);
  std::shared_ptr<const EntradasFuentes> entradas(std::string_view diccionario);

 private:
  using Identidad = std::pair<const char*, std::size_t>;
  const TablaObjetos& objetos_;
  CompartidoFuentes compartido_;
  std::map<Identidad, std::shared_ptr<const FuenteLeida>> fuentes_;
  std::map<Identidad, std::shared_ptr<const EntradasFuentes>> entradas_;
  AnchosCompartidos anchos_cid_;
};

}  // namespace extraccion
