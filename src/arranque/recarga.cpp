#include "arranque/recarga.h"

namespace lib {

plataforma::Resultado<bool> deshacer_transaccion_pagina(tl_db::Db& db) {
  auto r = db.ejecutar_como(kDuenoPagina, "ROLLBACK");
  if (r) return true;
  // With no transaction open the engine refuses the ROLLBACK: nothing was left open.
  if (r.error().find("no transaction is active") != std::string::npos) return false;
  return plataforma::fallo("no se pudo deshacer la transacción de la página: " + r.error());
}

}  // namespace lib
