// The media record of a journal entry: what the daemon says about a medium it
// downloaded and parked for a message, read into `medio::MedioEntrante`.
//
// Pure functions of their JSON input, safe on any thread. Failures are the texts
// beside each function; a record that fails here is never handed to the media store.
#pragma once

#include <string>
#include <string_view>

#include "almacen/medio.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace canal {

// The trimmed, non-empty text of `clave` in the medium object, or
// "el medio vino sin `{clave}`".
plataforma::Resultado<std::string> campo_texto(const tl_db::Json& medio, std::string_view clave);

// Texts: "el registro de medio vino sin `medio`", "el registro de medio no trae `key.id`",
// "el medio vino sin `bytes`", "el medio vino sin `{}`",
// "el sha256 del medio no son 64 hexadecimales en minúscula".
plataforma::Resultado<medio::MedioEntrante> leer_medio(const tl_db::Json& record);

}  // namespace canal
