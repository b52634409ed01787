// Mapping between JSON values and SQLite values (internal to tl_db).
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tl_db/tl_db.h"

namespace tl_db::detalle {

// Binds `params` (a JSON array) to the statement's placeholders in order. The
// failure text has no step prefix; the caller adds "execute: " or "query: ".
Vacio enlazar(sqlite3* conn, sqlite3_stmt* stmt, const Json& params);

// How reading one row out of the engine went: the row is ready, it would pass the
// reply's cap, or the engine could not hand over one of its values (the copy it makes
// of a text or a blob failed at the heap limit).
enum class Fila { escrita, no_cabe, sin_memoria };

// The current row into `fila` as an object keyed by the given column names, or
// `no_cabe` when its JSON text (names and values) would take more than `resto` bytes;
// what it takes is subtracted from `resto`. A value is measured before it is built.
Fila leer_fila(sqlite3_stmt* stmt, const std::vector<std::string>& nombres, std::size_t& resto,
               Json& fila);

// Text written in blocks, joined into one string at the end. A string that grows by
// doubling copies everything it holds at each step and for a moment holds it twice;
// this one never copies what it wrote until the end, when it moves each block into the
// joined text and lets the block go: building a reply takes its own length and one
// block. The first block grows like a string, so a short reply stays one small block.
class Salida {
 public:
  static constexpr std::size_t kBloque = std::size_t{4} << 20;

  std::size_t size() const { return total_; }
  void push_back(char c) {
    if (bloques_.empty() || bloques_.back().size() == kBloque) nuevo();
    bloques_.back().push_back(c);
    ++total_;
  }
  void append(std::string_view t) {
    while (!t.empty()) {
      if (bloques_.empty() || bloques_.back().size() == kBloque) nuevo();
      std::string& b = bloques_.back();
      const std::size_t n = std::min(t.size(), kBloque - b.size());
      b.append(t.data(), n);
      t.remove_prefix(n);
      total_ += n;
    }
  }
  void append(std::string_view t, std::size_t desde, std::size_t n) { append(t.substr(desde, n)); }
  std::string unir() &&;

 private:
  void nuevo() {
    bloques_.emplace_back();
    if (bloques_.size() > 1) bloques_.back().reserve(kBloque);
  }
  std::vector<std::string> bloques_;
  std::size_t total_ = 0;
};

// The members of a row as `consultar` builds them: one per distinct column name, in
// ascending byte order of the names, each taken from the last column of that name;
// `claves` holds each name already written as `"name":`.
struct Miembros {
  std::vector<int> columnas;
  std::vector<std::string> claves;
};
Miembros miembros(const std::vector<std::string>& nombres);

// Appends the current row to `salida` as the compact JSON text of the object
// `leer_fila` builds (the same text its dump gives), or answers `no_cabe` as soon as
// the text would pass `tope` characters in all; each value is measured before it is
// read out of the engine or written. Short of `escrita`, `salida` holds part of a row.
Fila escribir_fila(sqlite3_stmt* stmt, const Miembros& m, Salida& salida, std::size_t tope);

// Appends the text as a JSON string (quotes, escapes as the JSON writer makes them;
// bytes that are not valid UTF-8 replaced by U+FFFD), and its length.
void anadir_texto_json(std::string& salida, std::string_view texto);
std::size_t largo_texto_json(std::string_view texto);

}  // namespace tl_db::detalle
