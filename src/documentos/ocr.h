// ocr: the vocabulary of the OCR step that reads scanned pages: its error kinds and
// their user texts, the language codes, the three failure mappers of the language
// installer, and the page list of the OCR request with its Base64 encoder.
//
// Owns nothing and keeps no state. Every function is safe from any thread; only
// `borrar_parcial` and `error_guardar` touch the file system (they remove the one
// file they are given).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "documentos/extraccion.h"
#include "plataforma/bytes.h"

namespace ocr {

// The kinds of `ErrorOcr`, in tag order (0 to 13).
struct SinPaginas {
  bool operator==(const SinPaginas&) const = default;
};
struct PaginasGrandes {
  std::uint64_t total = 0;   // bytes of all page images
  std::uint64_t maximo = 0;  // the OCR byte limit
  bool operator==(const PaginasGrandes&) const = default;
};
struct DescargaIdioma {
  std::string detalle;
  std::string idioma;  // the three-letter language code
  bool operator==(const DescargaIdioma&) const = default;
};
struct IdiomaIncorrecto {
  std::string esperado;
  std::string llegado;
  // "tamaño del archivo descargado", "huella del archivo descargado" or
  // "huella del modelo descomprimido"
  std::string que;
  bool operator==(const IdiomaIncorrecto&) const = default;
};
struct IdiomaGrande {
  std::uint64_t maximo = 0;  // bytes
  bool operator==(const IdiomaGrande&) const = default;
};
struct GuardarIdioma {
  std::string detalle;
  bool operator==(const GuardarIdioma&) const = default;
};
struct FaltaNode {
  bool operator==(const FaltaNode&) const = default;
};
struct NoArranca {
  std::string detalle;
  bool operator==(const NoArranca&) const = default;
};
struct FaltaSidecar {
  bool operator==(const FaltaSidecar&) const = default;
};
struct TiempoAgotado {
  std::uint64_t milisegundos = 0;
  bool operator==(const TiempoAgotado&) const = default;
};
struct RedProhibida {
  std::string detalle;
  bool operator==(const RedProhibida&) const = default;
};
struct Inesperado {
  std::string detalle;
  bool operator==(const Inesperado&) const = default;
};
struct Fallo {
  std::string codigo;
  std::string motivo;
  bool operator==(const Fallo&) const = default;
};
struct Ilegible {
  std::uint64_t caracteres = 0;
  std::uint64_t minimo = 0;
  double confianza = 0.0;  // mean confidence, in percent
  bool operator==(const Ilegible&) const = default;
};

using ErrorOcr = std::variant<SinPaginas, PaginasGrandes, DescargaIdioma, IdiomaIncorrecto, IdiomaGrande, GuardarIdioma,
                              FaltaNode, NoArranca, FaltaSidecar, TiempoAgotado, RedProhibida, Inesperado, Fallo,
                              Ilegible>;

// The user text of an error; the confidence of `Ilegible` is written as the nearest
// whole number.
std::string mensaje_error_ocr(const ErrorOcr& error);

// The OCR languages; their values are the language index of the OCR request.
enum class Idioma : std::uint8_t { espanol = 0, ingles = 1 };

// Exactly "spa" or "eng"; any other text (other case, other length) gives none.
std::optional<Idioma> idioma_desde_codigo(std::string_view codigo);

// A failed download of the language `idioma`, with the failure's text as detail.
ErrorOcr error_descarga(std::string_view idioma, std::string_view fallo);

// Removes the partial download at `ruta` (whether that worked is ignored) and returns
// `fallo` unchanged.
ErrorOcr borrar_parcial(const std::filesystem::path& ruta, ErrorOcr fallo);

// Removes the file at `ruta` (whether that worked is ignored) and returns
// `GuardarIdioma` with the failure's text as detail.
ErrorOcr error_guardar(const std::filesystem::path& ruta, std::string_view fallo);

// Base64 with the standard alphabet and "=" fill (RFC 4648 section 4), no line
// breaks; empty input gives the empty text.
std::string a_base64(plataforma::VistaBytes bytes);

// The request's page list: one {"b64", "pagina"} object per image, in order.
nlohmann::ordered_json paginas_a_json(const std::vector<extraccion::ImagenPagina>& imagenes);

}  // namespace ocr
