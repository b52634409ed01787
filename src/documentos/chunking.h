// chunking: cutting a document's cleaned text into the pieces that are stored and
// embedded. Keeps no state; safe from any thread.
#pragma once

#include <string_view>
#include <vector>

namespace chunking {

// The paragraphs of a cleaned text: the pieces between occurrences of "\n\n" (taken
// from the start, without overlap), trimmed of Unicode white space, empty ones left
// out. The views point into `texto`.
std::vector<std::string_view> parrafos(std::string_view texto);

}  // namespace chunking
