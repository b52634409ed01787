// Whole files: the one way the back end reads a whole file and writes one in place.
//
// Every descriptor is opened close-on-exec (through `abrir`), so no file leaks into a
// child started meanwhile.
//
// Threads: safe from any thread; two writers of one path at once leave one of the two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "plataforma/bytes.h"
#include "plataforma/resultado.h"

namespace plataforma {

// The whole file, read to its end (retrying EINTR), as bytes or as text. Failure: the
// cause alone (open's or read's errno text); callers add the step and the path.
Resultado<Bytes> leer_archivo(const std::filesystem::path& ruta);
Resultado<std::string> leer_archivo_texto(const std::filesystem::path& ruta);

// Rewrites a file whole, in place (mode 0600 when it is created): for diagnostic
// files, which are evidence, so a torn one is no worse than a missing one (durable
// files go through the durable replace instead). Failure: the cause alone (open's
// errno text, or the write's "write: …"); most callers ignore it.
Vacio escribir_en_sitio(const std::filesystem::path& ruta, std::string_view texto);

}  // namespace plataforma
