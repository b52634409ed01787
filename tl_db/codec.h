// The encrypting VFS "tl_cifrado": SQLite files in SQLCipher 4's default format.
//
// It wraps the system's default (unix) VFS and is never made the default. A main
// database opened through it is plain until a `PRAGMA key = '…'` reaches it (the
// pragma arrives through SQLITE_FCNTL_PRAGMA); from then on:
//  * every page of the main file, every frame image of its WAL and every page image of
//    its rollback journal is encrypted and authenticated (cifra.h) on its way to the
//    disk and verified and decrypted on its way back;
//  * WAL frame checksums on disk are computed over the ciphertext, as SQLCipher's own
//    WAL does, so a hot WAL written by either engine is read by the other; SQLite above
//    sees the plaintext checksum chain it expects;
//  * a page whose header does not say 4096 bytes with 80 reserved is never written (a
//    new file takes its pages in any order; its page 1, checked when it comes, decides);
//  * temporary files (temp databases, temp and statement journals) are refused to the
//    statements of a watched keyed connection (`vigilar`): keyed handles run with
//    temp_store = MEMORY. Plain handles keep their temporary files;
//  * a file a watched connection attaches (ATTACH, VACUUM INTO) is encrypted too;
//  * memory mapping is off (the io methods have no xFetch);
//  * `key` is taken once: a second key on a keyed file is refused and the file keeps
//    its own. `cipher_version` answers kVersionCodec; every other pragma of the
//    encryption (hexkey, textkey, rekey, cipher_…) is refused on every file, keyed or
//    not, and so are page sizes other than 4096 on a keyed file.
// A wrong key shows as "file is not a database": page 1 that does not verify reads as
// zeros, and that handle writes nothing (no checkpoint, no WAL deletion). Until a page
// has verified under the key (or the file was empty when keyed) its rollback journal
// reads as empty, so a hot journal is never played back, truncated or deleted under a
// wrong key. Any other page that does not verify fails the read with SQLITE_CORRUPT,
// never with wrong data.
//
// Not supported: the same database open here and in SQLCipher at the same time. Files
// move between the two freely (hot WAL and journal included), but the two keep
// different checksum values in the shared "-shm" index.
//
// Thread safety: `registrar` may be called from any thread (once per process).
// Files follow SQLite's own rules (one connection uses its files at a time); the
// process-wide registries are under their own mutex.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "plataforma/resultado.h"

namespace tl_db::codec {

inline constexpr const char* kNombreVfs = "tl_cifrado";
// Our codec's own version text (never SQLCipher's).
inline constexpr const char* kVersionCodec = "1.0.0 tl_db-codec";

// Registers the VFS (not as the default). Safe to call from several threads.
plataforma::Vacio registrar();

// Keys the next main-database open of `ruta` through the VFS with `clave` (used for a
// file that SQLite itself opens, such as the target of VACUUM INTO). The key text is
// wiped when consumed or forgotten.
plataforma::Vacio preparar_clave(const std::string& ruta, std::string_view clave);
void olvidar_clave(const std::string& ruta);

// Watches a connection keyed with `clave` (tl_db's own handles are watched once keyed).
// While one of its statements runs on a thread, a main database it opens there is
// keyed: an ATTACH with a KEY text uses that key, any other attachment (ATTACH without
// KEY, the target of VACUUM INTO) the connection's own; an ATTACH whose KEY is empty (a
// plaintext attachment) or not one literal text is refused ("unable to open database").
// Temporary files are refused to its statements. Unwatched when it closes.
plataforma::Vacio vigilar(sqlite3* conn, std::string_view clave);

// While one is alive on a thread, a main database opened there is a new connection's
// own file, never an attachment of a statement running there (tl_db opens every handle
// inside one).
class AperturaPropia {
 public:
  AperturaPropia();
  ~AperturaPropia();
  AperturaPropia(const AperturaPropia&) = delete;
  AperturaPropia& operator=(const AperturaPropia&) = delete;
};

}  // namespace tl_db::codec
