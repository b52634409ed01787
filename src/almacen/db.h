// db: the process's one shared database handle, the two database commands of the
// front end, and the clock every stored time stamp comes from.
//
// Names: `db` is this module alone (target tl_almacen_db); the library under it is
// `tl_db`, and a handle to the database, wherever one is passed, is called `bd`.
//
// Owns:
//  * `EstadoDb`: one mutex over the shared `tl_db::Db`. Empty until the first
//    successful `conexion`, then filled for the life of the process (never emptied
//    or replaced). A failed opening stores nothing: the next call starts again. The
//    key is the one the process holds (reposo::clave_del_proceso); a file that does
//    not open under it makes the process forget it, so the next call asks the store.
//  * the database file "lunvare.db" (with "-wal" and "-shm") in the application data
//    folder, opened through the one-time conversion and then the encrypted opening,
//    behind the gate of `LLAVERO_OK` (reposo::llavero_ok).
//
// Threads: everything is safe from any thread. `conexion` holds the mutex while it
// opens the database (which may include a long one-time conversion), so threads that
// need the database meanwhile wait and then share the same handle; once it is open
// the mutex is held only for the look-up. Statements run outside it, under the
// handle's own owner gate.
//
// Failures are values: the texts of the key read (reposo), of the gate ("7a: …"), of
// the folder ("no se pudo crear {}: {}"), of the conversion and opening (tl_db), and
// "reloj: …" for the clock. An exception out of the opening poisons `EstadoDb`: that
// call reports it and every later one fails with "poisoned lock: another task failed
// inside".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "almacen/reposo.h"
#include "plataforma/resultado.h"
#include "tl_db/abrir.h"
#include "tl_db/tl_db.h"

namespace db {

using plataforma::Resultado;
using Compartida = std::shared_ptr<tl_db::Db>;

inline constexpr std::string_view kArchivoBase = "lunvare.db";
inline constexpr const char* kVariableVec0 = "TOVIK_LUNVARE_VEC0";
inline constexpr std::string_view kEnvenenado = "poisoned lock: another task failed inside";
// The schema version the front end's migrations end at. Once the database is there, the
// page changes the schema no more in this process (tl_db::Db::fijar_version_esquema).
inline constexpr std::int64_t kVersionEsquema = TL_VERSION_ESQUEMA;

// What the first opening relies on outside this module. The defaults are the real
// services; tests replace single members.
struct Servicios {
  std::function<Resultado<reposo::ClaveReposo>()> leer_clave = [] { return reposo::clave_del_proceso().leer(); };
  // Called when the file refuses the key read (it is not the one that opens it), so
  // the next opening asks the store again instead of the held key.
  std::function<void()> olvidar_clave = [] { reposo::clave_del_proceso().olvidar(); };
  std::function<std::filesystem::path()> carpeta;  // default: plataforma::directorio_diagnostico
  std::function<std::optional<bool>()> llavero_ok = [] { return reposo::llavero_ok(); };
  // The one-time conversion of a plain file (tl_db::migrar_a_cifrada); only success
  // or failure matters here.
  std::function<plataforma::Vacio(const std::string& ruta, std::string_view clave)> migrar;
  // The encrypted opening (tl_db::abrir with busy_ms 5000).
  std::function<Resultado<Compartida>(const std::string& ruta, std::string_view clave,
                                      std::optional<std::string> extension)>
      abrir;

  Servicios();
};

class EstadoDb {
 public:
  EstadoDb() = default;
  explicit EstadoDb(Servicios servicios) : servicios_(std::move(servicios)) {}
  EstadoDb(const EstadoDb&) = delete;
  EstadoDb& operator=(const EstadoDb&) = delete;

 private:
  friend Resultado<Compartida> conexion(EstadoDb& estado);

  const Servicios servicios_;
  // Guards db_ and envenenado_. Held through the first opening so that concurrent
  // callers wait for it and share its handle instead of opening the file twice.
  std::mutex mutex_;
  Compartida bd_;
  bool envenenado_ = false;
};

// The shared handle, opening it on first use: key, folder, `abrir_base`.
Resultado<Compartida> conexion(EstadoDb& estado);

// Gate, folder, conversion, extension, opening. Called only by `conexion`.
Resultado<Compartida> abrir_base(const std::filesystem::path& carpeta, std::string_view clave,
                                 const Servicios& servicios = Servicios());

// The loadable extension named by TOVIK_LUNVARE_VEC0: only when the variable is set,
// holds valid UTF-8 and something exists at that path.
std::optional<std::string> extension_vec0();

// Body of `lunvare_db_select`: the rows as the JSON text of an array of objects, run
// as owner 0; the text is the reply as it goes to the page.
Resultado<tl_db::FilasEnTexto> lunvare_db_select(EstadoDb& estado, std::string_view sql,
                                                 const tl_db::Json& params);

// Body of `lunvare_db_execute`: {"rowsAffected": …, "lastInsertId": …}, as owner 0.
Resultado<nlohmann::ordered_json> lunvare_db_execute(EstadoDb& estado, std::string_view sql,
                                                     const tl_db::Json& params);

// The engine's strftime("%Y-%m-%dT%H:%M:%fZ", base, "{segundos} seconds") on the
// calling thread's owner: "now" with 0 reads the clock; a stored time stamp with a
// shift computes another point. Texts: "reloj: {}" (the query failed) and
// "reloj: `{}` no es una fecha que la base entienda" (the base).
Resultado<std::string> ahora(tl_db::Db& base_de_datos, std::string_view base, std::int64_t segundos);

}  // namespace db
