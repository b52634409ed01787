// The WAL of a keyed database, SQLCipher 4 compatible.
//
// On disk: the 32-byte WAL header and the 24-byte frame headers are plain; frame page
// images are encrypted like database pages (with the database page number); each
// frame's cumulative checksum is taken over the encrypted image. SQLite above keeps
// its own chain over plaintext, so every read and write is translated:
//  * a frame header write is held until its page image arrives; the two are written
//    together, the checksum replaced by the ciphertext chain;
//  * a frame header rewritten alone (SQLite re-checksumming frames it overwrote in the
//    same transaction) gets its ciphertext chain from the image already on disk;
//  * a whole-frame read (recovery, re-checksumming) verifies the ciphertext chain and
//    presents the plaintext chain: a frame that breaks the chain on disk breaks it for
//    SQLite too (the end of the log), whether or not its image decrypts;
//  * a page read verifies and decrypts the image;
//  * a checksum read presents the plaintext chain value.
// The two chains of the frames seen are cached per WAL handle; a cached value is used
// only while the frame's salts and its on-disk checksum still match it.
#include <algorithm>
#include <cstring>
#include <optional>

#include "tl_db/codec_interno.h"

namespace tl_db::codec::detalle {
namespace {

constexpr sqlite3_int64 kCabWal = 32;
constexpr sqlite3_int64 kCabMarco = 24;
constexpr sqlite3_int64 kMarco = kCabMarco + static_cast<sqlite3_int64>(kPagina);
constexpr int kMarcoInt = static_cast<int>(kMarco);
constexpr int kPaginaInt = static_cast<int>(kPagina);

sqlite3_int64 off_marco(std::uint32_t i) { return kCabWal + (sqlite3_int64{i} - 1) * kMarco; }

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// SQLite's WAL checksum: 32-bit words in the byte order the WAL header's magic names.
void sumar(bool be, const unsigned char* d, std::size_t n, std::uint32_t s[2]) {
  std::uint32_t s1 = s[0], s2 = s[1];
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint32_t x0 = be ? be32(d + i) : le32(d + i);
    std::uint32_t x1 = be ? be32(d + i + 4) : le32(d + i + 4);
    s1 += x0 + s2;
    s2 += x1 + s1;
  }
  s[0] = s1;
  s[1] = s2;
}

bool ceros(const unsigned char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

struct CabWal {
  bool be = false;
  std::uint32_t s1 = 0, s2 = 0;
  std::uint32_t ck[2] = {0, 0};
};

bool leer_cab(Detalle& d, CabWal& c) {
  unsigned char h[kCabWal];
  if (leer_real(d.real, h, static_cast<int>(kCabWal), 0) != SQLITE_OK) return false;
  c.be = (be32(h) & 1) != 0;
  c.s1 = be32(h + 16);
  c.s2 = be32(h + 20);
  c.ck[0] = be32(h + 24);
  c.ck[1] = be32(h + 28);
  return true;
}

// Decrypts a frame image for presentation; zeros when it does not verify.
void presentar(Estado& e, std::uint32_t pgno, const unsigned char* cifrado, unsigned char* salida) {
  if (pgno == 0 || !e.cifra->descifrar(pgno, cifrado, salida)) std::memset(salida, 0, kPagina);
}

Eslabon& lugar(EstadoWal& w, std::uint32_t i) {
  if (w.cadena.size() <= i) w.cadena.resize(i + 1);
  return w.cadena[i];
}

bool vigente(Detalle& d, std::uint32_t j) {
  EstadoWal& w = *d.wal;
  if (j >= w.cadena.size() || !w.cadena[j].hay) return false;
  const Estado& e = *d.estado;
  if (e.escribe_wal && e.propio_desde <= j && j <= e.propio_hasta) return true;  // ours, just now
  unsigned char t[16];
  if (leer_real(d.real, t, 16, off_marco(j) + 8) != SQLITE_OK) return false;
  const Eslabon& x = w.cadena[j];
  return x.s1 == be32(t) && x.s2 == be32(t + 4) && x.c[0] == be32(t + 8) && x.c[1] == be32(t + 12);
}

// The chain values after frame j (j = 0: the WAL header's checksum), walking the log
// from the last frame still cached when needed. False when the chain breaks before j.
bool eslabon(Detalle& d, Estado& e, std::uint32_t j, bool& be, Eslabon& salida) {
  if (j > 0 && vigente(d, j)) {
    salida = d.wal->cadena[j];
    be = salida.be;
    return true;
  }
  CabWal cab;
  if (!leer_cab(d, cab)) return false;
  be = cab.be;
  Eslabon previo;
  previo.hay = true;
  previo.be = be;
  previo.s1 = cab.s1;
  previo.s2 = cab.s2;
  previo.c[0] = previo.p[0] = cab.ck[0];
  previo.c[1] = previo.p[1] = cab.ck[1];
  if (j == 0) {
    salida = previo;
    return true;
  }
  std::uint32_t desde = 1;
  for (std::uint32_t k = std::min<std::uint32_t>(j - 1, static_cast<std::uint32_t>(d.wal->cadena.size()));
       k >= 1; --k) {
    if (k < d.wal->cadena.size() && d.wal->cadena[k].hay) {
      if (vigente(d, k)) {
        previo = d.wal->cadena[k];
        desde = k + 1;
      }
      break;
    }
  }
  std::vector<unsigned char> marco(kMarco), plano(kPagina);
  for (std::uint32_t k = desde; k <= j; ++k) {
    if (leer_real(d.real, marco.data(), kMarcoInt, off_marco(k)) != SQLITE_OK) return false;
    if (be32(marco.data() + 8) != cab.s1 || be32(marco.data() + 12) != cab.s2) return false;
    Eslabon x;
    x.hay = true;
    x.be = be;
    x.s1 = cab.s1;
    x.s2 = cab.s2;
    std::memcpy(x.c, previo.c, sizeof x.c);
    sumar(be, marco.data(), 8, x.c);
    sumar(be, marco.data() + kCabMarco, kPagina, x.c);
    if (x.c[0] != be32(marco.data() + 16) || x.c[1] != be32(marco.data() + 20)) return false;
    presentar(e, be32(marco.data()), marco.data() + kCabMarco, plano.data());
    std::memcpy(x.p, previo.p, sizeof x.p);
    sumar(be, marco.data(), 8, x.p);
    sumar(be, plano.data(), kPagina, x.p);
    lugar(*d.wal, k) = x;
    previo = x;
  }
  salida = previo;
  return true;
}

// Frame i's link of the chain: the checksums over its header's first 8 bytes and its
// image as it lies on disk (ciphertext), continued from frame i − 1, written into the
// header's checksum fields. Nothing when the chain breaks before frame i.
std::optional<Eslabon> encadenar(Detalle& d, Estado& e, std::uint32_t i, unsigned char* cab,
                                 const unsigned char* imagen) {
  bool be = false;
  Eslabon previo;
  if (!eslabon(d, e, i - 1, be, previo)) return std::nullopt;
  Eslabon x;
  x.hay = true;
  x.be = be;
  x.s1 = be32(cab + 8);
  x.s2 = be32(cab + 12);
  x.p[0] = be32(cab + 16);
  x.p[1] = be32(cab + 20);
  std::memcpy(x.c, previo.c, sizeof x.c);
  sumar(be, cab, 8, x.c);
  sumar(be, imagen, kPagina, x.c);
  pon_be32(cab + 16, x.c[0]);
  pon_be32(cab + 20, x.c[1]);
  return x;
}

// Writes a held frame header alone: its image is already on disk.
int vaciar(Detalle& d, Estado& e) {
  EstadoWal& w = *d.wal;
  if (!w.pendiente) return SQLITE_OK;
  w.pendiente = false;
  unsigned char* cab = w.cab.data();
  const auto i = static_cast<std::uint32_t>((w.off_pend - kCabWal) / kMarco + 1);
  if (!ceros(cab + 8, 16)) {
    int rc = leer_real(d.real, d.marco.data() + kCabMarco, kPaginaInt, w.off_pend + kCabMarco);
    if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
    if (auto x = encadenar(d, e, i, cab, d.marco.data() + kCabMarco)) {
      w.cadena.resize(i);
      lugar(w, i) = *x;
    }
  }
  return escribir_real(d.real, cab, static_cast<int>(kCabMarco), w.off_pend);
}

bool con_clave(Estado& e) { return e.cifra != nullptr; }

int w_escribir(sqlite3_file* f, const void* origen, int n, sqlite3_int64 off) {
  Detalle& d = de(f);
  Estado& e = *d.estado;
  std::lock_guard<std::mutex> cerrojo(e.mutex);
  if (!con_clave(e)) return escribir_real(d.real, origen, n, off);
  if (e.clave_fallida) return SQLITE_IOERR_WRITE;
  EstadoWal& w = *d.wal;
  const auto* b = static_cast<const unsigned char*>(origen);
  const sqlite3_int64 r = off >= kCabWal ? (off - kCabWal) % kMarco : -1;
  if (n == static_cast<int>(kCabMarco) && r == 0) {
    if (int rc = vaciar(d, e); rc != SQLITE_OK) return rc;
    w.pendiente = true;
    w.off_pend = off;
    std::memcpy(w.cab.data(), b, kCabMarco);
    return SQLITE_OK;
  }
  if (n == kPaginaInt && r == kCabMarco) {
    const auto i = static_cast<std::uint32_t>((off - kCabWal) / kMarco + 1);
    if (e.escribe_wal) {
      e.propio_desde = e.propio_hasta == 0 ? i : std::min(e.propio_desde, i);
      e.propio_hasta = std::max(e.propio_hasta, i);
    }
    if (w.pendiente && w.off_pend + kCabMarco == off) {
      // A new frame: header and image go to the disk together.
      w.pendiente = false;
      unsigned char* marco = d.marco.data();
      std::memcpy(marco, w.cab.data(), kCabMarco);
      const std::uint32_t pgno = be32(marco);
      if (!reserva_correcta(e, pgno, b)) return SQLITE_IOERR_WRITE;
      if (!e.cifra->cifrar(pgno, b, marco + kCabMarco)) return SQLITE_IOERR_WRITE;
      w.cadena.resize(std::min<std::size_t>(w.cadena.size(), i));
      if (!ceros(marco + 8, 16)) {
        if (auto x = encadenar(d, e, i, marco, marco + kCabMarco)) lugar(w, i) = *x;
      }
      return escribir_real(d.real, marco, kMarcoInt, w.off_pend);
    }
    // An image overwritten in place; SQLite re-checksums the frames before commit.
    if (int rc = vaciar(d, e); rc != SQLITE_OK) return rc;
    unsigned char numero[4];
    int rc = leer_real(d.real, numero, 4, off - kCabMarco);
    if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
    const std::uint32_t pgno = be32(numero);
    if (!reserva_correcta(e, pgno, b)) return SQLITE_IOERR_WRITE;
    if (!e.cifra->cifrar(pgno, b, d.marco.data())) return SQLITE_IOERR_WRITE;
    w.cadena.resize(std::min<std::size_t>(w.cadena.size(), i));
    return escribir_real(d.real, d.marco.data(), kPaginaInt, off);
  }
  if (int rc = vaciar(d, e); rc != SQLITE_OK) return rc;
  if (off == 0 && n == static_cast<int>(kCabWal)) {
    w.cadena.clear();  // a new generation of the log
    e.propio_desde = e.propio_hasta = 0;
    return escribir_real(d.real, origen, n, off);
  }
  return SQLITE_IOERR_WRITE;  // no other shape is ever written in the clear
}

int w_leer(sqlite3_file* f, void* destino, int n, sqlite3_int64 off) {
  Detalle& d = de(f);
  Estado& e = *d.estado;
  std::lock_guard<std::mutex> cerrojo(e.mutex);
  if (!con_clave(e)) return leer_real(d.real, destino, n, off);
  if (int rc = vaciar(d, e); rc != SQLITE_OK) return rc;
  auto* b = static_cast<unsigned char*>(destino);
  if (off + n <= kCabWal) return leer_real(d.real, destino, n, off);
  const sqlite3_int64 r = off >= kCabWal ? (off - kCabWal) % kMarco : -1;
  const auto i = static_cast<std::uint32_t>((off - kCabWal) / kMarco + 1);
  if (n == kPaginaInt && r == kCabMarco) {
    // A page image: verify and decrypt.
    int rc = leer_real(d.real, d.marco.data(), kMarcoInt, off - kCabMarco);
    if (rc != SQLITE_OK) {
      std::memset(b, 0, kPagina);
      return rc;
    }
    const std::uint32_t pgno = be32(d.marco.data());
    if (e.en_punto && pgno != 0) {
      // A checkpoint copies the frame: its ciphertext goes to the database as it is.
      std::memcpy(b, d.marco.data() + kCabMarco, kPagina);
      std::memcpy(e.ult_cifrado.data(), b, kPagina);
      e.ult_pgno = pgno;
      e.ult_crudo = true;
      return SQLITE_OK;
    }
    e.ult_crudo = false;
    if (pgno == 0 || !e.cifra->descifrar(pgno, d.marco.data() + kCabMarco, b)) {
      if (pgno != 1) return SQLITE_CORRUPT;  // a damaged page, as the main file answers
      e.clave_fallida = true;  // see the main file: page 1 that does not verify
      std::memset(b, 0, kPagina);
      return SQLITE_OK;
    }
    e.probada = true;
    if (pgno == 1) reserva_correcta(e, 1, b);
    e.ult_pgno = pgno;
    std::memcpy(e.ult_plano.data(), b, kPagina);
    std::memcpy(e.ult_cifrado.data(), d.marco.data() + kCabMarco, kPagina);
    return SQLITE_OK;
  }
  if (n == kMarcoInt && r == 0) {
    // A whole frame: recovery or re-checksumming.
    int rc = leer_real(d.real, b, n, off);
    if (rc != SQLITE_OK) return rc;
    std::memcpy(d.marco.data(), b + kCabMarco, kPagina);  // the ciphertext
    presentar(e, be32(b), d.marco.data(), b + kCabMarco);
    bool be = false;
    Eslabon previo;
    const std::uint32_t en_disco[2] = {be32(b + 16), be32(b + 20)};
    if (!eslabon(d, e, i - 1, be, previo)) {
      pon_be32(b + 16, ~en_disco[0]);
      return SQLITE_OK;
    }
    Eslabon x;
    x.hay = true;
    x.be = be;
    x.s1 = be32(b + 8);
    x.s2 = be32(b + 12);
    std::memcpy(x.c, previo.c, sizeof x.c);
    sumar(be, b, 8, x.c);
    sumar(be, d.marco.data(), kPagina, x.c);
    std::memcpy(x.p, previo.p, sizeof x.p);
    sumar(be, b, 8, x.p);
    sumar(be, b + kCabMarco, kPagina, x.p);
    if (x.c[0] == en_disco[0] && x.c[1] == en_disco[1]) {
      lugar(*d.wal, i) = x;
      pon_be32(b + 16, x.p[0]);
      pon_be32(b + 20, x.p[1]);
    } else {
      pon_be32(b + 16, ~x.p[0]);  // the chain breaks here, for SQLite too
      pon_be32(b + 20, x.p[1]);
    }
    return SQLITE_OK;
  }
  if (n == 8 && r == 16) {
    // A frame's checksum, read to continue the chain: the plaintext value.
    bool be = false;
    Eslabon x;
    if (!eslabon(d, e, i, be, x)) return leer_real(d.real, destino, n, off);
    pon_be32(b, x.p[0]);
    pon_be32(b + 4, x.p[1]);
    return SQLITE_OK;
  }
  return SQLITE_IOERR_READ;
}

int w_truncar(sqlite3_file* f, sqlite3_int64 t) {
  Detalle& d = de(f);
  Estado& e = *d.estado;
  std::lock_guard<std::mutex> cerrojo(e.mutex);
  if (con_clave(e)) {
    if (e.clave_fallida) return SQLITE_IOERR_TRUNCATE;
    if (int rc = vaciar(d, e); rc != SQLITE_OK) return rc;
  }
  d.wal->cadena.clear();
  return d.real->pMethods->xTruncate(d.real, t);
}

int w_sync(sqlite3_file* f, int fl) {
  Detalle& d = de(f);
  {
    std::lock_guard<std::mutex> cerrojo(d.estado->mutex);
    if (con_clave(*d.estado))
      if (int rc = vaciar(d, *d.estado); rc != SQLITE_OK) return rc;
  }
  return d.real->pMethods->xSync(d.real, fl);
}

int w_tamano(sqlite3_file* f, sqlite3_int64* t) {
  Detalle& d = de(f);
  {
    std::lock_guard<std::mutex> cerrojo(d.estado->mutex);
    if (con_clave(*d.estado))
      if (int rc = vaciar(d, *d.estado); rc != SQLITE_OK) return rc;
  }
  return d.real->pMethods->xFileSize(d.real, t);
}

int w_cerrar(sqlite3_file* f) {
  Detalle& d = de(f);
  {
    std::lock_guard<std::mutex> cerrojo(d.estado->mutex);
    if (con_clave(*d.estado)) vaciar(d, *d.estado);
  }
  int rc = d.real->pMethods ? d.real->pMethods->xClose(d.real) : SQLITE_OK;
  d.~Detalle();
  return rc;
}

}  // namespace

const sqlite3_io_methods* metodos_wal() {
  static const sqlite3_io_methods m = [] {
    sqlite3_io_methods x = metodos_de_paso();
    x.xClose = w_cerrar;
    x.xRead = w_leer;
    x.xWrite = w_escribir;
    x.xTruncate = w_truncar;
    x.xSync = w_sync;
    x.xFileSize = w_tamano;
    return x;
  }();
  return &m;
}

}  // namespace tl_db::codec::detalle
