// The rollback journal of a keyed database.
//
// Records are a 4-byte page number, the page image and a 4-byte checksum, each its own
// call; every 4096-byte call is a page image (headers are sector-sized, at sector
// boundaries), encrypted with the page number written just before it. The record checksum is the header's nonce plus
// bytes sampled every 200 bytes of the image: on disk it is taken over the ciphertext,
// as SQLCipher does, and SQLite sees it taken over the plaintext. The nonce is the same
// in both, so the translation only swaps the two sums.
//
// Until the key is proven on the file (Estado::probada) the journal reads as zeros, so
// SQLite takes it for a cold one and leaves it alone; nothing writes or truncates it.
// A wrong key therefore never plays a hot journal back: it stays, byte for byte, for
// the handle that brings the right key.
#include <cstring>
#include <mutex>

#include "tl_db/codec_interno.h"

namespace tl_db::codec::detalle {
namespace {

enum class Paso { claro, cifrado, cerrado };

// How the journal of `e` is handled now: plain (no key), through the codec, or closed
// to a key not proven yet (reads as zeros, writes refused).
Paso paso(Estado* e) {
  if (e == nullptr) return Paso::claro;
  std::lock_guard<std::mutex> c(e->mutex);
  if (e->cifra == nullptr) return Paso::claro;
  return e->probada ? Paso::cifrado : Paso::cerrado;
}

std::uint32_t suma_muestras(const unsigned char* imagen) {
  std::uint32_t s = 0;
  for (int i = static_cast<int>(kPagina) - 200; i > 0; i -= 200) s += imagen[i];
  return s;
}

int j_leer(sqlite3_file* f, void* destino, int n, sqlite3_int64 off) {
  Detalle& d = de(f);
  switch (paso(d.estado.get())) {
    case Paso::claro: return leer_real(d.real, destino, n, off);
    case Paso::cerrado: std::memset(destino, 0, static_cast<std::size_t>(n)); return SQLITE_OK;
    case Paso::cifrado: break;
  }
  auto* b = static_cast<unsigned char*>(destino);
  if (n == 4 && off == d.imagen.off + static_cast<sqlite3_int64>(kPagina)) {
    int rc = leer_real(d.real, destino, n, off);
    if (rc != SQLITE_OK) return rc;
    std::uint32_t v = be32(b) - d.imagen.suma_cifrado + d.imagen.suma_plano;
    if (d.imagen.fallida) v += 1;  // a record that did not verify ends the playback
    pon_be32(b, v);
    return SQLITE_OK;
  }
  if (n != static_cast<int>(kPagina) || off < 4) return leer_real(d.real, destino, n, off);
  unsigned char numero[4];
  int rc = leer_real(d.real, numero, 4, off - 4);
  if (rc != SQLITE_OK) return rc;
  rc = leer_real(d.real, d.marco.data(), n, off);
  if (rc != SQLITE_OK) return rc;
  std::lock_guard<std::mutex> c(d.estado->mutex);
  d.imagen.off = off;
  d.imagen.suma_cifrado = suma_muestras(d.marco.data());
  d.imagen.fallida = !d.estado->cifra->descifrar(be32(numero), d.marco.data(), b);
  if (d.imagen.fallida) std::memset(b, 0, kPagina);
  d.imagen.suma_plano = suma_muestras(b);
  return SQLITE_OK;
}

int j_escribir(sqlite3_file* f, const void* origen, int n, sqlite3_int64 off) {
  Detalle& d = de(f);
  if (paso(d.estado.get()) == Paso::claro) return escribir_real(d.real, origen, n, off);
  std::lock_guard<std::mutex> c(d.estado->mutex);
  if (!tocar_permitido(*d.estado)) return SQLITE_IOERR_WRITE;
  const auto* b = static_cast<const unsigned char*>(origen);
  if (n == 4 && off == d.imagen.off + static_cast<sqlite3_int64>(kPagina)) {
    unsigned char v[4];
    pon_be32(v, be32(b) - d.imagen.suma_plano + d.imagen.suma_cifrado);
    return escribir_real(d.real, v, n, off);
  }
  if (n != static_cast<int>(kPagina) || off < 4) return escribir_real(d.real, origen, n, off);
  unsigned char numero[4];
  int rc = leer_real(d.real, numero, 4, off - 4);
  if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
  if (!d.estado->cifra->cifrar(be32(numero), b, d.marco.data())) return SQLITE_IOERR_WRITE;
  d.imagen.off = off;
  d.imagen.suma_plano = suma_muestras(b);
  d.imagen.suma_cifrado = suma_muestras(d.marco.data());
  d.imagen.fallida = false;
  return escribir_real(d.real, d.marco.data(), n, off);
}

int j_truncar(sqlite3_file* f, sqlite3_int64 t) {
  Estado* e = de(f).estado.get();
  if (e != nullptr) {
    std::lock_guard<std::mutex> c(e->mutex);
    if (!tocar_permitido(*e)) return SQLITE_IOERR_TRUNCATE;
  }
  return real(f)->pMethods->xTruncate(real(f), t);
}

}  // namespace

const sqlite3_io_methods* metodos_diario() {
  static const sqlite3_io_methods m = [] {
    sqlite3_io_methods x = metodos_de_paso();
    x.xRead = j_leer;
    x.xWrite = j_escribir;
    x.xTruncate = j_truncar;
    return x;
  }();
  return &m;
}

}  // namespace tl_db::codec::detalle
