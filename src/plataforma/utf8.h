// UTF-8 helpers shared by the database rows, the event log and the channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

// The text with every byte sequence that is not valid UTF-8 replaced by U+FFFD, one
// replacement per maximal invalid subpart (as the Unicode standard recommends).
std::string utf8_reparado(std::string_view texto);

// True when the text is valid UTF-8 throughout (what `utf8_reparado` leaves as it is).
bool utf8_valido(std::string_view texto);

// The first `n` Unicode scalar values of valid UTF-8 text (in other text, each maximal
// invalid subpart counts as one).
std::string_view utf8_prefijo(std::string_view texto, std::size_t n);

// Trims Unicode whitespace at both ends of UTF-8 text; bytes that are not valid UTF-8
// are text, never whitespace.
std::string_view recortar_blancos(std::string_view texto);

// This process's environment variable when it is set and valid UTF-8.
std::optional<std::string> variable_texto(const char* nombre);

// True when the code point is Unicode whitespace (White_Space property).
bool es_blanco_unicode(char32_t c);

// Decodes one scalar value at `pos` and advances `pos`; at bytes that are not valid
// UTF-8 it gives U+FFFD and steps over the maximal invalid subpart.
char32_t utf8_siguiente(std::string_view texto, std::size_t& pos);

// Appends the UTF-8 form of a Unicode scalar value (the one encoder of the back end).
void anadir_utf8(std::string& destino, char32_t c);

}  // namespace plataforma
