// bitacora: the back end's event log, `e7c_bitacora.log` in the log folder.
//
// Owns:
//  * the log files `e7c_bitacora.log` and its rotated copies `e7c_bitacora.1.log`
//    (newest) to `e7c_bitacora.3.log` (oldest), all in the log folder;
//  * the log folder, process-wide, behind a mutex; until `iniciar` or
//    `fijar_carpeta` sets it, writers use the application data folder;
//  * the pseudonym salt, 16 random bytes made once per process and never stored, so
//    pseudonyms are stable within one run and cannot be linked across runs;
//  * the fault hook that `iniciar` installs into `plataforma::instalar_gancho_fallo`:
//    a thread that ends in a fault logs `panico`.
//
// One line per event, a flat list of key=value pairs (see `formar_linea`). Every text
// that enters the log (event name, keys, text values) is redacted: chat ids, e-mail
// addresses, user paths (/Users/<login> and /home/<login>), long secrets and long
// numbers become pseudonyms such as "[correo#1a2b3c4d-5e6f7a8b]". Personal values are
// pseudonymised whole. The current file rotates when the next line would take it to
// 262,144 bytes.
//
// Threads: every function is safe from any thread. The folder mutex is held only to
// copy the path. Each append (the size check, a rotation when due, and the line handed
// to the kernel in one write) runs under the append mutex, so this process's threads
// take turns, and under an flock on the current file, so another process writing the
// same folder never rotates the same file twice or a file just rotated.
//
// Failures: `registrar_evento` never fails from the caller's point of view; every
// error (folder, open, rotation, write) is swallowed and the event is lost. Only
// `iniciar` and `fijar_carpeta` report, and only that the folder cannot be created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plataforma/resultado.h"

namespace bitacora {

enum class Nivel { INFO = 0, AVISO = 1, ERROR = 2 };

// "INFO", "AVISO" or "ERROR".
std::string_view nombre_nivel(Nivel nivel);

// A text that must never appear in clear (a phone number, a WhatsApp id).
struct Personal {
  std::string valor;
};

// One field of an event: a short ASCII key and a typed value.
struct CampoBitacora {
  std::string clave;
  std::variant<std::string, std::int64_t, bool, Personal> valor;
};

// Builders that keep the value's kind explicit (a bare "texto" never turns into a bool).
CampoBitacora texto(std::string clave, std::string_view valor);
CampoBitacora entero(std::string clave, std::int64_t valor);
CampoBitacora booleano(std::string clave, bool valor);
CampoBitacora personal(std::string clave, std::string_view valor);

using Campos = std::vector<CampoBitacora>;

// Writes one line into the current log folder. Never fails; errors are dropped.
void registrar_evento(Nivel nivel, std::string_view evento, const Campos& campos = {});

// Sets the log folder to the application data folder and installs the fault hook.
// Fails with "no se pudo crear {}: {}" when the folder cannot be created; the hook is
// installed only when the folder was set.
plataforma::Vacio iniciar();

// Creates the folder with its parents and makes it the log folder, replacing any
// earlier one. Failure: "no se pudo crear {}: {}".
plataforma::Vacio fijar_carpeta(const std::filesystem::path& carpeta);

// The folder `registrar_evento` writes into right now.
std::filesystem::path carpeta_actual();

// The file names of the log, inside the folder.
inline constexpr std::string_view kArchivo = "e7c_bitacora.log";
// The size at which the current file is rotated (bytes, line feed not counted).
inline constexpr std::uint64_t kTopeBytes = 262144;
// Rotated copy n (1 to 3) of the log.
std::string nombre_rotado(int n);

// The text with every chat id, address, user path, long secret and long number
// replaced by its pseudonym; pseudonyms of this run are copied unchanged.
std::string redactar(std::string_view texto);

// "[" kind "#" marker "-" digest "]"; kinds: jid, correo, ruta, secreto, num, pii.
std::string seudonimo(std::string_view tipo, std::string_view valor);

// The 8 hex digits that prove a pseudonym of `tipo` with digest text `digesto` (the
// 8 digits after "-") was made by this process.
std::string marcador(std::string_view tipo, std::string_view digesto);

// Lowercase hex of the first 4 bytes of a digest.
std::string prefijo_hex(std::string_view digesto);

// The quoted form of a text: "\t \n \r \" \\" escaped, other controls as ".".
std::string escapar(std::string_view texto);

// The event's line, without its line feed.
std::string formar_linea(Nivel nivel, std::string_view evento, const Campos& campos);

// Appends the line and a line feed to the log in `carpeta`, rotating first when the
// current file would reach the size limit. Failures: "no se pudo crear {}: {}",
// "no se pudo rotar la bitácora: {}", "no se pudo abrir {}: {}",
// "no se pudo escribir la bitácora: {}".
plataforma::Vacio anexar_linea(const std::filesystem::path& carpeta, std::string_view linea);

// The fault hook's body: logs `panico` at ERROR with `sitio` and `mensaje`.
void registro_panico(std::string_view sitio, std::string_view mensaje);

}  // namespace bitacora
