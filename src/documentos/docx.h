// docx: the text of a Word document (Office Open XML). The ZIP entry
// "word/document.xml" is read with the reader of zip.h and scanned once, without an
// XML library: only the characters of text runs (elements whose local name is "t")
// are kept, with a line feed at each paragraph's end and at every break, and a tab at
// every tab element. Headers, footers, notes, comments, field codes and deleted text
// are not read.
//
// Keeps no state; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "documentos/extraccion.h"
#include "plataforma/bytes.h"

namespace extraccion {

// `Docx` text, or `NoEs`, `Danado` (with the ZIP reader's detail) or `PocoTexto`.
Extraccion extraer_texto_docx(plataforma::VistaBytes archivo);

// The text runs of a document part, with the references of the five XML entities and
// numeric character references resolved; not yet cleaned.
std::string texto_de_xml_docx(std::string_view xml);

}  // namespace extraccion
