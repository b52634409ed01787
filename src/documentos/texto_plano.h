// texto_plano: plain-text decoding and the cleaning every document's text goes
// through before it is counted and chunked.
//
// The encoding is decided from the bytes alone (byte-order marks, a strict UTF-8
// check, else Latin-1); the cleaned text has line feeds only, no control characters,
// no blanks at the ends of lines and none around the whole text.
//
// Keeps no state; every function is safe from any thread and cannot fail.
#pragma once

#include <string>
#include <string_view>

#include "plataforma/bytes.h"
#include "plataforma/utf8.h"

namespace extraccion {

struct TextoDecodificado {
  std::string texto;  // cleaned
  // "utf-8-bom", "utf-16le", "utf-16be", "utf-8" or "latin-1"
  std::string_view codificacion;
};

// Decodes a file's bytes and cleans the text.
TextoDecodificado decodificar_texto(plataforma::VistaBytes bytes);

enum class OrdenBytes { little, big };

// UTF-16 code units (the bytes after a byte-order mark) as UTF-8, not yet cleaned. An
// odd last byte is ignored; a surrogate outside a pair becomes one U+FFFD.
std::string decodificar_utf16(plataforma::VistaBytes bytes, OrdenBytes orden);

// Line feeds for CR, CR LF, VT and FF; other C0 controls, DEL, U+FFFE and U+FFFF
// dropped; trailing white space removed from every line; white space trimmed at both
// ends. Bytes that are not valid UTF-8 become U+FFFD.
std::string limpiar_texto(std::string_view texto);

// True when the bytes are valid UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool es_utf8(std::string_view texto);

// Appends the UTF-8 form of a Unicode scalar value.
using plataforma::anadir_utf8;

}  // namespace extraccion
