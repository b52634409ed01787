/*
 * Lower-cases text through ICU in three steps: the input is repaired to valid UTF-8, mapped as
 * UTF-16 in the root locale, and re-encoded.
 */
#include "plataforma/unicode.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "plataforma/utf8.h"

namespace plataforma {

std::string minusculas(std::string_view texto) {
  const std::string reparado = utf8_reparado(texto);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(reparado.data(), static_cast<int32_t>(reparado.size())));
  u.toLower(icu::Locale::getRoot());
  std::string salida;
  u.toUTF8String(salida);
  return salida;
}

}  // namespace plataforma
