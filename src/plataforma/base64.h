// Base64 with the standard alphabet and "=" fill (RFC 4648 section 4), no line breaks:
// the compact form in which the page sends and takes a file's bytes, and in which the
// OCR request carries page images. Both directions go through OpenSSL's codec.
//
// Reading is strict, because the text comes from outside: its length is a multiple of
// four, every character is of the alphabet, and "=" fills at most the last two places.
// OpenSSL's decoder alone would pass over blanks, line breaks and a "-" (it reads PEM),
// so a text is refused unless it decodes to exactly the bytes its length promises.
// Fill bits that are not zero ("QR==" beside "QQ==") are read as the standard allows
// a decoder to, as zero.
//
// Threads: every function is safe from any thread and keeps no state.
//
// Failures (reading):
//   "tiene {n} caracteres, que no son múltiplo de 4"
//   "tiene un carácter fuera de su alfabeto, un blanco o un relleno «=» fuera de lugar"
//   "OpenSSL no pudo preparar su decodificador"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "plataforma/bytes.h"
#include "plataforma/resultado.h"

namespace plataforma {

// The Base64 text of the bytes.
std::string a_base64(VistaBytes bytes);
// The same text appended to `destino` (which grows once, by `largo_base64`).
void anadir_base64(std::string& destino, VistaBytes bytes);
// How many characters the Base64 text of `n` bytes takes.
constexpr std::size_t largo_base64(std::size_t n) { return (n + 2) / 3 * 4; }

// The bytes of a strict Base64 text (the empty text is no bytes).
Resultado<Bytes> desde_base64(std::string_view texto);

}  // namespace plataforma
