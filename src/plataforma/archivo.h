// Whole files: the one way the back end reads a whole file, writes one in place, and
// flushes a file and its folder for the durable replace.
//
// Every descriptor is opened close-on-exec (through `abrir`), so no file leaks into a
// child started meanwhile.
//
// Threads: safe from any thread; two writers of one path at once leave one of the two.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "plataforma/bytes.h"
#include "plataforma/resultado.h"

namespace plataforma {

// The whole file, read to its end (retrying EINTR), as bytes or as text. Failure: the
// cause alone (open's or read's errno text); callers add the step and the path. For
// files the program itself made or ships (its assets, an update it downloaded, /proc):
// what lies in the data folder goes through the bounded reader below.
Resultado<Bytes> leer_archivo(const std::filesystem::path& ruta);
Resultado<std::string> leer_archivo_texto(const std::filesystem::path& ruta);

// The bounded reader: how every file of the data folder is read (parked media,
// container files, the channel's handshake and pid files), since anybody who can write
// there may leave something that is not the file it should be. The file is
//   1. opened without following a link as its last component (O_NOFOLLOW), without
//      waiting for a writer at a FIFO (O_NONBLOCK), never as a controlling terminal and
//      close-on-exec;
//   2. checked on the opened descriptor (fstat), not on the name, so a file swapped
//      between a look and the open is judged by what was opened: it must be a regular
//      file of at most `techo_bytes`;
//   3. read to at most `techo_bytes` + 1 bytes: a file that grows while it is read is
//      refused, never followed.
// A FIFO, a socket, a folder, a device or a link (dangling or not, wherever it points)
// gives its answer at once, without reading a byte; a sparse file is judged by its
// size, not by the blocks it holds.
struct ErrorLectura {
  enum class Causa {
    NoEsta,       // no such file (ENOENT, or ENOTDIR in its path)
    NoEsArchivo,  // a link, FIFO, socket, folder or device in the file's place
    PasaElTecho,  // larger than the bound, on disk or while it was read
    Sistema,      // any other failure of open, fstat or read
  };
  Causa causa = Causa::Sistema;
  std::string texto;       // the cause alone, in Spanish; callers add the step and path
  std::uint64_t bytes = 0;  // PasaElTecho: the size seen (at least techo + 1)

  // Whether the same file fails the same way on every try (`Fallo::definitivo`): a
  // file of the wrong kind or size; a missing one or a system failure may pass.
  bool definitivo() const { return causa == Causa::NoEsArchivo || causa == Causa::PasaElTecho; }
  // As a `Fallo` with `texto`, definitive when `definitivo()`.
  Fallo como_fallo() const;
};
template <class T>
using Lectura = std::expected<T, ErrorLectura>;

// Texts: "es un enlace simbólico: no se sigue", "no es un archivo regular: es una FIFO"
// (un socket, una carpeta, un dispositivo), "pesa {} bytes, más que el techo de {}",
// "creció mientras se leía, más allá del techo de {} bytes", or the errno text.
Lectura<Bytes> leer_archivo_acotado(const std::filesystem::path& ruta, std::uint64_t techo_bytes);
Lectura<std::string> leer_texto_acotado(const std::filesystem::path& ruta, std::uint64_t techo_bytes);
// The same for the entry `nombre` of the folder open as `carpeta` (openat(2)).
Lectura<Bytes> leer_archivo_en(int carpeta, const std::string& nombre, std::uint64_t techo_bytes);

// Rewrites a file whole, in place (mode 0600 when it is created): for diagnostic
// files, which are evidence, so a torn one is no worse than a missing one (durable
// files go through the durable replace instead). Only a regular file is written: a
// link (not followed), a FIFO (not waited at) or anything else in its place is left as
// it is, with the bounded reader's texts. Failure: the cause alone (open's errno text,
// the write's "write: …", or what stands there); most callers ignore it.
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
