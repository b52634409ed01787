// The PDF reader's entry: the text of a PDF document, or the page images to read
// through OCR when its text layer holds too little.
//
// In order: the "%PDF-" check; the refusal of encrypted files; the object scan and the
// object streams (pdf_objetos.h); the pages; their text (pdf_texto.h), joined, cleaned
// and measured; and, under 50 visible characters, the page images (pdf_imagenes.h).
// One decoding budget of 128 MiB covers the whole document, and bounds of work (steps,
// processor time, page images; pdf_objetos.h) keep any one document from holding its
// caller for long: past them it is `Danado`, saying which bound it passed.
//
// A pure function of the bytes: no state, no lock, no thread; safe from any thread.
// The result owns its text and images and refers to nothing of the input.
#pragma once

#include <string>

#include "documentos/extraccion.h"
#include "documentos/pdf_objetos.h"
#include "plataforma/bytes.h"

namespace extraccion {

// `Pdf` text or `NecesitaOcr` page images; `NoEs`, `Protegido`, `Danado`, `Bomba` or
// `PocoTexto` (naming the parts that could not be read).
Extraccion extraer_texto_pdf(plataforma::VistaBytes archivo);

// The `detalle` of `Danado` for a document past a bound of work (steps, processor time
// or page images); empty for the other bounds.
std::string detalle_de_limite(Limite limite);

// Whether `error` is a document past a bound of work: reading the same bytes again
// asks the same work, so nothing is gained by trying again.
bool excede_el_trabajo(const ErrorExtraccion& error);

}  // namespace extraccion
