// PDF page images for OCR: the image XObjects named in each page's resources, as
// files an OCR engine reads: JPEG (DCTDecode) streams byte for byte, 8-bit DeviceGray
// and DeviceRGB pixels (stored or Flate) as a 24-bit BMP built here.
//
// Every image is charged to the document's decoding budget before anything is
// allocated for it (a BMP by its final size, from `Width` and `Height` alone, after the
// 40,000,000-pixel limit), so hostile sizes allocate nothing; a document hands at most
// `kMaximoImagenes` images on.
//
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/pdf_objetos.h"

namespace extraccion {

// Most pixels one image may have.
inline constexpr std::uint64_t kMaximoPixeles = 40'000'000;

struct ImagenHallada {
  std::vector<std::uint8_t> datos;
  std::string formato;  // "jpeg" or "bmp"
  std::uint64_t pagina = 0;  // 1-based
};

// A bottom-up 24-bit BMP of `ancho` x `alto` pixels of 1 (gray) or 3 (RGB) components,
// or nothing (other component counts, a zero side, too many pixels, too few bytes).
std::optional<std::vector<std::uint8_t>> bmp_de_pixeles(std::uint64_t ancho, std::uint64_t alto,
                                                        int componentes, std::string_view pixeles);

// The page images of the document's pages, in page order. An `XObject` dictionary that
// several pages share is read once, and each object once whatever the pages that draw
// it (a BMP is built once and copied); every use is still charged, and every image a
// page names is a step.
struct ImagenesPaginas {
  std::vector<ImagenHallada> imagenes;
  std::uint64_t ilegibles = 0;  // images of no use
  bool agotado = false;         // a bound of the document ran out: the extraction ends
};
ImagenesPaginas imagenes_de_paginas(const TablaObjetos& objetos,
                                    const std::vector<PaginaPdf>& paginas,
                                    Presupuesto& presupuesto);

}  // namespace extraccion
