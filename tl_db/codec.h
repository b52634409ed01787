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
//  * a page whose header does not say 4096 bytes with 80 reserved is never written;
//  * temporary files (temp databases, temp and statement journals) are refused while a
//    keyed file is open in the process: keyed handles run with temp_store = MEMORY;
//  * memory mapping is off (the io methods have no xFetch);
//  * `cipher_version` answers kVersionCodec; other cipher pragmas, rekey and page
//    sizes other than 4096 are refused.
// A wrong key shows as "file is not a database": page 1 that does not verify reads as
// zeros, and from then on the handle writes nothing (no checkpoint, no WAL deletion)
// until it is keyed again. Any other page that does not verify fails the read with
// SQLITE_IOERR_DATA, never with wrong data.
//
// Thread safety: `registrar` may be called from any thread (once per process).
// Files follow SQLite's own rules (one connection uses its files at a time); the
// process-wide registries are under their own mutex.
#pragma once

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

}  // namespace tl_db::codec
