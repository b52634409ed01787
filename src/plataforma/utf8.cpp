/*
 * Decodes, checks, repairs, trims and encodes UTF-8, with `secuencia_valida` as the one judge of
 * what a valid sequence is. The repair, the check and the decoder call it at a byte position and
 * advance by the length it gives, or, on bad bytes, the repair and the decoder advance by its
 * maximal invalid subpart. Prefix cutting and trimming move through the decoder. No state is kept
 * between calls, and the views returned point into the caller's text.
 */
#include "plataforma/utf8.h"

#include <cstdlib>

namespace plataforma {
namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes there do
// not start one. `maximo` receives how many bytes form the maximal invalid subpart.
std::size_t secuencia_valida(std::string_view s, std::size_t i, std::size_t& maximo) {
  // Reads the byte at `i` unchecked, so callers must pass `i` below the size.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  maximo = 1;
  if (c < 0x80) return 1;
  std::size_t largo;
  unsigned char bajo = 0x80, alto = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    largo = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    largo = 3;
    // The second byte's range is narrowed for four lead bytes: E0 and F0 would otherwise admit
    // overlong forms, ED the surrogates U+D800 to U+DFFF, and F4 values above U+10FFFF.
    if (c == 0xE0) bajo = 0xA0;
    if (c == 0xED) alto = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    largo = 4;
    if (c == 0xF0) bajo = 0x90;
    if (c == 0xF4) alto = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < largo; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char d = b(i + k);
    unsigned char lo = k == 1 ? bajo : 0x80, hi = k == 1 ? alto : 0xBF;
    if (d < lo || d > hi) return 0;
    // Counts only bytes that fitted. For E2 82 41 the third byte fails with `maximo` at 2, so one
    // replacement covers E2 82 and the 41 is read afresh.
    maximo = k + 1;
  }
  return largo;
}

}  // namespace

std::string utf8_reparado(std::string_view texto) {
  std::string out;
  out.reserve(texto.size());
  std::size_t i = 0;
  while (i < texto.size()) {
    std::size_t maximo = 1;
    std::size_t n = secuencia_valida(texto, i, maximo);
    if (n > 0) {
      out.append(texto.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += maximo;
    }
  }
  return out;
}

bool utf8_valido(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size()) {
    if (static_cast<unsigned char>(texto[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t maximo = 1;
    const std::size_t n = secuencia_valida(texto, i, maximo);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

char32_t utf8_siguiente(std::string_view s, std::size_t& pos) {
  std::size_t maximo = 1;
  const std::size_t largo = secuencia_valida(s, pos, maximo);
  // `pos` must be below the size on entry; it moves at least one byte either way, so loops over
  // the decoder end.
  if (largo == 0) {
    // Not valid UTF-8 here (a stray or truncated sequence): one replacement character
    // for the maximal invalid subpart, never a read past the end.
    pos += maximo;
    return 0xFFFD;
  }
  auto c = static_cast<unsigned char>(s[pos]);
  // The lead byte gives its payload bits and each later byte six more: E2 82 AC starts as 2,
  // becomes 0x82, then 0x20AC.
  char32_t v = largo == 1 ? c : largo == 2 ? (c & 0x1F) : largo == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < largo; ++k) v = (v << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  pos += largo;
  return v;
}

std::string_view utf8_prefijo(std::string_view texto, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < texto.size(); ++k) utf8_siguiente(texto, pos);
  return texto.substr(0, std::min(pos, texto.size()));
}

bool es_blanco_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view recortar_blancos(std::string_view texto) {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    // The decoder advances a copy, so `inicio` passes blanks only and the first other character
    // stays in the result.
    std::size_t p = inicio;
    if (!es_blanco_unicode(utf8_siguiente(texto, p))) break;
    inicio = p;
  }
  std::size_t fin = texto.size();
  while (fin > inicio) {
    // Step back to the start of the last scalar value.
    std::size_t p = fin - 1;
    while (p > inicio && (static_cast<unsigned char>(texto[p]) & 0xC0) == 0x80) --p;
    std::size_t q = p;
    if (!es_blanco_unicode(utf8_siguiente(texto, q))) break;
    fin = p;
  }
  return texto.substr(inicio, fin - inicio);
}

void anadir_utf8(std::string& d, char32_t c) {
  // The bounds choose the shortest form, the only one `secuencia_valida` accepts: 0x7FF gives DF
  // BF, 0x800 gives E0 A0 80.
  if (c < 0x80) {
    d.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    d.push_back(static_cast<char>(0xC0 | (c >> 6)));
    d.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    d.push_back(static_cast<char>(0xE0 | (c >> 12)));
    d.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    d.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    d.push_back(static_cast<char>(0xF0 | (c >> 18)));
    d.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    d.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    d.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::optional<std::string> variable_texto(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (v == nullptr) return std::nullopt;
  std::string t(v);
  // Repair changes only invalid text, so a difference means the value was not UTF-8. A variable
  // set to nothing still returns an empty string, not `nullopt`.
  if (utf8_reparado(t) != t) return std::nullopt;
  return t;
}

}  // namespace plataforma
