/*
 * Opens one shared database handle on first use and runs the page's statements through it. Both
 * page commands go through conexion, which reads the key and has abrir_base prepare and open the
 * file; later calls get the stored handle. The outside steps are functions held in Servicios, so
 * each can be swapped. The clock function stands apart: it works on a handle its caller already
 * has.
 */
#include "almacen/db.h"

#include <cstdlib>
#include <exception>
#include <system_error>

#include <sqlite3.h>

#include "plataforma/directorio.h"
#include "plataforma/utf8.h"

namespace db {

using plataforma::fallo;

Servicios::Servicios()
    : carpeta([] { return plataforma::directorio_diagnostico(); }),
      migrar([](const std::string& ruta, std::string_view clave) -> plataforma::Vacio {
        // Only the outcome is passed on; the conversion's own result value is dropped to fit the
        // Vacio signature.
        auto r = tl_db::migrar_a_cifrada(ruta, clave);
        if (!r) return fallo(r.error());
        return {};
      }),
      abrir([](const std::string& ruta, std::string_view clave, std::optional<std::string> extension) {
        return tl_db::abrir(ruta, clave, std::move(extension), tl_db::kBusyMs);
      }) {}

Resultado<Compartida> conexion(EstadoDb& estado) {
  std::lock_guard<std::mutex> cerrojo(estado.mutex_);
  if (estado.envenenado_) return fallo(std::string(kEnvenenado));
  // A stored handle returns before the key is read, so the key and the gate count only while
  // nothing is open yet.
  if (estado.bd_) return estado.bd_;
  try {
    auto clave = estado.servicios_.leer_clave();
    if (!clave) return fallo(clave.error());
    const std::filesystem::path carpeta = estado.servicios_.carpeta();
    auto abierta = abrir_base(carpeta, clave->texto, estado.servicios_);
    if (!abierta) {
      // Not the key of this file: the store's may have changed since it was read.
      if (abierta.error().codigo() == SQLITE_NOTADB && estado.servicios_.olvidar_clave)
        estado.servicios_.olvidar_clave();
      return abierta;
    }
    estado.bd_ = std::move(*abierta);
    // The caller gets its own shared_ptr copy, so it can use the handle after the mutex is
    // released.
    return estado.bd_;
  } catch (const std::exception& e) {
    estado.envenenado_ = true;
    return fallo(std::string("abrir la base: ") + e.what());
  } catch (...) {
    estado.envenenado_ = true;
    return fallo("abrir la base: fallo inesperado");
  }
}

Resultado<Compartida> abrir_base(const std::filesystem::path& carpeta, std::string_view clave,
                                 const Servicios& servicios) {
  // The gate comes first, so a refusal leaves the disk untouched: no folder made, no file
  // converted.
  if (auto puerta = reposo::puerta_llavero(servicios.llavero_ok()); !puerta) return fallo(puerta.error());
  if (auto creada = plataforma::crear_directorio(carpeta); !creada) return fallo(creada.error());
  const std::string ruta = (carpeta / kArchivoBase).string();
  if (auto m = servicios.migrar(ruta, clave); !m) return fallo(m.error());
  auto bd = servicios.abrir(ruta, clave, extension_vec0());
  // Set before conexion stores the handle, with its mutex still held, so no page statement can run
  // ahead of it.
  if (bd) (*bd)->fijar_version_esquema(kVersionEsquema);
  return bd;
}

std::optional<std::string> extension_vec0() {
  const char* valor = std::getenv(kVariableVec0);
  if (!valor) return std::nullopt;
  std::string ruta(valor);
  if (plataforma::utf8_reparado(ruta) != ruta) return std::nullopt;
  // With an error_code a failed look-up counts as absent; the throwing overload would poison the
  // state from inside conexion.
  std::error_code ec;
  if (!std::filesystem::exists(ruta, ec)) return std::nullopt;
  return ruta;
}

Resultado<tl_db::FilasEnTexto> lunvare_db_select(EstadoDb& estado, std::string_view sql,
                                                 const tl_db::Json& params) {
  auto base = conexion(estado);
  if (!base) return fallo(base.error());
  return (*base)->consultar_texto_como(tl_db::kDuenoPagina, sql, params);
}

Resultado<nlohmann::ordered_json> lunvare_db_execute(EstadoDb& estado, std::string_view sql,
                                                     const tl_db::Json& params) {
  auto base = conexion(estado);
  if (!base) return fallo(base.error());
  auto r = (*base)->ejecutar_como(tl_db::kDuenoPagina, sql, params);
  if (!r) return fallo(r.error());
  // The ordered type keeps insertion order, as in {"rowsAffected":2,"lastInsertId":7}; plain json
  // would sort the members.
  nlohmann::ordered_json respuesta;
  respuesta["rowsAffected"] = r->cambios;
  respuesta["lastInsertId"] = r->ultimo_rowid;
  return respuesta;
}

Resultado<std::string> ahora(tl_db::Db& base_de_datos, std::string_view base, std::int64_t segundos) {
  // One value per placeholder, in order; segundos = -90 becomes the modifier "-90 seconds".
  const tl_db::Json params = {"%Y-%m-%dT%H:%M:%fZ", base, std::to_string(segundos) + " seconds"};
  auto filas = base_de_datos.consultar("SELECT strftime(?, ?, ?) AS t", params);
  if (!filas) return fallo("reloj: " + filas.error());
  if (!filas->empty()) {
    const auto& fila = filas->front();
    // strftime yields NULL for a base it cannot parse, so a t that is not a string falls through
    // to the error below.
    if (auto t = fila.find("t"); t != fila.end() && t->is_string()) return t->get<std::string>();
  }
  return fallo("reloj: `" + std::string(base) + "` no es una fecha que la base entienda");
}

}  // namespace db
