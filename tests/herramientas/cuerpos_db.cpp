// Database command bodies for the test tool: the back end's own, on the shared
// database state, with the at-rest key given by the tool instead of the credential
// store.
#include "almacen/db.h"
#include "clave_prueba.h"
#include "cuerpos.h"

namespace servidor {

namespace {

db::EstadoDb& estado() {
  static db::EstadoDb e([] {
    db::Servicios s;
    s.leer_clave = []() -> plataforma::Resultado<reposo::ClaveReposo> {
      return reposo::ClaveReposo(std::string(kClaveDePrueba), reposo::Origen::Recuperada);
    };
    s.llavero_ok = []() -> std::optional<bool> { return true; };
    return s;
  }());
  return e;
}

}  // namespace

Resultado<tl_db::FilasEnTexto> lunvare_db_select(std::string_view sql, const tl_db::Json& params) {
  return db::lunvare_db_select(estado(), sql, params);
}

Resultado<nlohmann::ordered_json> lunvare_db_execute(std::string_view sql, const tl_db::Json& params) {
  return db::lunvare_db_execute(estado(), sql, params);
}

Resultado<db::Compartida> base() { return db::conexion(estado()); }

}  // namespace servidor
