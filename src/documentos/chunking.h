// chunking: cutting a document's cleaned text into the pieces that are stored and
// embedded. Keeps no state; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chunking {

// Lengths in characters (Unicode scalar values).
inline constexpr std::size_t kObjetivo = 1200;      // a chunk is closed before it passes this
inline constexpr std::size_t kSolape = 200;         // the next chunk repeats up to this much
inline constexpr std::size_t kMaximo = 1600;        // a longer chunk being built is cut
inline constexpr std::size_t kCorteMinimoBytes = 801;  // a cut space must be at this byte or later
inline constexpr std::size_t kUltimoCorto = 80;     // a shorter last chunk joins the one before

// The chunk texts of a document's text, in order (none for a blank text). Paragraphs
// ("\n\n") of up to 1200 characters are kept whole and joined with a line feed while
// the chunk stays within 1200; longer ones are packed by sentences (a full stop and a
// space). Each chunk after the first starts with the end of the one before (at most
// 200 characters, from a space on); a chunk past 1600 characters is cut at its last
// space after byte 800 of its first 1600 characters, else at 1600; a last chunk under
// 80 characters joins the one before.
std::vector<std::string> partir_en_trozos(std::string_view texto);

// The paragraphs of a cleaned text: the pieces between occurrences of "\n\n" (taken
// from the start, without overlap), trimmed of Unicode white space, empty ones left
// out. The views point into `texto`.
std::vector<std::string_view> parrafos(std::string_view texto);

}  // namespace chunking
