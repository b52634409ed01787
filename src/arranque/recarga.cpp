#include "arranque/recarga.h"

#include <sqlite3.h>

namespace lib {

plataforma::Resultado<bool> deshacer_transaccion_pagina(tl_db::Db& bd) {
  bd.nueva_pagina();
  auto r = bd.ejecutar_como(tl_db::kDuenoPagina, "ROLLBACK");
  if (r) return true;
  // With no transaction open the engine refuses the ROLLBACK with a plain SQLITE_ERROR
  // (a ROLLBACK that could not run answers SQLITE_BUSY or another code): nothing was
  // left open.
  if (r.error().codigo() == SQLITE_ERROR) return false;
  return plataforma::fallo("no se pudo deshacer la transacción de la página: " + r.error());
}

}  // namespace lib
