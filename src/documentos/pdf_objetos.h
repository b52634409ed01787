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
// bounds of a document (`Presupuesto`): a charge larger than what is left makes the
// caller end the extraction. Inflating (zlib) is capped at 64 MiB per stream; the
// budget caps what a document may decode in total at 128 MiB, so a small hostile file
// cannot make the reader allocate without bound; the steps and the processor time cap
// the work it may ask for, so it cannot hold its caller without bound either.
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

// Work one document may ask of the reader besides the bytes it decodes, in steps: 16
// for each page of the page tree, and one for each kid a page-tree node names, each
// content stream and each image a page names, each object an object stream holds and
// each 16 bytes of a font's map decoded. What a document shares (a font dictionary, a font, its
// map, a content stream, an image, an object) is read once, and these steps count what
// it asks over and over; the tokens of page content are not steps, since the budget of
// decoded bytes already bounds them. A step is some tens of nanoseconds of work: the
// bound is a few seconds of it. A real document of 25 MiB asks some hundreds of
// thousands; the bound is reached only by a file that names one shared thing so many
// times over that reading it all would take minutes or hours. It holds on a slow
// machine as on a fast one.
inline constexpr std::uint64_t kPasosMaximos = 16'777'216;
inline constexpr std::uint64_t kPasosPorPagina = 16;
inline constexpr std::uint64_t kBytesDeMapaPorPaso = 16;
// The outer bound, for work no step counts: processor time of the reading thread.
inline constexpr std::uint64_t kSegundosMaximos = 120;
// Page images one document may hand to OCR (which takes at most 32 MiB of them).
inline constexpr std::uint64_t kMaximoImagenes = 65'536;
// Bytes of text one document may yield before cleaning: shown strings through font
// maps whose entries are long grow past what the content holds.
inline constexpr std::uint64_t kMaximoTexto = kPresupuestoBytes;

// Which of a document's bounds ran out first.
enum class Limite : std::uint8_t {
  Ninguno,
  Bytes,     // decoded bytes (kPresupuestoBytes)
  Texto,     // text (kMaximoTexto)
  Pasos,     // steps (kPasosMaximos)
  Tiempo,    // processor time (kSegundosMaximos)
  Imagenes,  // page images (kMaximoImagenes)
};

// The bounds of one document's reading, taken on the thread that reads it (the clock
// of processor time starts when it is made). Once one runs out every later charge
// fails too, and `excedido` tells which one it was.
class Presupuesto {
 public:
  struct Limites {
    std::uint64_t bytes = kPresupuestoBytes;
    std::uint64_t pasos = kPasosMaximos;
    std::uint64_t nanosegundos = kSegundosMaximos * 1'000'000'000;
    std::uint64_t imagenes = kMaximoImagenes;
    std::uint64_t texto = kMaximoTexto;
  };
  Presupuesto() : Presupuesto(Limites{}) {}
  explicit Presupuesto(const Limites& limites);

  // Takes `bytes` from what is left; false (and nothing taken) when they do not fit.
  bool cargar(std::uint64_t bytes) { return tomar(restante_, bytes, Limite::Bytes); }
  // Takes `n` steps; every 65,536 steps the processor time is looked at too.
  bool pasos(std::uint64_t n);
  // A unit of work that is no step (a token of page content): counted only for the
  // clock. False once a bound ran out.
  bool seguir();
  // One page image more.
  bool imagen() { return tomar(imagenes_, 1, Limite::Imagenes); }
  // `bytes` of text more.
  bool texto(std::uint64_t bytes) { return tomar(texto_, bytes, Limite::Texto); }

  std::uint64_t restante() const { return restante_; }
  std::uint64_t texto_restante() const { return texto_; }
  std::uint64_t pasos_dados() const { return dados_; }
  Limite excedido() const { return excedido_; }
  bool agotado() const { return excedido_ != Limite::Ninguno; }

 private:
  bool tomar(std::uint64_t& queda, std::uint64_t n, Limite limite) {
    if (agotado()) return false;
    if (n > queda) {
      excedido_ = limite;
      return false;
    }
    queda -= n;
    return true;
  }
  std::uint64_t restante_;
  std::uint64_t pasos_;
  std::uint64_t imagenes_;
  std::uint64_t texto_;
  std::uint64_t dados_ = 0;
  std::uint64_t unidades_ = 0;  // steps and other units since the clock was last looked at
  std::uint64_t hasta_ns_;  // processor time of the thread at which reading stops
  Limite excedido_ = Limite::Ninguno;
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

// The decoded bytes of an object's stream (Flate, or stored as it is), or nothing; at
// most `maximo` bytes of them.
std::optional<std::string> decodificar_flujo(const ObjetoPdf& objeto, std::size_t maximo = kMaximoInflado);

// Inflates a zlib stream, keeping at most `maximo` bytes; the output made before a
// decoding error is kept, and no output at all is nothing.
std::optional<std::string> inflar(std::string_view datos, std::size_t maximo = kMaximoInflado);

// Decodes every object stream of the table and adds the objects they hold that the
// scan did not find (each a step). False when a bound of `presupuesto` ran out.
bool expandir_flujos_de_objetos(DocumentoPdf& documento, Presupuesto& presupuesto);

// The walk of the page tree from node `numero`, appending pages in order; each page and
// each kid named is a step of `presupuesto`, when given, and the walk stops when it
// runs out.
void recorrer_paginas(const TablaObjetos& objetos, std::uint64_t numero,
                      std::optional<std::string_view> heredados, int profundidad,
                      std::set<std::uint64_t>& visitados, std::vector<PaginaPdf>& paginas,
                      Presupuesto* presupuesto = nullptr);

// The pages of the document: the walk from the first catalog's `Pages`, or else every
// object whose `Type` is `Page`, in object-number order. With `presupuesto`, the pages
// and kids are its steps; when it runs out the pages found so far come back.
std::vector<PaginaPdf> buscar_paginas(const TablaObjetos& objetos, Presupuesto* presupuesto = nullptr);

}  // namespace extraccion
