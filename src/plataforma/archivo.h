// Whole files: the one way the back end reads a whole file, writes one in place, and
// flushes a file and its folder for the durable replace.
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
// The same for the file `nombre` of the folder open as `carpeta` (openat(2)).
Resultado<Bytes> leer_archivo_en(int carpeta, const std::string& nombre);

// Rewrites a file whole, in place (mode 0600 when it is created): for diagnostic
// files, which are evidence, so a torn one is no worse than a missing one (durable
// files go through the durable replace instead). Failure: the cause alone (open's
// errno text, or the write's "write: …"); most callers ignore it.
Vacio escribir_en_sitio(const std::filesystem::path& ruta, std::string_view texto);

// The durable replace, one recipe for every file the program writes for itself (the
// containers' files through `reposo::escribir_atomico`, the encrypted copy of the
// database conversion, the updater's new program):
//   1. the new bytes go to a temporary file in the target's own folder (a rename is
//      atomic only within one file system);
//   2. `sincronizar` of that file puts them on disk before the rename makes them
//      visible, so a crash cannot leave the target with its new name and old or
//      missing blocks;
//   3. rename(2) over the target;
//   4. `sincronizar_carpeta_de` the target makes the rename itself survive a crash.
// Each caller keeps its own failure texts and its own cleaning up of the temporary.

// fsync(2) of an open file, retrying EINTR. Failure: the errno text alone.
Vacio sincronizar(int fd);
// The same for a file by its path, opened read-only for it. Failure: open's or fsync's
// errno text alone.
Vacio sincronizar_archivo(const std::filesystem::path& ruta);
// fsync(2) of the folder that holds `ruta` ("." for a bare name), after the rename. A
// folder that cannot be opened, or whose file system cannot flush a folder (EINVAL,
// ENOTSUP), is left as is: the rename is then as durable as that system makes it.
// Failure: fsync's errno text alone.
Vacio sincronizar_carpeta_de(const std::filesystem::path& ruta);

}  // namespace plataforma
