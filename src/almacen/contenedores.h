// contenedores: the two sealed file containers, `documentos` and `medios`, and the
// bodies of the four file commands.
//
// Owns the folders `documentos` and `medios` under the application data folder. They
// are flat: every file lies directly in its container. Every file is sealed at rest
// in the envelope of `reposo` under the `contenedores-v1` subkey, with the context
// "{contenedor}/{nombre}", so a file opens only under its own name in its own
// container. A stored file's full path (as text) is both its address and its identity:
// the database keeps it, and `lunvare_fs_listar` gives back the same text.
//
// A container's folder is never followed through a link (into the data folder or out
// of it): the commands and the start-up pass open it without following one, and
// delete, list and read relative to the folder they opened. Nor is a file in it: every
// read opens the file as the bounded reader does (`plataforma::leer_archivo_en`: no
// link, no wait at a FIFO, a regular file of at most the container's ceiling on disk).
//
// Threads: everything is safe from any thread and holds no lock. Two saves of one name
// must not overlap (they would share the temporary file of `reposo::escribir_atomico`);
// reads, deletions and listings need no coordination because files are always
// replaced whole by a rename. The start-up pass runs before the shell starts.
//
// Failures are texts:
//   "contenedor desconocido: {}"            a container name other than the two
//   "nombre de archivo inválido: {}"        a bad file name (saving), a path holding a
//                                           zero byte (reading, deleting), or a path
//                                           without a valid name (reading, the start-up
//                                           pass)
//   "ruta fuera del contenedor {}: {}"      reading or deleting a path whose parent is
//                                           not the container's folder
//   "no se pudo crear {}: {}"               creating a container folder
//   "{} pesa {} bytes, más que el techo de {} del contenedor {}"
//                                           saving more than the container's ceiling
//   "{ruta}: {causa}"                       reading a file that is not a regular file
//                                           (a link, FIFO, socket, folder or device:
//                                           `plataforma::leer_archivo_en`'s texts), or
//                                           that is larger on disk than the ceiling
//   "el contenedor {} ({}) es un enlace simbólico: no se sigue"
//                                           every command and the start-up pass, when
//                                           the container's folder was replaced by a
//                                           link; "… no es una carpeta" when by
//                                           something else
//   "{} lleva la marca de cifrado de 7b …"  start-up pass: a sealed file that does not
//                                           open under its own identity
//   the system's error text alone           reading, deleting, listing
// plus the key-gate ("7a: …"), key, envelope and atomic-write texts of `reposo`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/reposo.h"
#include "plataforma/resultado.h"

namespace contenedores {

using plataforma::Resultado;
using plataforma::Vacio;
using reposo::Bytes;
using reposo::VistaBytes;

inline constexpr std::string_view kDocumentos = "documentos";
inline constexpr std::string_view kMedios = "medios";

// The largest plaintext each container keeps. A medium: as the channel and the outbox
// take one (5 MiB). A document: the uploader and the indexer take 25 MiB, but the file
// commands are the page's own store and keep larger files too; 64 MiB holds every file
// the program writes there and bounds what one read can take. A save above the ceiling
// is refused, and a read takes at most the ceiling plus the envelope's 36 bytes from
// disk (a file that is anything but a regular file, or larger, is refused with its own
// text before a byte of it is read).
inline constexpr std::uint64_t kTechoDocumentosBytes = 64ull << 20;
inline constexpr std::uint64_t kTechoMediosBytes = 5'242'880;
// The plaintext ceiling of a container, and the largest file its folder may hold on
// disk (0 for a name that is no container).
std::uint64_t techo_bytes(std::string_view contenedor);
std::uint64_t techo_en_disco(std::string_view contenedor);

// The container's folder in the application data folder, or "contenedor desconocido: {}".
Resultado<std::filesystem::path> carpeta(std::string_view contenedor);

// True when the path has a parent and it equals the folder, component by component.
bool esta_dentro(const std::filesystem::path& ruta, const std::filesystem::path& carpeta);

// A file name a container accepts: not empty, no "/", "\" or zero character, neither
// "." nor "..", and not of the form of a temporary file of the atomic writer
// (".{x}.7b-{pid}", x being the target's name in files of earlier versions and a hash
// of it now), which the start-up pass removes. Else
// "nombre de archivo inválido: {}".
Vacio validar_nombre(std::string_view nombre);

// The path as callers see it: the text of the path, invalid UTF-8 replaced.
std::string texto_de_ruta(const std::filesystem::path& ruta);

// Seals `bytes` as container/nombre (creating the folder) and returns the full path.
Resultado<std::string> guardar(std::string_view contenedor, std::string_view nombre,
                               VistaBytes bytes, std::string_view clave_maestra);

// Reads and opens a file of the container by its full path.
Resultado<Bytes> leer(std::string_view contenedor, std::string_view ruta,
                      std::string_view clave_maestra);

// The same, with nothing when the container's folder or the file does not exist (and
// only then: a file that is there and cannot be read or opened is a failure), for a
// caller that must tell "not stored" from "not readable now".
Resultado<std::optional<Bytes>> leer_si_esta(std::string_view contenedor, std::string_view ruta,
                                             std::string_view clave_maestra);

// ---------------------------------------------------------------- commands

// The key-state gate of the commands that need the key, then the key itself.
Resultado<reposo::ClaveReposo> clave_tras_la_puerta();

Resultado<std::string> lunvare_fs_guardar(std::string_view contenedor, std::string_view nombre,
                                          VistaBytes bytes);
Resultado<Bytes> lunvare_fs_leer(std::string_view contenedor, std::string_view ruta);
// No key needed. A missing file counts as removed.
Vacio lunvare_fs_borrar(std::string_view contenedor, std::string_view ruta);
// The full paths of the container's regular files (links followed), in byte order.
// A folder that does not exist gives an empty list.
Resultado<std::vector<std::string>> lunvare_fs_listar(std::string_view contenedor);

// ---------------------------------------------------------------- start-up pass

struct Conversion {
  std::uint64_t revisados = 0;   // regular files examined, both containers
  std::uint64_t convertidos = 0;  // of those, plaintext files now sealed
};

// Key gate, key read, then `convertir_carpetas`.
Resultado<Conversion> cifrar_en_reposo();

// Checks `documentos` then `medios`: a sealed file that opens is counted, a plaintext
// file is sealed in place, and a file that carries the envelope header but does not
// open stops the pass. A temporary file of the atomic writer left by a process that no
// longer runs is removed (and logged); one of a running process is left alone. Neither
// is counted. A missing container folder is skipped and not created. Sub-folders are
// passed over; anything else that is not a regular file (a link, wherever it points, a
// FIFO, a socket, a device) and a file larger than the container's ceiling are passed
// over untouched, uncounted and logged as `reposo_archivo_omitido` {archivo, motivo}:
// no read serves them either.
Resultado<Conversion> convertir_carpetas(std::string_view clave_maestra);

// The content of `e7b_reposo.json` for an outcome of the pass: on success
// {"convertidos","pid","reposo_ok":true,"revisados"}, on failure
// {"motivo","reposo_ok":false}; members in ascending byte order.
nlohmann::json informe_reposo(const Resultado<Conversion>& resultado);

// Writes `informe_reposo` of the outcome to `e7b_reposo.json` in the application data
// folder: compact, written in place (not through the atomic writer), creating the
// folder first; every error is ignored.
void escribir_informe_reposo(const Resultado<Conversion>& resultado);
inline constexpr std::string_view kArchivoInforme = "e7b_reposo.json";

// True when the name has the form of a temporary file of the atomic writer and gives
// its pid.
bool es_temporal(std::string_view nombre, long& pid);

}  // namespace contenedores
