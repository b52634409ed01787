// extraccion: the vocabulary the document readers report with. Every reader (plain
// text, DOCX, PDF) and the extraction entry return a `TextoExtraido` or an
// `ErrorExtraccion`; the indexer stores `mensaje_error` of an error on the document,
// so those texts are what the business reads in the documents screen.
//
// Owns nothing and keeps no state: every function here is pure and safe from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "plataforma/bytes.h"

namespace extraccion {

// Largest file the entry accepts (25 MiB; a file of exactly this size passes).
inline constexpr std::uint64_t kMaximoBytes = 26'214'400;
// Fewest visible characters a document must hold to be indexed.
inline constexpr std::uint64_t kMinimoVisibles = 50;

// The kind of a document. Its name ("pdf", "docx", "txt") is spliced into `NoEs`.
enum class TipoDocumento : std::uint8_t { pdf, docx, txt };
std::string_view nombre_tipo(TipoDocumento tipo);

// How a text was obtained.
struct OrigenTexto {
  enum class Clase : std::uint8_t {
    Texto,        // plain text; `codificacion` names the decoding used
    Docx,
    Pdf,          // a PDF whose text layer gave enough text
    NecesitaOcr,  // a PDF with too little text but page images to read
  };
  Clase clase = Clase::Texto;
  // "utf-8-bom", "utf-16le", "utf-16be", "utf-8" or "latin-1"; empty unless `Texto`.
  std::string codificacion;

  bool operator==(const OrigenTexto&) const = default;
};

// One page image of a scanned PDF, for OCR.
struct ImagenPagina {
  plataforma::Bytes datos;  // the image file
  std::string formato;      // "jpeg" or "bmp"
  std::uint64_t pagina = 0;  // 1-based, in page order

  bool operator==(const ImagenPagina&) const = default;
};

// What a successful extraction returns.
struct TextoExtraido {
  OrigenTexto origen;
  std::string texto;                  // cleaned; empty for `NecesitaOcr`
  std::vector<ImagenPagina> imagenes;  // only for `NecesitaOcr`, in page order
  std::uint64_t paginas = 1;
  std::uint64_t partes_ilegibles = 0;  // parts in an internal format no reader opens
  TipoDocumento tipo = TipoDocumento::txt;

  bool operator==(const TextoExtraido&) const = default;
};

// The kinds of `ErrorExtraccion`, in tag order (0 to 7).
struct Vacio {  // the file has 0 bytes
  bool operator==(const Vacio&) const = default;
};
struct Grande {  // the file is above the size limit
  std::uint64_t tamano = 0;
  std::uint64_t maximo = kMaximoBytes;
  bool operator==(const Grande&) const = default;
};
struct FormatoDesconocido {  // no kind could be decided; both texts as given
  std::string tipo_declarado;
  std::string nombre;
  bool operator==(const FormatoDesconocido&) const = default;
};
struct NoEs {  // the content lacks the signature of the kind it claims
  std::string detalle;
  TipoDocumento tipo = TipoDocumento::docx;
  bool operator==(const NoEs&) const = default;
};
struct Protegido {  // an encrypted PDF
  bool operator==(const Protegido&) const = default;
};
struct Danado {
  std::string detalle;
  bool operator==(const Danado&) const = default;
};
struct PocoTexto {
  std::uint64_t caracteres = 0;  // visible characters found
  std::uint64_t minimo = kMinimoVisibles;
  std::uint64_t partes = 0;  // unreadable parts, as `partes_ilegibles`
  bool operator==(const PocoTexto&) const = default;
};
struct Bomba {  // decompression went past the budget
  std::uint64_t limite = 0;  // bytes
  bool operator==(const Bomba&) const = default;
};

using ErrorExtraccion = std::variant<Vacio, Grande, FormatoDesconocido, NoEs, Protegido, Danado, PocoTexto, Bomba>;

// What every reader and the entry return.
using Extraccion = std::expected<TextoExtraido, ErrorExtraccion>;

// `return extraccion::rechazo(Danado{"..."});` from a function returning `Extraccion`.
inline std::unexpected<ErrorExtraccion> rechazo(ErrorExtraccion error) {
  return std::unexpected<ErrorExtraccion>(std::move(error));
}

// The user text of an error (Spanish, voseo, as the documents screen shows it).
std::string mensaje_error(const ErrorExtraccion& error);

// The number of characters (Unicode scalar values) that are not Unicode white space.
// Bytes that are not valid UTF-8 count as one character per maximal invalid subpart.
std::size_t contar_visibles(std::string_view texto);

}  // namespace extraccion
