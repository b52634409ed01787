// Start-up module (namespace `lib`).
// What a page (re)load does to the database: the front end's statements act as owner
// 0 of the database gate, and a transaction the old page left open would otherwise
// hold the gate for good and block every back-end thread. The shell's load hook hands
// `deshacer_transaccion_pagina` on the shared database to the page's line (see
// despachador.h), behind the old page's statements.
//
// Called on the page's line. When another owner holds the gate the call waits for it
// like any statement of owner 0. Answers whether an open transaction of owner
// 0 was rolled back; any other failure of the ROLLBACK is answered as its text.
#pragma once

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace lib {

plataforma::Resultado<bool> deshacer_transaccion_pagina(tl_db::Db& bd);

}  // namespace lib
