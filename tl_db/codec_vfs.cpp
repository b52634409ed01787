// The codec VFS: registration, opening, the main file and its pragmas.
//
// Sections: registries (keyed files, pending keys) · pass-through methods · main file ·
// VFS entry points · registration. The WAL is codec_wal.cpp, the journal codec_diario.cpp.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "tl_db/codec.h"
#include "tl_db/codec_interno.h"

namespace tl_db::codec {
namespace detalle {
namespace {

using plataforma::fallo;

// ---------------------------------------------------------------------------------
// Registries

// Never destroyed (nor g_pendientes): a detached worker thread can still read its
// database file while the process runs its static destructors at exit.
std::mutex& g_mutex = *new std::mutex;  // guards g_principales and g_pendientes
std::vector<std::pair<const char*, std::weak_ptr<Estado>>>& g_principales =
    *new std::vector<std::pair<const char*, std::weak_ptr<Estado>>>;

// A key text waiting for SQLite to open its file; wiped when it goes.
struct Pendiente {
  std::string ruta;
  std::string clave;
  ~Pendiente() { OPENSSL_cleanse(clave.data(), clave.size()); }
};
std::vector<std::unique_ptr<Pendiente>>& g_pendientes = *new std::vector<std::unique_ptr<Pendiente>>;

std::shared_ptr<Estado> buscar_por_puntero(const char* nombre) {
  std::lock_guard<std::mutex> c(g_mutex);
  for (auto& [p, e] : g_principales)
    if (p == nombre) return e.lock();
  return nullptr;
}

std::optional<std::string> tomar_pendiente(const char* nombre) {
  if (nombre == nullptr) return std::nullopt;
  std::lock_guard<std::mutex> c(g_mutex);
  for (auto it = g_pendientes.begin(); it != g_pendientes.end(); ++it) {
    if ((*it)->ruta == nombre) {
      std::optional<std::string> clave((*it)->clave);
      g_pendientes.erase(it);  // wipes its copy
      return clave;
    }
  }
  return std::nullopt;
}

void borrar_texto(std::string& s) { OPENSSL_cleanse(s.data(), s.size()); }

bool cabecera_correcta(const unsigned char* plano) {
  return plano[16] == 0x10 && plano[17] == 0 && plano[20] == kReserva;
}

// Keys a main file: the salt is the file's first 16 bytes when it has them. The key is
// proven at once when page 1 on disk verifies, or when the file is still empty.
plataforma::Vacio poner_clave(Estado& e, std::string_view texto) {
  sqlite3_int64 tamano = 0;
  if (e.real->pMethods->xFileSize(e.real, &tamano) != SQLITE_OK)
    return fallo("codec: no se pudo leer el tamaño del archivo");
  std::optional<Sal> sal;
  Sal leida{};
  if (leer_real(e.real, leida.data(), static_cast<int>(kSal), 0) == SQLITE_OK) sal = leida;
  auto c = Cifra::crear(texto, sal);
  if (!c) return fallo(c.error());
  bool probada = tamano == 0, reserva = false;
  if (tamano >= static_cast<sqlite3_int64>(kPagina)) {
    std::vector<unsigned char> cifrada(kPagina), plana(kPagina);
    if (leer_real(e.real, cifrada.data(), static_cast<int>(kPagina), 0) == SQLITE_OK &&
        (*c)->descifrar(1, cifrada.data(), plana.data())) {
      probada = true;
      reserva = cabecera_correcta(plana.data());
    }
  }
  std::lock_guard<std::mutex> cerrojo(e.mutex);
  e.cifra = std::move(*c);
  e.clave_fallida = false;
  e.probada = probada;
  e.sin_pagina1 = tamano == 0;
  e.reserva_ok = reserva;
  e.ult_pgno = 0;
  return {};
}

// ---------------------------------------------------------------------------------
// Pass-through methods

int p_cerrar(sqlite3_file* f) {
  Detalle* d = &de(f);
  int rc = d->real->pMethods ? d->real->pMethods->xClose(d->real) : SQLITE_OK;
  d->~Detalle();
  return rc;
}
int p_leer(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return leer_real(real(f), b, n, o); }
int p_escribir(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return escribir_real(real(f), b, n, o);
}
int p_truncar(sqlite3_file* f, sqlite3_int64 t) { return real(f)->pMethods->xTruncate(real(f), t); }
int p_sync(sqlite3_file* f, int fl) { return real(f)->pMethods->xSync(real(f), fl); }
int p_tamano(sqlite3_file* f, sqlite3_int64* t) { return real(f)->pMethods->xFileSize(real(f), t); }
int p_bloquear(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int p_desbloquear(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int p_reservado(sqlite3_file* f, int* r) {
  return real(f)->pMethods->xCheckReservedLock(real(f), r);
}
int p_control(sqlite3_file* f, int op, void* a) {
  return real(f)->pMethods->xFileControl(real(f), op, a);
}
int p_sector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int p_dispositivo(sqlite3_file* f) {
  // Frames and pages are written whole, never split at a sector: the WAL translation
  // relies on that.
  return real(f)->pMethods->xDeviceCharacteristics(real(f)) | SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}
int p_shm_map(sqlite3_file* f, int i, int t, int e, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), i, t, e, p);
}
int p_shm_lock(sqlite3_file* f, int o, int n, int fl) {
  return real(f)->pMethods->xShmLock(real(f), o, n, fl);
}
void p_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int p_shm_unmap(sqlite3_file* f, int b) { return real(f)->pMethods->xShmUnmap(real(f), b); }

// ---------------------------------------------------------------------------------
// Main file

void cerrar_principal_registro(Detalle& d) {
  {
    std::lock_guard<std::mutex> c(g_mutex);
    std::erase_if(g_principales, [&](auto& par) { return par.first == d.nombre; });
  }
  if (d.estado) {
    std::lock_guard<std::mutex> c(d.estado->mutex);
    d.estado->cifra.reset();  // wipes the keys
  }
}

int m_cerrar(sqlite3_file* f) {
  cerrar_principal_registro(de(f));
  return p_cerrar(f);
}

// A pre-key header read of a file that is not plain SQLite: answer 4096 bytes with 80
// reserved, so SQLite never takes a page size out of salt and ciphertext.
void cabecera_sintetica(unsigned char* b) {
  const unsigned char cab[8] = {0x10, 0x00, 1, 1, 80, 64, 32, 32};
  std::memcpy(b + 16, cab, sizeof cab);
}

bool todo_ceros(const unsigned char* b, std::size_t n) {
  return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

int m_leer(sqlite3_file* f, void* destino, int n, sqlite3_int64 off) {
  Detalle& d = de(f);
  Estado& e = *d.estado;
  std::unique_lock<std::mutex> cerrojo(e.mutex);
  auto* salida = static_cast<unsigned char*>(destino);
  if (!e.cifra) {
    cerrojo.unlock();
    int rc = leer_real(d.real, destino, n, off);
    if (rc == SQLITE_OK && off == 0 && n == 100 && std::memcmp(salida, kMagia.data(), kSal) != 0)
      cabecera_sintetica(salida);
    return rc;
  }
  int resultado = SQLITE_OK;
  const sqlite3_int64 fin = off + n;
  for (sqlite3_int64 base = off - off % static_cast<sqlite3_int64>(kPagina); base < fin;
       base += static_cast<sqlite3_int64>(kPagina)) {
    const auto pgno = static_cast<std::uint32_t>(base / static_cast<sqlite3_int64>(kPagina) + 1);
    const sqlite3_int64 desde = std::max(base, off);
    const sqlite3_int64 hasta = std::min(base + static_cast<sqlite3_int64>(kPagina), fin);
    unsigned char* parte = salida + (desde - off);
    const auto largo = static_cast<std::size_t>(hasta - desde);
    int rc = leer_real(d.real, d.marco.data(), static_cast<int>(kPagina), base);
    if (rc == SQLITE_IOERR_SHORT_READ && todo_ceros(d.marco.data(), kPagina)) {
      std::memset(parte, 0, largo);  // past the end of the file
      resultado = SQLITE_IOERR_SHORT_READ;
      continue;
    }
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    if (rc != SQLITE_OK || !e.cifra->descifrar(pgno, d.marco.data(), d.pagina.data())) {
      // A damaged page: SQLite reports corruption, and integrity_check names the page.
      if (pgno != 1) return SQLITE_CORRUPT;
      // Wrong key, a plain file read with a key, or a damaged page 1: SQLite sees no
      // database ("file is not a database") and this handle writes nothing more.
      e.clave_fallida = true;
      std::memset(parte, 0, largo);
      continue;
    }
    e.probada = true;
    if (pgno == 1) e.reserva_ok = cabecera_correcta(d.pagina.data());
    std::memcpy(parte, d.pagina.data() + (desde - base), largo);
  }
  return resultado;
}

int m_escribir(sqlite3_file* f, const void* origen, int n, sqlite3_int64 off) {
  Detalle& d = de(f);
  Estado& e = *d.estado;
  std::unique_lock<std::mutex> cerrojo(e.mutex);
  if (!e.cifra) {
    cerrojo.unlock();
    return escribir_real(d.real, origen, n, off);
  }
  if (!tocar_permitido(e)) return SQLITE_IOERR_WRITE;
  if (n != static_cast<int>(kPagina) || off % static_cast<sqlite3_int64>(kPagina) != 0)
    return SQLITE_IOERR_WRITE;  // only whole pages are ever encrypted
  const auto* plano = static_cast<const unsigned char*>(origen);
  const auto pgno = static_cast<std::uint32_t>(off / static_cast<sqlite3_int64>(kPagina) + 1);
  if (e.ult_crudo) {
    // A checkpoint copying a frame: exactly the ciphertext it was handed, or nothing.
    if (e.ult_pgno == pgno && std::memcmp(e.ult_cifrado.data(), plano, kPagina) == 0)
      return escribir_real(d.real, e.ult_cifrado.data(), n, off);
    return SQLITE_IOERR_WRITE;
  }
  if (!reserva_correcta(e, pgno, plano)) return SQLITE_IOERR_WRITE;  // it would overwrite content
  if (e.ult_pgno == pgno && std::memcmp(e.ult_plano.data(), plano, kPagina) == 0)
    return escribir_real(d.real, e.ult_cifrado.data(), n, off);  // checkpoint: as in the WAL
  if (!e.cifra->cifrar(pgno, plano, d.marco.data())) return SQLITE_IOERR_WRITE;
  return escribir_real(d.real, d.marco.data(), n, off);
}

// The write lock is shared-memory lock 0. The checkpoint lock is lock 1, taken alone and
// exclusive only by a checkpoint (recovery takes it within a wider range).
constexpr int kCerrojoEscritura = 0;
constexpr int kCerrojoPunto = 1;

int m_shm_lock(sqlite3_file* f, int ofst, int n, int flags) {
  int rc = p_shm_lock(f, ofst, n, flags);
  Estado& e = *de(f).estado;
  std::lock_guard<std::mutex> c(e.mutex);
  const bool cubre = ofst <= kCerrojoPunto && kCerrojoPunto < ofst + n;
  const bool exclusivo_solo = rc == SQLITE_OK && n == 1 && (flags & SQLITE_SHM_EXCLUSIVE) != 0;
  if ((flags & SQLITE_SHM_UNLOCK) != 0) {
    if (cubre) {
      e.en_punto = false;
      e.ult_crudo = false;
      e.ult_pgno = 0;
    }
    if (ofst <= kCerrojoEscritura && kCerrojoEscritura < ofst + n) {
      e.escribe_wal = false;
      e.propio_desde = e.propio_hasta = 0;
    }
  } else if (exclusivo_solo && ofst == kCerrojoPunto) {
    e.en_punto = true;
  } else if (exclusivo_solo && ofst == kCerrojoEscritura) {
    e.escribe_wal = true;
    e.propio_desde = e.propio_hasta = 0;
  }
  return rc;
}

int m_shm_unmap(sqlite3_file* f, int borrar) {
  {
    Estado& e = *de(f).estado;
    std::lock_guard<std::mutex> c(e.mutex);
    e.en_punto = false;
    e.ult_crudo = false;
    e.ult_pgno = 0;
    e.escribe_wal = false;
    e.propio_desde = e.propio_hasta = 0;
  }
  return p_shm_unmap(f, borrar);
}

int m_truncar(sqlite3_file* f, sqlite3_int64 t) {
  Estado& e = *de(f).estado;
  {
    std::lock_guard<std::mutex> c(e.mutex);
    if (!tocar_permitido(e)) return SQLITE_IOERR_TRUNCATE;
  }
  return p_truncar(f, t);
}

bool igual_sin_caso(const char* a, const char* b) { return sqlite3_stricmp(a, b) == 0; }

int responder(char** az, int rc, const char* texto) {
  az[0] = sqlite3_mprintf("%s", texto);
  return rc;
}

// The key pragmas. `key` keys a file once; every other pragma of the encryption (the
// other key forms, rekeying, cipher settings) is refused on every file, keyed or not:
// ignored, it would leave the file in plaintext or in another format than the one it
// names.
int pragma(sqlite3_file* f, char** az) {
  Estado& e = *de(f).estado;
  const char* nombre = az[1];
  const char* valor = az[2];
  if (nombre == nullptr) return SQLITE_NOTFOUND;
  bool con_clave;
  {
    std::lock_guard<std::mutex> c(e.mutex);
    con_clave = e.cifra != nullptr;
  }
  if (igual_sin_caso(nombre, "key")) {
    if (valor == nullptr || *valor == 0) return responder(az, SQLITE_ERROR, "key: falta la clave");
    if (con_clave)
      return responder(az, SQLITE_ERROR,
                       "key: la base ya tiene su clave; no se cambia ni se da dos veces");
    if (auto r = poner_clave(e, valor); !r) return responder(az, SQLITE_ERROR, r.error().c_str());
    return responder(az, SQLITE_OK, "ok");
  }
  if (igual_sin_caso(nombre, "cipher_version")) return responder(az, SQLITE_OK, kVersionCodec);
  const bool de_cifrado = sqlite3_strnicmp(nombre, "cipher_", 7) == 0 ||
                          igual_sin_caso(nombre, "rekey") || igual_sin_caso(nombre, "hexkey") ||
                          igual_sin_caso(nombre, "hexrekey") || igual_sin_caso(nombre, "textkey") ||
                          igual_sin_caso(nombre, "textrekey");
  if (de_cifrado) {
    az[0] = sqlite3_mprintf(
        "%s: no se admite; la base se cifra solo con PRAGMA key, en el formato por defecto de "
        "SQLCipher 4",
        nombre);
    return SQLITE_ERROR;
  }
  if (con_clave && igual_sin_caso(nombre, "page_size") && valor != nullptr &&
      std::strcmp(valor, "4096") != 0)
    return responder(az, SQLITE_ERROR, "page_size: una base cifrada usa páginas de 4096 bytes");
  return SQLITE_NOTFOUND;
}

int m_control(sqlite3_file* f, int op, void* a) {
  if (op == SQLITE_FCNTL_PRAGMA) {
    int rc = pragma(f, static_cast<char**>(a));
    if (rc != SQLITE_NOTFOUND) return rc;
  }
  return p_control(f, op, a);
}

const sqlite3_io_methods* metodos(Tipo t) {
  static const sqlite3_io_methods paso = metodos_de_paso();
  static const sqlite3_io_methods principal = [] {
    sqlite3_io_methods m = metodos_de_paso();
    m.xClose = m_cerrar;
    m.xRead = m_leer;
    m.xWrite = m_escribir;
    m.xTruncate = m_truncar;
    m.xFileControl = m_control;
    m.xShmLock = m_shm_lock;
    m.xShmUnmap = m_shm_unmap;
    return m;
  }();
  switch (t) {
    case Tipo::principal: return &principal;
    case Tipo::wal: return metodos_wal();
    case Tipo::diario: return metodos_diario();
    case Tipo::paso: break;
  }
  return &paso;
}

// ---------------------------------------------------------------------------------
// VFS entry points

constexpr std::size_t alinear(std::size_t n) { return (n + 15) & ~std::size_t{15}; }
constexpr std::size_t kOffDetalle = alinear(sizeof(Archivo));
constexpr std::size_t kOffReal = kOffDetalle + alinear(sizeof(Detalle));

sqlite3_vfs* debajo(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

int v_abrir(sqlite3_vfs* vfs, sqlite3_filename nombre, sqlite3_file* f, int flags, int* salida) {
  auto* a = reinterpret_cast<Archivo*>(f);
  a->base.pMethods = nullptr;
  constexpr int kTemporales = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                              SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB;
  // Temporary files would hold plaintext: keyed handles keep them in memory.
  Adjunto adjunto;
  adjunto_en_curso(adjunto);
  if ((flags & kTemporales) != 0 && adjunto.que != Adjunto::nada) return SQLITE_CANTOPEN;
  // A main database that a keyed handle's statement opens (ATTACH, VACUUM INTO) is
  // keyed too, or not opened at all.
  const bool adjuntada = (flags & SQLITE_OPEN_MAIN_DB) != 0 && adjunto.que != Adjunto::nada;
  if (adjuntada && adjunto.que == Adjunto::rechazar) return SQLITE_CANTOPEN;
  auto* bloque = reinterpret_cast<unsigned char*>(f);
  Detalle* d = new (bloque + kOffDetalle) Detalle();
  a->d = d;
  d->real = reinterpret_cast<sqlite3_file*>(bloque + kOffReal);
  d->real->pMethods = nullptr;
  int rc = debajo(vfs)->xOpen(debajo(vfs), nombre, d->real, flags, salida);
  if (rc != SQLITE_OK) {
    if (d->real->pMethods) d->real->pMethods->xClose(d->real);
    d->~Detalle();
    return rc;
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
    d->tipo = Tipo::principal;
    d->nombre = nombre;
    d->estado = std::make_shared<Estado>();
    d->estado->real = d->real;
    d->estado->nombre = nombre ? nombre : "";
    if (nombre != nullptr) {
      std::lock_guard<std::mutex> c(g_mutex);
      g_principales.emplace_back(nombre, d->estado);
    }
    std::optional<std::string> clave = tomar_pendiente(nombre);
    if (!clave && adjuntada) clave = adjunto.clave;
    if (clave) {
      auto r = poner_clave(*d->estado, *clave);
      borrar_texto(*clave);
      if (!r) {
        cerrar_principal_registro(*d);
        d->real->pMethods->xClose(d->real);
        d->~Detalle();
        return SQLITE_CANTOPEN;
      }
    }
  } else if ((flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0 && nombre != nullptr) {
    d->estado = buscar_por_puntero(sqlite3_filename_database(nombre));
    if (d->estado) {
      d->tipo = (flags & SQLITE_OPEN_WAL) != 0 ? Tipo::wal : Tipo::diario;
      if (d->tipo == Tipo::wal) d->wal = std::make_unique<EstadoWal>();
    }
  }
  a->base.pMethods = metodos(d->tipo);
  return SQLITE_OK;
}

// The WAL or journal of a file open only under keys that failed or are not proven is
// never deleted: it may hold the only copy of committed data.
int v_borrar(sqlite3_vfs* vfs, const char* nombre, int sync) {
  std::string n = nombre ? nombre : "";
  for (std::string_view sufijo : {"-wal", "-journal"}) {
    if (n.size() > sufijo.size() && n.ends_with(sufijo)) {
      std::string principal = n.substr(0, n.size() - sufijo.size());
      bool abierta = false, permitida = false;
      std::lock_guard<std::mutex> c(g_mutex);
      for (auto& [p, w] : g_principales) {
        auto e = w.lock();
        if (!e || e->nombre != principal) continue;
        std::lock_guard<std::mutex> ce(e->mutex);
        abierta = true;
        permitida = permitida || tocar_permitido(*e);
      }
      if (abierta && !permitida) return SQLITE_IOERR_DELETE;
    }
  }
  return debajo(vfs)->xDelete(debajo(vfs), nombre, sync);
}

int v_acceso(sqlite3_vfs* v, const char* n, int fl, int* r) {
  return debajo(v)->xAccess(debajo(v), n, fl, r);
}
int v_ruta(sqlite3_vfs* v, const char* n, int t, char* s) {
  return debajo(v)->xFullPathname(debajo(v), n, t, s);
}
void* v_dl_abrir(sqlite3_vfs* v, const char* n) { return debajo(v)->xDlOpen(debajo(v), n); }
void v_dl_error(sqlite3_vfs* v, int n, char* s) { debajo(v)->xDlError(debajo(v), n, s); }
void (*v_dl_simbolo(sqlite3_vfs* v, void* h, const char* s))(void) {
  return debajo(v)->xDlSym(debajo(v), h, s);
}
void v_dl_cerrar(sqlite3_vfs* v, void* h) { debajo(v)->xDlClose(debajo(v), h); }
int v_azar(sqlite3_vfs* v, int n, char* s) { return debajo(v)->xRandomness(debajo(v), n, s); }
int v_dormir(sqlite3_vfs* v, int us) { return debajo(v)->xSleep(debajo(v), us); }
int v_hora(sqlite3_vfs* v, double* t) { return debajo(v)->xCurrentTime(debajo(v), t); }
int v_error(sqlite3_vfs* v, int n, char* s) { return debajo(v)->xGetLastError(debajo(v), n, s); }
int v_hora64(sqlite3_vfs* v, sqlite3_int64* t) {
  return debajo(v)->xCurrentTimeInt64(debajo(v), t);
}

}  // namespace

bool reserva_correcta(Estado& e, std::uint32_t pgno, const unsigned char* plano) {
  if (!e.cifra) return false;
  if (pgno == 1) {
    e.reserva_ok = cabecera_correcta(plano);
    if (e.reserva_ok) e.sin_pagina1 = false;
    return e.reserva_ok;
  }
  if (e.reserva_ok || e.sin_pagina1) return true;  // a new file: page 1 decides when it comes
  std::vector<unsigned char> cifrada(kPagina), plana(kPagina);
  if (leer_real(e.real, cifrada.data(), static_cast<int>(kPagina), 0) != SQLITE_OK ||
      !e.cifra->descifrar(1, cifrada.data(), plana.data()))
    return false;
  e.reserva_ok = cabecera_correcta(plana.data());
  return e.reserva_ok;
}

bool es_principal(sqlite3_file* f) { return f->pMethods == metodos(Tipo::principal); }

sqlite3_io_methods metodos_de_paso() {
  sqlite3_io_methods m{};
  m.iVersion = 2;  // no xFetch: SQLite must never map ciphertext into memory
  m.xClose = p_cerrar;
  m.xRead = p_leer;
  m.xWrite = p_escribir;
  m.xTruncate = p_truncar;
  m.xSync = p_sync;
  m.xFileSize = p_tamano;
  m.xLock = p_bloquear;
  m.xUnlock = p_desbloquear;
  m.xCheckReservedLock = p_reservado;
  m.xFileControl = p_control;
  m.xSectorSize = p_sector;
  m.xDeviceCharacteristics = p_dispositivo;
  m.xShmMap = p_shm_map;
  m.xShmLock = p_shm_lock;
  m.xShmBarrier = p_shm_barrier;
  m.xShmUnmap = p_shm_unmap;
  return m;
}

}  // namespace detalle

// ---------------------------------------------------------------------------------
// Registration

plataforma::Vacio registrar() {
  static std::once_flag una_vez;
  static sqlite3_vfs vfs{};
  static int rc = SQLITE_ERROR;
  std::call_once(una_vez, [] {
    sqlite3_initialize();
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) return;
    using namespace detalle;
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(kOffReal) + base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = kNombreVfs;
    vfs.pAppData = base;
    vfs.xOpen = v_abrir;
    vfs.xDelete = v_borrar;
    vfs.xAccess = v_acceso;
    vfs.xFullPathname = v_ruta;
    vfs.xDlOpen = v_dl_abrir;
    vfs.xDlError = v_dl_error;
    vfs.xDlSym = v_dl_simbolo;
    vfs.xDlClose = v_dl_cerrar;
    vfs.xRandomness = v_azar;
    vfs.xSleep = v_dormir;
    vfs.xCurrentTime = v_hora;
    vfs.xGetLastError = v_error;
    vfs.xCurrentTimeInt64 = v_hora64;
    rc = sqlite3_vfs_register(&vfs, 0);
  });
  if (rc != SQLITE_OK) return plataforma::fallo("codec: no se pudo registrar el VFS");
  return {};
}

plataforma::Vacio preparar_clave(const std::string& ruta, std::string_view clave) {
  if (auto r = registrar(); !r) return r;
  sqlite3_vfs* base = static_cast<sqlite3_vfs*>(sqlite3_vfs_find(kNombreVfs)->pAppData);
  std::string completa(static_cast<std::size_t>(base->mxPathname) + 1, '\0');
  if (base->xFullPathname(base, ruta.c_str(), base->mxPathname + 1, completa.data()) != SQLITE_OK)
    return plataforma::fallo("codec: ruta inválida");
  completa.resize(std::strlen(completa.c_str()));
  auto p = std::make_unique<detalle::Pendiente>();
  p->ruta = std::move(completa);
  p->clave.assign(clave);
  std::lock_guard<std::mutex> c(detalle::g_mutex);
  std::erase_if(detalle::g_pendientes, [&](auto& x) { return x->ruta == p->ruta; });
  detalle::g_pendientes.push_back(std::move(p));
  return {};
}

void olvidar_clave(const std::string& ruta) {
  sqlite3_vfs* v = sqlite3_vfs_find(kNombreVfs);
  if (v == nullptr) return;
  sqlite3_vfs* base = static_cast<sqlite3_vfs*>(v->pAppData);
  std::string completa(static_cast<std::size_t>(base->mxPathname) + 1, '\0');
  if (base->xFullPathname(base, ruta.c_str(), base->mxPathname + 1, completa.data()) != SQLITE_OK)
    return;
  completa.resize(std::strlen(completa.c_str()));
  std::lock_guard<std::mutex> c(detalle::g_mutex);
  std::erase_if(detalle::g_pendientes, [&](auto& x) { return x->ruta == completa; });
}

}  // namespace tl_db::codec
