// Start-up module (namespace `lib`).
// The front end built into this program: the asset table's descriptor, generated at
// build time from the front end's build folder. Defined by the page of the program's
// configuration (`<name>_pagina` of tl_configuracion, ajustes.cmake), which the program
// links. Safe from any thread; it only points at static data.
#pragma once

#include "arranque/activos.h"

namespace lib {

DescriptorActivos descriptor_activos();

}  // namespace lib
