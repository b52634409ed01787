// Start-up module (namespace `lib`).
// The whole life of the process: the start in its fixed order with its three gates,
// the shell's run, and the exit steps.
//
// Order of `run`: the single-instance check first (a later start while one runs asks
// the running one for its window and ends with 0, having run no step below); collect
// the start-up record and write its report; the credential store (`LLAVERO_OK`
// recorded before any file is written; failure: `e7a_llavero.json`, exit 78); the data folder and the sealing pass of the containers (failure:
// `e7b_reposo.json`, exit 79); the loan folder (`e3k_prestamo.json`, never fatal); the
// event log with its fault hook (exit 80 when it cannot be opened), then the event
// `arranque`; the shell context on its 8 MiB thread (exit 101 on a fault); the shell,
// with `RuntimeInfo` and an empty `EstadoDb` as its managed state, the dispatcher, the
// setup hook and the exit handler; then the loop.
//
// Exit steps (the shell's exit handler, on the loop's thread): kill the heartbeat
// child, stop the channel daemon when the channel service was ever created, stop the
// embeddings sidecar. The process then ends with nothing destroyed: the threads that
// still run keep every object they reach (`terminar_tras_el_bucle`).
//
// Threads: `run` on the process's main thread only; it never returns. The gate-file
// writers are safe from any thread. A fault of the start-up thread ends the process
// with 101 (logged as `panico` once the event log is open).
//
// Failures: every gate's failure ends the process with its code and says its one-line
// text on standard error, the same text its file holds (the event log's gate, which
// has no file, and the start's faults, 101, included); a diagnostic file that cannot
// be written never changes the outcome.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "arranque/aplicacion.h"
#include "arranque/despachador.h"

namespace lib {

inline constexpr int kSalidaLlavero = 78;
inline constexpr int kSalidaReposo = 79;
inline constexpr int kSalidaBitacora = 80;
inline constexpr int kSalidaPanico = 101;

inline constexpr const char* kArchivoLlavero = "e7a_llavero.json";
inline constexpr const char* kArchivoReposo = "e7b_reposo.json";
inline constexpr const char* kArchivoPrestamo = "e3k_prestamo.json";
inline constexpr const char* kFalloShell = "error al arrancar Tovik Lunvare";
// What a later start says on standard error before it goes (exit 0): the running
// program was reached on this session's bus, or only its lock in the data folder was.
inline constexpr const char* kYaEnMarchaActivada = "Tovik Lunvare ya está en marcha: se muestra su ventana";
inline constexpr const char* kYaEnMarcha = "Tovik Lunvare ya está en marcha";

// What the start hands to subsystems that plug in from elsewhere. Empty members do
// nothing (no pump, no channel to stop, no sidecar).
struct ServiciosArranque {
  // Body of the pump thread, started by the setup hook.
  std::function<void(Aplicacion&)> bombeo;
  // Stops the channel daemon if the channel service was ever created.
  std::function<void()> parar_canal;
  // Kills and reaps the embeddings sidecar if one runs.
  std::function<void()> detener_sidecar;
  ServiciosComandos comandos;
};

// Compact JSON (members in ascending byte order) written in place in the data folder,
// creating the folder first; every error ignored.
void escribir_llavero(const nlohmann::json& valor);
void escribir_reposo(const nlohmann::json& valor);
void escribir_prestamo(const nlohmann::json& valor);

// The exit steps.
void al_salir(const ServiciosArranque& servicios);

class Shell;
// The end of the process once the shell's loop came back with `codigo` (its exit
// handler has run): the heartbeat goes, then the process ends, destroying nothing on
// the way. The shell, its application object and the managed state stay to the end:
// the threads that are never stopped (the pump, the turn workers, the blocking pool's
// workers) reach them until the process is gone.
[[noreturn]] void terminar_tras_el_bucle(std::unique_ptr<Shell> shell, int codigo);

// The program: `argumentos` is argv (kept for a restart; "--automation" lets WebDriver
// drive the window).
[[noreturn]] void run(ServiciosArranque servicios, std::vector<std::string> argumentos);

}  // namespace lib
