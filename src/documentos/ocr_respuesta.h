// ocr (the answer): what the OCR sidecar's output means. The answer is the last line
// of its standard output that starts with "{"; a "RED_PROHIBIDA" anywhere in its
// standard error wins over any answer; the exit code only fills a failure's text.
//
// Pure functions of their arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/ocr.h"

namespace ocr {

inline constexpr std::uint64_t kMinimoVisibles = 50;
inline constexpr std::size_t kMaximoDetalle = 300;  // Unicode scalar values

struct PaginaOcr {
  std::uint64_t pagina = 0;
  std::string texto;  // cleaned
  double confianza = 0.0;
  bool operator==(const PaginaOcr&) const = default;
};

struct ResultadoOcr {
  std::vector<PaginaOcr> paginas;  // in the answer's order
  std::string texto;               // the page texts joined with "\n", cleaned
  std::string idioma;              // "spa" or "eng", as the sidecar declared it
};

using Ocr = std::expected<ResultadoOcr, ErrorOcr>;

// The answer from the child's exit code (none: a signal ended it) and both outputs.
Ocr leer_resultado_ocr(std::optional<int> codigo, std::string_view salida, std::string_view errores);

// The first line of the text that is not blank, trimmed, cut to 300 scalar values;
// "(sin detalle)" when there is none.
std::string detalle_stderr(std::string_view errores);

}  // namespace ocr
