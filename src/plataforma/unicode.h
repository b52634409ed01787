// Unicode case mapping (ICU), for the places that compare texts case-blind: the
// engine's provider names, the probe's program names and its answers.
#pragma once

#include <string>
#include <string_view>

namespace plataforma {

// Full lower-casing of the root locale (one character may become several, as "İ"
// becomes "i̇"). Invalid UTF-8 is first repaired to U+FFFD.
std::string minusculas(std::string_view texto);

}  // namespace plataforma
