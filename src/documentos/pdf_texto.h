// PDF page text: the content streams of each page, the page's fonts and a small
// interpreter that keeps only the text-showing and text-positioning operators,
// writing line breaks and spaces from the pen position.
//
// The pen follows the text and line matrices, the transformation matrix ("cm", kept
// by "q" and "Q" with the text state) and the text state (font and size, character
// and word spacing, horizontal scaling, leading). Where the font's glyph widths are
// known (pdf_anchos.h) a show moves the pen past its glyphs, and the next show is
// measured from there: a move across the baseline of more than half the font size is
// a new line; along it, a gap at least half as wide as the font's space (0.15 of the
// size without one) is a word space, and a kerning or a line drawn in pieces joins.
// Inside a "TJ" array the numbers are that gap. Without widths the pen does not
// advance: any sideways move is a space and a move of more than 1.5 across is a new
// line; and without a font size a "TJ" number of -120 or less is a space.
//
// Text comes out in content-stream order; form XObjects, annotations, rise and
// marked content are not followed (their operators only clear the operand stack).
//
// Pure functions, safe from any thread. The only failure is a bound of the document
// (`Presupuesto`: decoded bytes, text, steps, processor time), reported as
// `LecturaPaginas::agotado`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documentos/pdf_anchos.h"
#include "documentos/pdf_fuentes.h"
#include "documentos/pdf_lexico.h"
#include "documentos/pdf_objetos.h"

namespace extraccion {

// The position of the last show, forgotten by a line break.
using ShowPrevio = std::optional<std::pair<double, double>>;

// The fonts of one page by resource name (without the slash): the entries of the
// page's font dictionary, each font built on first use through the document's cache
// (which outlives this), or fonts given whole.
class FuentesPagina {
 public:
  using Fijas = std::map<std::string, std::shared_ptr<const FuenteLeida>, std::less<>>;
  FuentesPagina() = default;
  FuentesPagina(std::initializer_list<Fijas::value_type> fuentes) : fijas_(fuentes) {}
  FuentesPagina(std::shared_ptr<const EntradasFuentes> entradas, CacheFuentes& cache)
      : entradas_(std::move(entradas)), cache_(&cache) {}

  // The font named `nombre`, or null.
  const FuenteLeida* buscar(std::string_view nombre) const;
  std::size_t size() const { return entradas_ ? entradas_->size() : fijas_.size(); }
  bool contains(std::string_view nombre) const {
    return entradas_ ? entradas_->contains(nombre) : fijas_.contains(nombre);
  }
  // The font dictionary's entries as the document's cache read them, or null.
  const EntradasFuentes* entradas() const { return entradas_.get(); }

 private:
  Fijas fijas_;
  std::shared_ptr<const EntradasFuentes> entradas_;
  CacheFuentes* cache_ = nullptr;
};

// The bytes of a string token: a hex string "<...>" or a literal "(...)" with its
// escapes.
std::string bytes_de_cadena(std::string_view token);

// The pen rule, run before every show: a line break when the pen moved more than 1.5
// vertically, else a space when it moved horizontally; then records (x, y).
void mover_pluma(std::string& texto, double x, double y, ShowPrevio& previo);

// The font an operand ("/F1") names among the page fonts, or nothing.
const FuenteLeida* fuente_por_nombre(const FuentesPagina& fuentes, std::string_view operando);

// The fonts of a page's resources, built through the document's cache.
FuentesPagina fuentes_de_pagina(const PaginaPdf& pagina, const TablaObjetos& objetos,
                                CacheFuentes& cache);

// The text of one page's content; strings shown in an unreadable font add to
// `ilegibles`. With `presupuesto`, the text it yields is charged to it, and reading
// stops where one of its bounds runs out.
std::string interpretar_contenido(std::string_view contenido, const FuentesPagina& fuentes,
                                  std::uint64_t& ilegibles, Presupuesto* presupuesto = nullptr);

// The text of every page, joined with LF (before cleaning), and the unreadable parts
// (content streams that yield nothing, strings in unreadable fonts). A content stream
// that several pages name is decoded once (and charged for every page), and each
// content stream a page names is a step.
struct LecturaPaginas {
  std::string texto;
  std::uint64_t ilegibles = 0;
  bool agotado = false;  // a bound of `presupuesto` ran out: the extraction ends
};
LecturaPaginas leer_paginas(const TablaObjetos& objetos, const std::vector<PaginaPdf>& paginas,
                            Presupuesto& presupuesto);

}  // namespace extraccion
