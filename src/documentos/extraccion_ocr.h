// extraccion (with the OCR fallback): the one call through which the indexer turns a
// stored document into text. Plain text, DOCX and PDF go to the extraction entry; a PDF
// it marks as a scan (too little text, page images present) has its language file
// installed and its page images read by the OCR sidecar, whose text takes the place of
// the empty text layer.
//
// Keeps no state; safe from any thread. Blocks its caller: a scan may cost a download
// of the language (up to 600 s, once) and an OCR run (up to 300 s). Nothing of OCR is
// touched for a document that is not a scan: no language file is looked at, no folder
// is made, no child is started.
//
// Failures keep their origin, unretried: an `ErrorExtraccion` as the extractor made it,
// or an `ErrorOcr` of the language installation or of the run.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documentos/extraccion.h"
#include "documentos/ocr.h"
#include "documentos/ocr_sidecar.h"
#include "plataforma/bytes.h"

namespace extraccion {

// `Extraccion` (index 0) or `Ocr` (index 1).
using ErrorDocumento = std::variant<ErrorExtraccion, ocr::ErrorOcr>;

// The user text: `mensaje_error` or `ocr::mensaje_error_ocr`, by kind.
std::string mensaje_error_documento(const ErrorDocumento& error);

// The two OCR steps a scan goes through; the real ones unless a test gives others.
struct PasosOcr {
  std::function<std::expected<std::filesystem::path, ocr::ErrorOcr>(const std::filesystem::path&, std::uint8_t)>
      instalar_idioma;
  std::function<ocr::Ocr(const std::filesystem::path&, std::uint8_t, const std::vector<ImagenPagina>&)> ejecutar_ocr;
};
PasosOcr pasos_ocr_del_programa();

// The document's text. `idioma` 0 is "spa", any other "eng" (the indexer passes 0 and
// its data folder joined with "modelos/tessdata"). For a scan the record keeps every
// field the extractor gave it but `texto` (the recognised text) and `imagenes` (emptied:
// the images are not kept past the call).
std::expected<TextoExtraido, ErrorDocumento> extraer_con_ocr(const std::filesystem::path& tessdata, std::uint8_t idioma,
                                                             plataforma::VistaBytes bytes,
                                                             std::string_view tipo_declarado, std::string_view nombre,
                                                             const PasosOcr& pasos);
std::expected<TextoExtraido, ErrorDocumento> extraer_con_ocr(const std::filesystem::path& tessdata, std::uint8_t idioma,
                                                             plataforma::VistaBytes bytes,
                                                             std::string_view tipo_declarado, std::string_view nombre);

}  // namespace extraccion
