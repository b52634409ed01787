// PDF objects: the object scan, stream decoding, object streams, the decoding budget
// and the page tree.
//
// The reader never follows the byte offsets of cross-reference tables or the trailer:
// it finds every object by scanning for the keyword "obj", so classic xref tables,
// XRef streams and incremental updates all come down to one rule, the last definition
// of an object number in the file wins. Objects are views into the document's bytes
// or into decoded object streams kept in `DocumentoPdf::decodificados`; they live as
// long as the bytes and that document record.
//
// Pure functions of their input, safe from any thread. Nothing here fails except the
// budget: a charge larger than what is left makes the caller end the extraction.
// Inflating (zlib) is capped at 64 MiB per stream; the budget caps what a document may
// decode in total at 128 MiB, so a small hostile file cannot make the reader allocate
// without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace extraccion {

// One indirect object: the text of its first token after "obj" (a dictionary whole,
// delimiters included) and, for a stream, its raw (still encoded) data.
struct ObjetoPdf {
  std::string_view valor;
  std::optional<std::string_view> flujo;
};

// Object number to object, in ascending number. Generation numbers are not kept.
using TablaObjetos = std::map<std::uint64_t, ObjetoPdf>;

// One page of the page tree: its dictionary and the resources that apply to it (its
// own or inherited).
struct PaginaPdf {
  std::string_view diccionario;
  std::optional<std::string_view> recursos;
};

// Bytes a document may decode in total: object streams, page content, page images.
inline constexpr std::uint64_t kPresupuestoBytes = 134'217'728;
// Output kept from inflating one stream; more is cut off without an error.
inline constexpr std::size_t kMaximoInflado = 67'108'864;
// Depth below which the page walk stops.
inline constexpr int kProfundidadPaginas = 64;

class Presupuesto {
 public:
  // Takes `bytes` from what is left; false (and nothing taken) when they do not fit.
  bool cargar(std::uint64_t bytes) {
    if (bytes > restante_) return false;
    restante_ -= bytes;
    return true;
  }
  std::uint64_t restante() const { return restante_; }

 private:
  std::uint64_t restante_ = kPresupuestoBytes;
};

// The objects of a document and the decoded object streams their views point into.
struct DocumentoPdf {
  TablaObjetos objetos;
  std::vector<std::unique_ptr<const std::string>> decodificados;
};

// True when the file has an "/Encrypt" entry whose value is a dictionary or an
// indirect reference.
bool esta_cifrado(std::string_view bytes);

// The object scan over the whole file.
TablaObjetos indexar_objetos(std::string_view bytes);

// The decoded bytes of an object's stream (Flate, or stored as it is), or nothing.
std::optional<std::string> decodificar_flujo(const ObjetoPdf& objeto);

// Inflates a zlib stream, keeping at most `maximo` bytes; the output made before a
// decoding error is kept, and no output at all is nothing.
std::optional<std::string> inflar(std::string_view datos, std::size_t maximo = kMaximoInflado);

// Decodes every object stream of the table and adds the objects they hold that the
// scan did not find. False when the budget ran out.
bool expandir_flujos_de_objetos(DocumentoPdf& documento, Presupuesto& presupuesto);

// The walk of the page tree from node `numero`, appending pages in order.
void recorrer_paginas(const TablaObjetos& objetos, std::uint64_t numero,
                      std::optional<std::string_view> heredados, int profundidad,
                      std::set<std::uint64_t>& visitados, std::vector<PaginaPdf>& paginas);

// The pages of the document: the walk from the first catalog's `Pages`, or else every
// object whose `Type` is `Page`, in object-number order.
std::vector<PaginaPdf> buscar_paginas(const TablaObjetos& objetos);

}  // namespace extraccion
