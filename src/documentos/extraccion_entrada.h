// extraccion (the entry): turns the bytes of one uploaded document into text for the
// indexer. It checks the size, decides the kind from the content before the declared
// type and the name, hands the bytes to the reader of that kind, and applies the
// minimum of visible characters to plain text (the other readers apply their own).
//
// Keeps no state; safe from any thread. The whole file is in memory, and the size
// gate comes before any parsing, so no reader ever sees more than 25 MiB.
#pragma once

#include <optional>
#include <string_view>

#include "documentos/extraccion.h"
#include "plataforma/bytes.h"

namespace extraccion {

// The document's text, or `Vacio`, `Grande`, `FormatoDesconocido` (with the declared
// type and the name exactly as given) or a reader's error.
Extraccion extraer_texto(plataforma::VistaBytes bytes, std::string_view tipo_declarado, std::string_view nombre);

// The kind: "%PDF-" at the start is a PDF whatever is declared; a ZIP is a DOCX only
// when its declared type or extension says so; otherwise the declared type and the
// extension decide, PDF first. None when nothing fits.
std::optional<TipoDocumento> detectar_tipo(plataforma::VistaBytes bytes, std::string_view tipo_declarado,
                                           std::string_view nombre);

}  // namespace extraccion
