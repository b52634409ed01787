// What a power cut would leave on the disk: a VFS under the program's own that keeps,
// for each database and WAL file under a watched folder, how many times it was synced
// and its bytes as of its last sync. Files opened from a copy of those bytes, with no
// "-shm" beside them, are the database as the machine would find it after the cut (the
// engine recovers the WAL from its checksums, as at any start after a crash).
//
// The program's codec VFS wraps whatever VFS is the engine's default when it is first
// registered, so `disco_durable::instalar()` must run before any database is opened
// through it: a suite calls it from a namespace-scope initialiser.
//
//   static const bool kInstalado = disco_durable::instalar();
//   ...
//   disco_durable::vigilar(carpeta);            // after a checkpoint: what is there is durable
//   disco_durable::al_sincronizar([] { ... });  // after each sync of a watched file
//   disco_durable::Imagen i = disco_durable::imagen();
//   disco_durable::escribir(i, otra_carpeta);   // the same file names, in another folder
//
// Writes, reads and locks go straight to the system's VFS; only the sync is counted and
// copied. Thread-safe; a hook runs on the thread that synced, outside the lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>

namespace disco_durable {

// Bytes of each watched file (by its name in the folder) as of its last sync.
struct Imagen {
  std::map<std::string, std::string> archivos;
};

namespace detalle {

struct Archivo {
  sqlite3_file base;
  sqlite3_file* real;
  std::string* ruta;  // empty for a file with no name; only main databases and WALs
};

struct Estado {
  std::mutex mutex;
  sqlite3_vfs* sistema = nullptr;
  std::filesystem::path carpeta;  // watched when not empty
  std::set<Archivo*> abiertos;
  std::map<std::string, std::string> durables;  // by full path
  std::uint64_t sincronizaciones = 0;
  std::function<void()> gancho;
};

inline Estado& estado() {
  static Estado e;
  return e;
}

inline bool vigilado(const Estado& e, const std::string& ruta) {
  if (e.carpeta.empty() || ruta.empty()) return false;
  const std::string c = e.carpeta.string() + "/";
  return ruta.compare(0, c.size(), c) == 0;
}

// The whole file as it is now, read through the system's VFS.
inline bool leer_todo(sqlite3_file* real, std::string& bytes) {
  sqlite3_int64 largo = 0;
  if (real->pMethods->xFileSize(real, &largo) != SQLITE_OK) return false;
  bytes.assign(static_cast<std::size_t>(largo), '\0');
  return largo == 0 || real->pMethods->xRead(real, bytes.data(), static_cast<int>(largo), 0) == SQLITE_OK;
}

inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<Archivo*>(f)->real; }

inline int a_cerrar(sqlite3_file* f) {
  auto* a = reinterpret_cast<Archivo*>(f);
  {
    std::lock_guard<std::mutex> c(estado().mutex);
    estado().abiertos.erase(a);
  }
  int rc = a->real->pMethods->xClose(a->real);
  delete a->ruta;
  return rc;
}
inline int a_leer(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
inline int a_escribir(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return real(f)->pMethods->xWrite(real(f), b, n, o);
}
inline int a_truncar(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
inline int a_sincronizar(sqlite3_file* f, int banderas) {
  auto* a = reinterpret_cast<Archivo*>(f);
  const int rc = a->real->pMethods->xSync(a->real, banderas);
  if (rc != SQLITE_OK) return rc;
  std::function<void()> gancho;
  {
    Estado& e = estado();
    std::lock_guard<std::mutex> c(e.mutex);
    if (!vigilado(e, *a->ruta)) return rc;
    ++e.sincronizaciones;
    std::string bytes;
    if (leer_todo(a->real, bytes)) e.durables[*a->ruta] = std::move(bytes);
    gancho = e.gancho;
  }
  if (gancho) gancho();
  return rc;
}
inline int a_tamano(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
inline int a_bloquear(sqlite3_file* f, int n) { return real(f)->pMethods->xLock(real(f), n); }
inline int a_desbloquear(sqlite3_file* f, int n) { return real(f)->pMethods->xUnlock(real(f), n); }
inline int a_reservado(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
inline int a_control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
inline int a_sector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int a_dispositivo(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int a_shm_map(sqlite3_file* f, int i, int n, int e, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), i, n, e, p);
}
inline int a_shm_lock(sqlite3_file* f, int o, int n, int b) { return real(f)->pMethods->xShmLock(real(f), o, n, b); }
inline void a_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int a_shm_unmap(sqlite3_file* f, int b) { return real(f)->pMethods->xShmUnmap(real(f), b); }
inline int a_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  if (real(f)->pMethods->iVersion < 3) {
    *p = nullptr;
    return SQLITE_OK;
  }
  return real(f)->pMethods->xFetch(real(f), o, n, p);
}
inline int a_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  if (real(f)->pMethods->iVersion < 3) return SQLITE_OK;
  return real(f)->pMethods->xUnfetch(real(f), o, p);
}

inline const sqlite3_io_methods& metodos() {
  static const sqlite3_io_methods m = {3,          a_cerrar,     a_leer,       a_escribir,    a_truncar,
                                       a_sincronizar, a_tamano,  a_bloquear,   a_desbloquear, a_reservado,
                                       a_control,  a_sector,     a_dispositivo, a_shm_map,    a_shm_lock,
                                       a_shm_barrier, a_shm_unmap, a_fetch,    a_unfetch};
  return m;
}

constexpr std::size_t kOffReal = (sizeof(Archivo) + 15) / 16 * 16;

inline int v_abrir(sqlite3_vfs* v, const char* nombre, sqlite3_file* f, int banderas, int* salida) {
  sqlite3_vfs* sistema = static_cast<sqlite3_vfs*>(v->pAppData);
  auto* a = reinterpret_cast<Archivo*>(f);
  a->base.pMethods = nullptr;
  a->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kOffReal);
  a->real->pMethods = nullptr;
  const int rc = sistema->xOpen(sistema, nombre, a->real, banderas, salida);
  if (rc != SQLITE_OK) {
    if (a->real->pMethods) a->real->pMethods->xClose(a->real);
    return rc;
  }
  const bool cuenta = nombre != nullptr && (banderas & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
  a->ruta = new (std::nothrow) std::string(cuenta ? nombre : "");
  if (a->ruta == nullptr) {
    a->real->pMethods->xClose(a->real);
    return SQLITE_NOMEM;
  }
  a->base.pMethods = &metodos();
  std::lock_guard<std::mutex> c(estado().mutex);
  estado().abiertos.insert(a);
  return SQLITE_OK;
}

#define TL_DISCO_PASAR(nombre, firma, llamada)                          \
  inline int nombre firma {                                             \
    sqlite3_vfs* s = static_cast<sqlite3_vfs*>(v->pAppData);            \
    return llamada;                                                     \
  }
TL_DISCO_PASAR(v_borrar, (sqlite3_vfs * v, const char* n, int d), s->xDelete(s, n, d))
TL_DISCO_PASAR(v_acceso, (sqlite3_vfs * v, const char* n, int b, int* r), s->xAccess(s, n, b, r))
TL_DISCO_PASAR(v_ruta, (sqlite3_vfs * v, const char* n, int l, char* r), s->xFullPathname(s, n, l, r))
TL_DISCO_PASAR(v_azar, (sqlite3_vfs * v, int n, char* b), s->xRandomness(s, n, b))
TL_DISCO_PASAR(v_dormir, (sqlite3_vfs * v, int n), s->xSleep(s, n))
TL_DISCO_PASAR(v_hora, (sqlite3_vfs * v, double* t), s->xCurrentTime(s, t))
TL_DISCO_PASAR(v_error, (sqlite3_vfs * v, int n, char* b), s->xGetLastError(s, n, b))
TL_DISCO_PASAR(v_hora64, (sqlite3_vfs * v, sqlite3_int64* t), s->xCurrentTimeInt64(s, t))
#undef TL_DISCO_PASAR
inline void* v_dl_abrir(sqlite3_vfs* v, const char* n) {
  sqlite3_vfs* s = static_cast<sqlite3_vfs*>(v->pAppData);
  return s->xDlOpen(s, n);
}
inline void v_dl_error(sqlite3_vfs* v, int n, char* b) {
  sqlite3_vfs* s = static_cast<sqlite3_vfs*>(v->pAppData);
  s->xDlError(s, n, b);
}
inline void (*v_dl_simbolo(sqlite3_vfs* v, void* h, const char* n))(void) {
  sqlite3_vfs* s = static_cast<sqlite3_vfs*>(v->pAppData);
  return s->xDlSym(s, h, n);
}
inline void v_dl_cerrar(sqlite3_vfs* v, void* h) {
  sqlite3_vfs* s = static_cast<sqlite3_vfs*>(v->pAppData);
  s->xDlClose(s, h);
}

}  // namespace detalle

// Makes this VFS the engine's default, over the system's. Once per process; true when
// it is installed.
inline bool instalar() {
  static const bool hecho = [] {
    sqlite3_initialize();
    sqlite3_vfs* sistema = sqlite3_vfs_find(nullptr);
    if (sistema == nullptr) return false;
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = static_cast<int>(detalle::kOffReal) + sistema->szOsFile;
    vfs.mxPathname = sistema->mxPathname;
    vfs.zName = "tl_disco_durable";
    vfs.pAppData = sistema;
    vfs.xOpen = detalle::v_abrir;
    vfs.xDelete = detalle::v_borrar;
    vfs.xAccess = detalle::v_acceso;
    vfs.xFullPathname = detalle::v_ruta;
    vfs.xDlOpen = detalle::v_dl_abrir;
    vfs.xDlError = detalle::v_dl_error;
    vfs.xDlSym = detalle::v_dl_simbolo;
    vfs.xDlClose = detalle::v_dl_cerrar;
    vfs.xRandomness = detalle::v_azar;
    vfs.xSleep = detalle::v_dormir;
    vfs.xCurrentTime = detalle::v_hora;
    vfs.xGetLastError = detalle::v_error;
    vfs.xCurrentTimeInt64 = detalle::v_hora64;
    detalle::estado().sistema = sistema;
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
  }();
  return hecho;
}

// Watches the database and WAL files under `carpeta` (an absolute, canonical path):
// what the open ones hold now counts as durable (run it after a checkpoint), the sync
// count starts from 0 and the hook is cleared.
inline void vigilar(const std::filesystem::path& carpeta) {
  detalle::Estado& e = detalle::estado();
  std::lock_guard<std::mutex> c(e.mutex);
  e.carpeta = carpeta;
  e.durables.clear();
  e.sincronizaciones = 0;
  e.gancho = nullptr;
  for (detalle::Archivo* a : e.abiertos) {
    if (!detalle::vigilado(e, *a->ruta)) continue;
    std::string bytes;
    if (detalle::leer_todo(a->real, bytes)) e.durables[*a->ruta] = std::move(bytes);
  }
}

// Syncs of the watched files since `vigilar`.
inline std::uint64_t sincronizaciones() {
  std::lock_guard<std::mutex> c(detalle::estado().mutex);
  return detalle::estado().sincronizaciones;
}

// Runs `gancho` after each sync of a watched file (empty: none).
inline void al_sincronizar(std::function<void()> gancho) {
  std::lock_guard<std::mutex> c(detalle::estado().mutex);
  detalle::estado().gancho = std::move(gancho);
}

// What a power cut now would leave of the watched files.
inline Imagen imagen() {
  detalle::Estado& e = detalle::estado();
  std::lock_guard<std::mutex> c(e.mutex);
  Imagen i;
  for (const auto& [ruta, bytes] : e.durables) i.archivos[std::filesystem::path(ruta).filename().string()] = bytes;
  return i;
}

// The image's files, by their names, into `carpeta` (which must exist).
inline bool escribir(const Imagen& i, const std::filesystem::path& carpeta) {
  for (const auto& [nombre, bytes] : i.archivos) {
    std::ofstream f(carpeta / nombre, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) return false;
  }
  return true;
}

}  // namespace disco_durable
