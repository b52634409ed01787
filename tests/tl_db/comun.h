// A private in-memory handle for the tl_db tests.
#pragma once

#include <sqlite3.h>

#include <memory>

struct CerrarSqlite {
  void operator()(sqlite3* c) const { sqlite3_close_v2(c); }
};
using Manija = std::unique_ptr<sqlite3, CerrarSqlite>;

inline Manija abrir_en_memoria() {
  sqlite3* c = nullptr;
  sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  return Manija(c);
}
