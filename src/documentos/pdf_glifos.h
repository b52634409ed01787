// PDF glyph names and ligatures: what text a glyph name of a font's `Differences`
// stands for, and the letters of the ligature characters.
//
// A name is read as the Adobe Glyph List reads it: whatever follows its first "." is a
// variant suffix and is dropped ("a.sc", "one.oldstyle"); the parts joined by "_" are
// a ligature of their parts ("f_f_i", "T_h"); each part is "uni" with groups of four
// hex digits, "u" with four to six, or one of the common names of the table (letters,
// digits, punctuation, the accented letters of the Latin alphabets, the ligatures).
//
// Ligature characters (U+FB00 to U+FB06) always come out as their letters, so a word
// printed with a ligature glyph reads as the word.
//
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace extraccion {

// The text (UTF-8, one or more characters) a glyph name stands for, or nothing.
std::optional<std::string> resolver_glifo(std::string_view nombre);

// Appends `c` as UTF-8, a ligature character as its letters.
void anadir_con_ligaduras(std::string& salida, char32_t c);

}  // namespace extraccion
