// Mapping between JSON values and SQLite values (internal to tl_db).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tl_db/tl_db.h"

namespace tl_db::detalle {

// Binds `params` (a JSON array) to the statement's placeholders in order. The
// failure text has no step prefix; the caller adds "execute: " or "query: ".
Vacio enlazar(sqlite3* conn, sqlite3_stmt* stmt, const Json& params);

// The current row as an object keyed by the given column names, or nothing when its
// JSON text (names and values) would take more than `resto` bytes; what it takes is
// subtracted from `resto`. A value is measured before it is built.
std::optional<Json> leer_fila(sqlite3_stmt* stmt, const std::vector<std::string>& nombres,
                              std::size_t& resto);

}  // namespace tl_db::detalle
