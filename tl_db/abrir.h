// Opening the encrypted database, and the one-time conversion of a plain one.
//
// Owns: the database file at `ruta`, its "-wal", "-shm" and "-journal" companions and,
// during a conversion, the temporary encrypted copy beside it ("….db.cifrando").
//
// The engine is the system SQLite with this library's encrypting VFS underneath (see
// codec.h): files are page-for-page compatible with SQLCipher 4 at its defaults. Every
// handle opened here goes through that VFS, has extended result codes on and a busy
// timeout from the moment it is opened.
//
// Thread safety: every function may be called from any thread; the VFS is registered
// once per process. Two threads must not convert the same file at the same time (the
// only caller runs the conversion under its own mutex).
//
// Failures are values with the Spanish text of the failing step ("open: …",
// "pragma key: …", "migración: …"). A key never appears in any text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace tl_db {

inline constexpr std::uint32_t kBusyMs = 5000;
// The page cache of every handle opened here, in KiB (SQLite takes it as a negative
// cache_size). The program holds one handle, so this is its memory budget for
// decrypted pages: at most 128 MiB, filled only as pages are read (a small database
// takes only its own size). At a busy shop's size (100,000 conversations of ten
// messages, a 1.7 GB file) the inbox's reads fill it: it holds the conversations, the
// contacts and their indexes and most of the messages' time index the waiting rule
// goes through, so a search through the contacts and a count over the whole list read
// their pages once instead of through the decryption each time, which at SQLite's
// default of 2 MB made them two to three times slower than on a plain file.
inline constexpr int kCacheKiB = 128 * 1024;

// Opens (creating when missing) the database at `ruta`, keyed with `clave` (the key
// text, passed to the codec as a passphrase), and proves before returning that the
// codec answers, that the key opens the file, and that the handle keeps temporary data
// in memory, runs in WAL mode with foreign keys on and a page cache of `kCacheKiB`.
// `extension`, when given, is a loadable extension loaded into the handle (loading is
// disabled again afterwards). A file whose schema does not read says which of three it
// is: no database under this key ("… no abre con esta clave (¿base en claro sin migrar,
// o clave equivocada?)", with the code SQLITE_NOTADB), a damaged file the key does
// open ("… abre con esta clave pero está dañada: {message}"), or another failure
// ("…: no se pudo leer su esquema: {message}").
// Without `clave` the key steps are skipped (a plain database).
Resultado<std::shared_ptr<Db>> abrir(const std::string& ruta, std::optional<std::string_view> clave,
                                     std::optional<std::string> extension = std::nullopt,
                                     std::uint32_t busy_ms = kBusyMs);

// What an encrypted file holds: its user version and its number of tables.
struct Lectura {
  std::int64_t user_version = 0;
  std::int64_t tablas = 0;
  bool operator==(const Lectura&) const = default;
};

// Converts a plain database at `ruta` into an encrypted one keyed with `clave`.
// Nothing to convert (missing file, shorter than 16 bytes, not a plain database):
// std::nullopt. Converted: what the encrypted copy holds. The plain file stays the
// database until the copy has been re-read with the key and found to match.
Resultado<std::optional<Lectura>> migrar_a_cifrada(const std::string& ruta, std::string_view clave);

// Opens the encrypted file at `ruta` with `clave` on a private handle and reads its
// user version and table count ("migración: …" texts on failure).
Resultado<Lectura> releer_cifrada(const std::string& ruta, std::string_view clave);

// "SELECT count(*) FROM sqlite_schema WHERE type = 'table'" on the handle.
Resultado<std::int64_t> contar_tablas(sqlite3* conn);

// The text with every ' doubled, for a single-quoted SQL literal.
std::string citar_literal(std::string_view texto);

// "{paso}: {error}".
std::string con_contexto(std::string_view paso, std::string_view error);

// The temporary path of a conversion: `ruta` with its extension replaced by
// "db.cifrando" (a name without an extension gets ".db.cifrando").
std::string ruta_temporal(const std::string& ruta);

}  // namespace tl_db
