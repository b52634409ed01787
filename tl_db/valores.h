// Mapping between JSON values and SQLite values (internal to tl_db).
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "tl_db/tl_db.h"

namespace tl_db::detalle {

// Binds `params` (a JSON array) to the statement's placeholders in order. The
// failure text has no step prefix; the caller adds "execute: " or "query: ".
Vacio enlazar(sqlite3* conn, sqlite3_stmt* stmt, const Json& params);

// The current row as an object keyed by the given column names.
Json leer_fila(sqlite3_stmt* stmt, const std::vector<std::string>& nombres);

}  // namespace tl_db::detalle
