// Inside the codec VFS: the per-file state shared by codec_vfs.cpp and codec_wal.cpp.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tl_db/cifra.h"

namespace tl_db::codec::detalle {

inline std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
inline void pon_be32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// One main database file, as its WAL and journal see it too.
struct Estado {
  std::mutex mutex;  // guards every field below
  sqlite3_file* real = nullptr;  // the main file below us (salt reads)
  std::unique_ptr<Cifra> cifra;  // null while the file is plain
  bool clave_fallida = false;  // page 1 did not verify: write nothing
  // The key fits this file: a page of it verified under the key, or the file was empty
  // when it was keyed. Until then its rollback journal is neither read, truncated nor
  // deleted: a journal played back under a wrong key would restore zeros.
  bool probada = false;
  bool reserva_ok = false;  // page 1 seen with 4096 bytes and 80 reserved
  bool sin_pagina1 = false;  // empty when keyed, and no good page 1 written since
  std::string nombre;  // full path, as SQLite opened it
  // While this handle holds the WAL's checkpoint lock, the pages SQLite reads from the
  // WAL are only copied into the database: they are handed over as their ciphertext,
  // and the database write that follows puts that same ciphertext in place (an image is
  // bound to its page number, not to where it lies). Nothing is decrypted or
  // re-encrypted; the database read that follows verifies as always.
  bool en_punto = false;
  bool ult_crudo = false;  // ult_cifrado was handed over as it is
  // While this handle holds the WAL's write lock nobody else changes the log: the frames
  // it writes meanwhile (propio_desde..propio_hasta, 0 when none) are as its cache of the
  // checksum chain says, without reading their headers back.
  bool escribe_wal = false;
  std::uint32_t propio_desde = 0, propio_hasta = 0;
  // The last WAL page image read (a checkpoint writes its ciphertext as it is).
  std::uint32_t ult_pgno = 0;
  std::array<unsigned char, kPagina> ult_plano{};
  std::array<unsigned char, kPagina> ult_cifrado{};
};

enum class Tipo { paso, principal, wal, diario };

// Checksum chain values of one WAL frame: on disk (over ciphertext) and as SQLite sees it
// (over plaintext).
struct Eslabon {
  bool hay = false;
  bool be = false;  // the byte order of the checksum words (from the WAL header)
  std::uint32_t s1 = 0, s2 = 0;  // the frame's salts
  std::uint32_t c[2] = {0, 0};  // ciphertext chain
  std::uint32_t p[2] = {0, 0};  // plaintext chain
};

struct EstadoWal {
  bool pendiente = false;  // a frame header waiting for its page image
  sqlite3_int64 off_pend = 0;
  std::array<unsigned char, 24> cab{};
  std::vector<Eslabon> cadena;  // by frame number (1-based)
};

// The last page image a rollback journal read or wrote, for its record checksum: the
// sum of the sampled bytes of the plaintext and of the ciphertext.
struct ImagenDiario {
  sqlite3_int64 off = -1;
  std::uint32_t suma_plano = 0;
  std::uint32_t suma_cifrado = 0;
  bool fallida = false;  // did not verify: SQLite got zeros
};

// What lives behind SQLite's sqlite3_file in the same allocation.
struct Detalle {
  sqlite3_file* real = nullptr;
  Tipo tipo = Tipo::paso;
  const char* nombre = nullptr;  // SQLite's pointer for a main file (registry key)
  std::shared_ptr<Estado> estado;
  std::unique_ptr<EstadoWal> wal;
  ImagenDiario imagen;
  std::vector<unsigned char> marco = std::vector<unsigned char>(24 + kPagina);
  std::vector<unsigned char> pagina = std::vector<unsigned char>(kPagina);
};

struct Archivo {
  sqlite3_file base;  // first: this is what SQLite holds
  Detalle* d;
};

inline Detalle& de(sqlite3_file* f) { return *reinterpret_cast<Archivo*>(f)->d; }
inline sqlite3_file* real(sqlite3_file* f) { return de(f).real; }

inline int leer_real(sqlite3_file* r, void* b, int n, sqlite3_int64 off) {
  return r->pMethods->xRead(r, b, n, off);
}
inline int escribir_real(sqlite3_file* r, const void* b, int n, sqlite3_int64 off) {
  return r->pMethods->xWrite(r, b, n, off);
}

// True when page `pgno` (plaintext `plano`) may be written: page 1 must say 4096 bytes
// with 80 reserved; any other page needs page 1 to say so, as last seen or as it lies on
// disk (a hot journal is played back before SQLite reads page 1). A file with no page 1
// on disk yet is new: its pages come in any order, and page 1, checked when it comes,
// decides (a first transaction with another reserve fails at its commit and leaves the
// file empty). Called with `e.mutex` held.
bool reserva_correcta(Estado& e, std::uint32_t pgno, const unsigned char* plano);
// True when the key may touch the file's journal and truncate it (see Estado::probada).
inline bool tocar_permitido(const Estado& e) {
  return e.cifra == nullptr || (e.probada && !e.clave_fallida);
}

// What a file opened on this thread must do while a statement of a watched (keyed)
// connection runs here (codec_conexion.cpp): nothing when none runs; else temporary
// files are refused, and a main database is keyed with `clave` or refused.
struct Adjunto {
  enum Que { nada, cifrar, rechazar } que = nada;
  std::string clave;
  Adjunto() = default;
  Adjunto(const Adjunto&) = delete;
  Adjunto& operator=(const Adjunto&) = delete;
  ~Adjunto();  // wipes the key
};
void adjunto_en_curso(Adjunto& salida);

// True when `f` is a main database file of this VFS.
bool es_principal(sqlite3_file* f);

// io methods that pass every call through to the real file; each kind overrides some.
sqlite3_io_methods metodos_de_paso();
// The WAL's methods (codec_wal.cpp) and the rollback journal's (codec_diario.cpp).
const sqlite3_io_methods* metodos_wal();
const sqlite3_io_methods* metodos_diario();

}  // namespace tl_db::codec::detalle
