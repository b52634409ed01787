// The one-time conversion of a plain database into an encrypted one.
//
// The copy is made by VACUUM INTO on the plain handle, into a target that the codec
// VFS keys as SQLite opens it (the key never travels in the file name); the 80
// reserved bytes are requested on the plain handle so the copy's pages carry them.
// VACUUM INTO copies the user version and the other header values with the content.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/archivo.h"
#include "plataforma/descriptores.h"
#include "tl_db/abrir.h"
#include "tl_db/cifra.h"
#include "tl_db/codec.h"
#include "tl_db/conversion_prueba.h"
#include "tl_db/manejo.h"

namespace tl_db {

using plataforma::fallo;

namespace prueba {
// The rename of the copy over the plain file; tests replace it to make it fail.
int (*renombrar)(const char* desde, const char* hacia) = ::rename;
}  // namespace prueba

namespace {

// True when the file's first 16 bytes are the plain-database signature. A file that
// cannot be opened or read, or is shorter, is not.
bool es_base_en_claro(const std::string& ruta) {
  int fd;
  do {
    fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  plataforma::Descriptor d(fd);
  unsigned char cab[16];
  std::size_t leidos = 0;
  while (leidos < sizeof cab) {
    ssize_t n = ::read(fd, cab + leidos, sizeof cab - leidos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    leidos += static_cast<std::size_t>(n);
  }
  return std::memcmp(cab, codec::kMagia.data(), sizeof cab) == 0;
}

void borrar(const std::string& ruta) { ::unlink(ruta.c_str()); }

// The copy and whatever the engine kept beside it.
void borrar_copia(const std::string& temporal) {
  for (const char* resto : {"", "-journal", "-wal", "-shm"}) borrar(temporal + resto);
}

// The copy into `temporal`, keyed with `clave`; the engine's message on failure.
Vacio exportar(sqlite3* plano, const std::string& temporal, std::string_view clave) {
  using detalle::exec;
  if (auto r = codec::preparar_clave(temporal, clave); !r) return r;
  // The page size first: setting it also resets the reserve asked for.
  Vacio r = exec(plano, "PRAGMA page_size = 4096;");
  int reserva = static_cast<int>(codec::kReserva);
  sqlite3_file_control(plano, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserva);
  if (r) r = exec(plano, "VACUUM INTO '" + citar_literal(temporal) + "';");
  codec::olvidar_clave(temporal);
  return r;
}

}  // namespace

Resultado<std::optional<Lectura>> migrar_a_cifrada(const std::string& ruta, std::string_view clave) {
  using namespace detalle;
  if (!es_base_en_claro(ruta)) return std::optional<Lectura>();
  auto m = abrir_manija(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
  if (!m) return fallo(con_contexto("migración: abrir la base en claro", m.error()));
  sqlite3* plano = m->get();
  if (auto r = primer_texto(plano, "PRAGMA journal_mode = DELETE"); !r)
    return fallo(con_contexto("migración: disolver el WAL", r.error()));
  // Sorting for the copy's indexes stays in memory too.
  exec(plano, "PRAGMA temp_store = MEMORY;");
  Lectura claro;
  auto uv = entero(plano, "PRAGMA user_version");
  if (!uv) return fallo(con_contexto("migración: user_version", uv.error()));
  claro.user_version = *uv;
  auto t = contar_tablas(plano);
  if (!t) return fallo(con_contexto("migración: contar tablas", t.error()));
  claro.tablas = *t;

  const std::string temporal = ruta_temporal(ruta);
  borrar_copia(temporal);

  Vacio copia = exportar(plano, temporal, clave);
  m.value().reset();
  if (!copia) {
    borrar_copia(temporal);
    return fallo(con_contexto("migración: sqlcipher_export falló", copia.error()));
  }
  auto cifrada = releer_cifrada(temporal, clave);
  if (!cifrada) {
    borrar_copia(temporal);
    return fallo("migración: " + cifrada.error() + "; no se movió nada");
  }
  if (!(*cifrada == claro)) {
    borrar_copia(temporal);
    return fallo("migración: la copia cifrada no coincide (user_version " +
                 std::to_string(cifrada->user_version) + " vs " + std::to_string(claro.user_version) +
                 ", tablas " + std::to_string(cifrada->tablas) + " vs " +
                 std::to_string(claro.tablas) + "); no se movió nada");
  }
  // The durable replace (plataforma/archivo.h): the copy reaches the disk before it
  // replaces the plain file, and the rename after.
  if (auto s = plataforma::sincronizar_archivo(temporal); !s) {
    borrar_copia(temporal);
    return fallo("migración: fsync: " + s.error() + "; no se movió nada");
  }
  if (prueba::renombrar(temporal.c_str(), ruta.c_str()) != 0)
    return fallo("migración: rename: " + plataforma::texto_errno(errno));
  const Vacio carpeta = plataforma::sincronizar_carpeta_de(ruta);
  // The plain file's companions go either way: they must never sit beside the copy.
  for (const char* resto : {"-wal", "-shm", "-journal"}) borrar(ruta + resto);
  borrar_copia(temporal);  // only its companions are left, if any
  if (!carpeta) return fallo("migración: fsync de la carpeta: " + carpeta.error());
  return std::optional<Lectura>(*cifrada);
}

}  // namespace tl_db
