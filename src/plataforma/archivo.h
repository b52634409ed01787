// Whole files: the one way the back end writes a file in place.
//
// Every descriptor is opened close-on-exec (through `abrir`), so no file leaks into a
// child started meanwhile.
//
// Threads: safe from any thread; two writers of one path at once leave one of the two.
#pragma once

#include <filesystem>
#include <string_view>

#include "plataforma/resultado.h"

namespace plataforma {

// Rewrites a file whole, in place (mode 0600 when it is created): for diagnostic
// files, which are evidence, so a torn one is no worse than a missing one (durable
// files go through the durable replace instead). Failure: the cause alone (open's
// errno text, or the write's "write: …"); most callers ignore it.
Vacio escribir_en_sitio(const std::filesystem::path& ruta, std::string_view texto);

}  // namespace plataforma
