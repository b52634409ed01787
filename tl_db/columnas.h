// Reading one column of a row as the database returns it (a JSON object keyed by
// column name), with the lenient rules the engine's reads use: a text column that is
// missing, NULL or not text reads as a given default (the empty text unless said), and
// an integer column that is missing, NULL, fractional or outside 64 signed bits reads
// as 0.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "tl_db/tl_db.h"

namespace tl_db {

inline std::string texto_de_fila(const Json& fila, std::string_view columna, std::string_view si_falta = {}) {
  if (!fila.is_object()) return std::string(si_falta);
  auto it = fila.find(columna);
  if (it == fila.end() || !it->is_string()) return std::string(si_falta);
  return it->get<std::string>();
}

inline std::int64_t entero_de_fila(const Json& fila, std::string_view columna) {
  if (!fila.is_object()) return 0;
  auto it = fila.find(columna);
  if (it == fila.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0 : static_cast<std::int64_t>(v);
  }
  return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace tl_db
