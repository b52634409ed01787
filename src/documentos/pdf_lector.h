// The PDF reader's entry: the text of a PDF document, or the page images to read
// through OCR when its text layer holds too little.
//
// In order: the "%PDF-" check; the refusal of encrypted files; the object scan and the
// object streams (pdf_objetos.h); the pages; their text (pdf_texto.h), joined, cleaned
// and measured; and, under 50 visible characters, the page images (pdf_imagenes.h).
// One decoding budget of 128 MiB covers the whole document.
//
// A pure function of the bytes: no state, no lock, no thread; safe from any thread.
// The result owns its text and images and refers to nothing of the input.
#pragma once

#include "documentos/extraccion.h"
#include "plataforma/bytes.h"

namespace extraccion {

// `Pdf` text or `NecesitaOcr` page images; `NoEs`, `Protegido`, `Danado`, `Bomba` or
// `PocoTexto` (naming the parts that could not be read).
Extraccion extraer_texto_pdf(plataforma::VistaBytes archivo);

}  // namespace extraccion
