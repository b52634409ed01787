// Database command bodies for the test tool: owner 0 on one shared handle.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "arranque/directorio.h"
#include "cuerpos.h"

namespace servidor {

using plataforma::fallo;

namespace {

constexpr tl_db::Dueno kDuenoFrontEnd = 0;
constexpr int kEsperaMs = 5000;

// The one handle of the process, opened on first use like the back end's own; a
// failed opening stores nothing, so the next command tries again.
Resultado<std::shared_ptr<tl_db::Db>> conexion() {
  static std::shared_ptr<tl_db::Db> db;
  if (db) return db;
  const std::filesystem::path carpeta = lib::directorio_diagnostico();
  if (auto c = lib::crear_directorio(carpeta); !c) return fallo(c.error());
  const std::string ruta = (carpeta / "lunvare.db").string();
  sqlite3* conn = nullptr;
  int rc = sqlite3_open_v2(ruta.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    std::string texto = "open: " + std::string(conn ? sqlite3_errmsg(conn) : sqlite3_errstr(rc));
    sqlite3_close_v2(conn);
    return fallo(texto);
  }
  sqlite3_extended_result_codes(conn, 1);
  sqlite3_busy_timeout(conn, kEsperaMs);
  db = std::make_shared<tl_db::Db>(ruta, conn);
  return db;
}

}  // namespace

Resultado<tl_db::Json> lunvare_db_select(std::string_view sql, const tl_db::Json& params) {
  auto db = conexion();
  if (!db) return fallo(db.error());
  return (*db)->consultar_como(kDuenoFrontEnd, sql, params);
}

Resultado<nlohmann::ordered_json> lunvare_db_execute(std::string_view sql, const tl_db::Json& params) {
  auto db = conexion();
  if (!db) return fallo(db.error());
  auto r = (*db)->ejecutar_como(kDuenoFrontEnd, sql, params);
  if (!r) return fallo(r.error());
  nlohmann::ordered_json respuesta;
  respuesta["rowsAffected"] = r->cambios;
  respuesta["lastInsertId"] = r->ultimo_rowid;
  return respuesta;
}

}  // namespace servidor
