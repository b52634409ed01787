/*
 * Builds the user sentence for an extraction error and counts the visible characters of a text.
 * `mensaje_error` dispatches on the variant's live alternative through `Texto`, which splices in
 * the sizes, names and details the error carries; for `NoEs` it also asks `nombre_tipo` for the
 * kind. `contar_visibles` stands apart from that path and walks UTF-8 bytes.
 */
#include "documentos/extraccion.h"

#include "plataforma/utf8.h"

namespace extraccion {

namespace {

std::string n(std::uint64_t valor) { return std::to_string(valor); }

// One overload per alternative of `ErrorExtraccion`: `std::visit` does not compile if an
// alternative has none, so a new kind of error needs its sentence here.
struct Texto {
  std::string operator()(const Vacio&) const { return "El archivo está vacío (0 bytes)."; }
  std::string operator()(const Grande& e) const {
    return "El archivo pesa " + n(e.tamano) + " bytes y el máximo para indexar es " + n(e.maximo) +
           ". Subilo partido.";
  }
  std::string operator()(const FormatoDesconocido& e) const {
    return "No se reconoce el formato de «" + e.nombre + "» (tipo declarado: «" + e.tipo_declarado +
           "»). Se admiten PDF, DOCX y texto plano.";
  }
  std::string operator()(const NoEs& e) const {
    return "El archivo dice ser " + std::string(nombre_tipo(e.tipo)) + " pero su contenido no lo es: " + e.detalle;
  }
  std::string operator()(const Protegido&) const {
    return "El PDF está protegido con contraseña. Quitale la protección y volvé a subirlo.";
  }
  std::string operator()(const Danado& e) const { return "El archivo está dañado y no se pudo abrir: " + e.detalle; }
  std::string operator()(const PocoTexto& e) const {
    // Unreadable parts change the explanation: 12 characters with 0 parts reads as a file without
    // text, while 12 with 3 parts says that 3 could not be opened.
    if (e.partes == 0)
      return "El archivo no tiene texto para indexar: sólo " + n(e.caracteres) + " caracteres (se necesitan " +
             n(e.minimo) + ").";
    return "Sólo se pudieron leer " + n(e.caracteres) + " caracteres (se necesitan " + n(e.minimo) + "); quedaron " +
           n(e.partes) + " partes del archivo en un formato interno que no se sabe abrir.";
  }
  std::string operator()(const Bomba& e) const {
    return "El archivo es chico pero al abrirlo se agranda por encima de " + n(e.limite) +
           " bytes, así que no se puede indexar. Suele pasar con archivos dañados o generados para ocupar memoria.";
  }
};

}  // namespace

std::string_view nombre_tipo(TipoDocumento tipo) {
  switch (tipo) {
    case TipoDocumento::pdf:
      return "pdf";
    case TipoDocumento::docx:
      return "docx";
    case TipoDocumento::txt:
      return "txt";
  }
  // Reached only by a value outside the enumerators, so the function still returns a name.
  return "txt";
}

std::string mensaje_error(const ErrorExtraccion& error) { return std::visit(Texto{}, error); }

std::size_t contar_visibles(std::string_view texto) {
  std::size_t visibles = 0;
  // The header has no increment because each branch moves `p` itself: one byte for ASCII, a whole
  // sequence in `utf8_siguiente`, so "é" counts once.
  for (std::size_t p = 0; p < texto.size();) {
    const auto byte = static_cast<unsigned char>(texto[p]);
    if (byte < 0x80) {
      ++p;
      // Blanks here are the space and 0x09 to 0x0D; other control bytes, such as 0x00, count as
      // visible. "a\tb" gives 2.
      if (byte != ' ' && (byte < 0x09 || byte > 0x0D)) ++visibles;
    } else if (!plataforma::es_blanco_unicode(plataforma::utf8_siguiente(texto, p))) {
      ++visibles;
    }
  }
  return visibles;
}

}  // namespace extraccion
