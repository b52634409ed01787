/*
 * Turns the raw bytes of a plain-text document into normalized UTF-8 and reports which encoding
 * they were read as. `decodificar_texto` looks for a byte order mark first, then for strictly
 * valid UTF-8, and falls back to Latin-1, which accepts any byte, so no input is refused.
 * Whichever way the bytes are decoded, the text passes through `limpiar_texto`, which settles line
 * ends and control characters before it trims blanks. The functions share no state.
 */
#include "documentos/texto_plano.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "plataforma/utf8.h"

namespace extraccion {

namespace {

constexpr char32_t kReemplazo = 0xFFFD;

std::string_view como_texto(plataforma::VistaBytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool empieza_con(plataforma::VistaBytes bytes, std::initializer_list<std::uint8_t> marca) {
  if (bytes.size() < marca.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : marca)
    if (bytes[i++] != b) return false;
  return true;
}

// The text without the Unicode white space at its end. The text is valid UTF-8.
std::string_view sin_blancos_al_final(std::string_view linea) {
  std::size_t fin = linea.size();
  while (fin > 0) {
    // Back up from the last byte to the lead byte of its character: for a final U+3000 (E3 80 80),
    // `p` moves back two bytes. `q` takes the decoder's advance, so `p` still marks where to cut.
    std::size_t p = fin - 1;
    while (p > 0 && (static_cast<unsigned char>(linea[p]) & 0xC0) == 0x80) --p;
    std::size_t q = p;
    if (!plataforma::es_blanco_unicode(plataforma::utf8_siguiente(linea, q))) break;
    fin = p;
  }
  return linea.substr(0, fin);
}

}  // namespace

std::string decodificar_utf16(plataforma::VistaBytes bytes, OrdenBytes orden) {
  std::string texto;
  // Enough for the worst case: a 2-byte unit becomes at most 3 bytes of UTF-8, and a 4-byte
  // surrogate pair becomes 4.
  texto.reserve(bytes.size() + bytes.size() / 2);
  // An odd last byte is half a unit and is ignored.
  const std::size_t unidades = bytes.size() / 2;
  auto unidad = [&](std::size_t k) -> char32_t {
    const std::uint8_t a = bytes[2 * k], b = bytes[2 * k + 1];
    return orden == OrdenBytes::little ? (char32_t(b) << 8 | a) : (char32_t(a) << 8 | b);
  };
  for (std::size_t k = 0; k < unidades; ++k) {
    const char32_t u = unidad(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < unidades) {
      const char32_t v = unidad(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        anadir_utf8(texto, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    // A surrogate outside a pair; the unit after a lone high one is read on its own.
    anadir_utf8(texto, (u >= 0xD800 && u <= 0xDFFF) ? kReemplazo : u);
  }
  return texto;
}

std::string limpiar_texto(std::string_view entrada) {
  // Character pass. Characters written unchanged are copied in runs.
  std::string caracteres;
  caracteres.reserve(entrada.size());
  bool tras_cr = false;
  std::size_t tramo = 0;  // start of the run of unchanged characters not yet copied
  for (std::size_t p = 0; p < entrada.size();) {
    const std::size_t desde = p;
    const auto byte = static_cast<unsigned char>(entrada[p]);
    if (byte >= 0x20 && byte < 0x7F) {  // printable ASCII, the common case
      ++p;
      tras_cr = false;
      continue;
    }
    const char32_t c = plataforma::utf8_siguiente(entrada, p);
    const bool era_cr = tras_cr;
    tras_cr = false;
    // The decoder's U+FFFD is ambiguous: it stays in the run only when the input really spells EF
    // BF BD.
    const bool igual = c >= 0x80 && c != 0xFFFE && c != 0xFFFF &&
                       (c != kReemplazo || entrada.substr(desde, p - desde) == "\xEF\xBF\xBD");
    if (igual) continue;
    caracteres.append(entrada.substr(tramo, desde - tramo));
    tramo = p;
    if (c == U'\r') {
      caracteres.push_back('\n');
      tras_cr = true;
    } else if (c == U'\n') {
      // The CR already wrote this line end, so "\r\n" gives one newline while "\n\r" gives two.
      if (!era_cr) caracteres.push_back('\n');
    } else if (c == U'\t') {
      caracteres.push_back('\t');
    } else if (c == 0x0B || c == 0x0C) {
      caracteres.push_back('\n');
    } else if (c == kReemplazo) {
      anadir_utf8(caracteres, kReemplazo);  // bytes that were not UTF-8
    }
    // Other C0 controls, DEL, U+FFFE and U+FFFF are dropped.
  }
  caracteres.append(entrada.substr(tramo));

  // Line pass, in place: each line is moved down over the blanks removed before it.
  std::string& lineas = caracteres;
  // `escrito` never passes `desde`, so the forward copy and the newline written after it cannot
  // overwrite a line still to be read. With "a  \nb", "b" moves from offset 4 to 2 and the length
  // ends at 3.
  std::size_t escrito = 0;
  for (std::size_t desde = 0; desde < lineas.size();) {
    const std::size_t fin = std::min(lineas.find('\n', desde), lineas.size());
    const std::string_view linea = sin_blancos_al_final(std::string_view(lineas).substr(desde, fin - desde));
    if (escrito != desde) std::copy(linea.begin(), linea.end(), lineas.begin() + static_cast<std::ptrdiff_t>(escrito));
    escrito += linea.size();
    desde = fin + 1;
    if (desde < lineas.size()) lineas[escrito++] = '\n';
  }
  lineas.resize(escrito);

  // Blanks around the whole text.
  const std::string_view recortado = plataforma::recortar_blancos(lineas);
  // An offset from the front of `lineas`, so the trimmed view must point into it; the tail is cut
  // before the front, while that offset still holds.
  const auto inicio = static_cast<std::size_t>(recortado.data() - lineas.data());
  lineas.resize(inicio + recortado.size());
  lineas.erase(0, inicio);
  return lineas;
}

bool es_utf8(std::string_view texto) {
  for (std::size_t p = 0; p < texto.size();) {
    const std::size_t desde = p;
    if (plataforma::utf8_siguiente(texto, p) == kReemplazo && texto.substr(desde, p - desde) != "\xEF\xBF\xBD")
      return false;
  }
  return true;
}

TextoDecodificado decodificar_texto(plataforma::VistaBytes bytes) {
  if (empieza_con(bytes, {0xEF, 0xBB, 0xBF}))
    return {limpiar_texto(plataforma::utf8_reparado(como_texto(bytes.subspan(3)))), "utf-8-bom"};
  if (empieza_con(bytes, {0xFF, 0xFE}))
    return {limpiar_texto(decodificar_utf16(bytes.subspan(2), OrdenBytes::little)), "utf-16le"};
  if (empieza_con(bytes, {0xFE, 0xFF}))
    return {limpiar_texto(decodificar_utf16(bytes.subspan(2), OrdenBytes::big)), "utf-16be"};
  const std::string_view crudo = como_texto(bytes);
  // A lone E9 after "a" fails this test and is read below as U+00E9, written C3 A9.
  if (es_utf8(crudo)) return {limpiar_texto(crudo), "utf-8"};
  std::string latin1;
  latin1.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) anadir_utf8(latin1, b);
  return {limpiar_texto(latin1), "latin-1"};
}

}  // namespace extraccion
