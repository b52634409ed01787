// Start-up module (namespace `lib`).
// The start-up record: what the machine looked like when the program started, the
// probes that measure it, the heartbeat child, and the bodies of `runtime_info` and
// `ui_ready`.
//
// Owns:
//  * `RuntimeInfo`, built once by `recolectar_runtime_info` on the start-up thread
//    before any gate, then handed whole to the shell's managed state and never
//    changed;
//  * the files `e1f_report.json` (pretty JSON, at TOVIK_LUNVARE_E1F_REPORT when set),
//    `e1a_ui_ready.json` (written by `ui_ready`); `e1f_heartbeat.json` is written only
//    by the heartbeat child;
//  * the heartbeat slot: one mutex over the optional heartbeat child. `guardar_latido`
//    fills it (a new child replaces, and kills, an earlier one); `matar_latido` empties
//    it, kills the child's group and reaps it.
//
// The probes of one collection run side by side, each on a thread of its own, and the
// collection waits for all of them (each without a time limit) before it answers the
// record, which holds them in its fixed order whatever order they ended in; a
// program that cannot be started is a record with `launched` false and the system's
// text in `stderr`, never a failure. Captured outputs of `ejecutar_sonda` are cut to
// 400 characters plus "…"; those of the Node JIT probe stay whole.
//
// Threads: the collection on any thread (the program runs it on one of its own while
// the start's gates pass and the window is built), its probes on threads of their own
// that share nothing; the heartbeat slot and `ui_ready` from any thread.
//
// Failures: only `ui_ready` reports one (the system's text of creating the folder or
// writing the file). Writing the report ignores every error.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/proceso.h"
#include "plataforma/resultado.h"

namespace lib {

inline constexpr std::size_t kLimiteSonda = 400;  // characters of a captured output
inline constexpr const char* kVariableInforme = "TOVIK_LUNVARE_E1F_REPORT";
inline constexpr const char* kArchivoInforme = "e1f_report.json";
inline constexpr const char* kArchivoLatido = "e1f_heartbeat.json";
inline constexpr const char* kArchivoUiReady = "e1a_ui_ready.json";
inline constexpr const char* kSinPath = "(sin PATH)";
inline constexpr const char* kPathPorDefecto = "/usr/bin:/bin";
// Linux neither signs executables nor checks a signature when it loads one; what this
// program installs is checked by the updater (its Ed25519 signature) beforehand.
inline constexpr const char* kCodesign =
    "(no aplica: Linux no firma los ejecutables ni comprueba una firma al cargarlos; el "
    "actualizador verifica la firma Ed25519 de cada descarga antes de instalarla)";
inline constexpr const char* kBindingOnnx = "onnxruntime_binding.node";
inline constexpr int kPeriodoLatidoMs = 1000;

// One probe: keys `program`, `launched`, `exit_code`, `stdout`, `stderr` in this order.
struct SondaProceso {
  std::string program;
  bool launched = false;
  std::optional<std::int32_t> exit_code;  // empty: not started, or ended by a signal
  std::string salida;   // `stdout`
  std::string errores;  // `stderr`
};

// "(no se encontró {} en ninguna ruta absoluta candidata)", not launched, empty texts.
SondaProceso sonda_no_encontrada(std::string_view programa);
nlohmann::ordered_json a_json(const SondaProceso& s);

// The 19 keys, in the order of the members.
struct RuntimeInfo {
  std::string exe;
  std::string path_env;
  bool launched_from_gui = false;
  std::int64_t ppid = -1;
  std::string arch = "x86_64";
  std::uint32_t pid = 0;
  std::string codesign_flags = kCodesign;
  std::optional<SondaProceso> node_jit;
  SondaProceso node_by_name;
  std::optional<std::int64_t> node_daemon_pid;
  std::string heartbeat_path;
  std::string report_path;
  std::string run_nonce;
  SondaProceso python_probe;
  std::optional<SondaProceso> embeddings_probe;
  std::string embeddings_stage;
  SondaProceso cli_native;
  SondaProceso cli_shebang_gui_path;
  SondaProceso cli_shebang_con_node;
};

nlohmann::ordered_json a_json(const RuntimeInfo& r);

// ---------------------------------------------------------------- probes

// The text when it has at most 400 Unicode scalar values, else its first 400 and "…".
std::string recortar_texto(std::string_view texto);

// Runs the program (a path, or a bare name looked up in PATH) with empty stdin,
// capturing both outputs, to its end. With `carpeta_extra` the child's PATH is
// "{carpeta}:{PATH}" ("/usr/bin:/bin" standing in for an unset PATH).
SondaProceso ejecutar_sonda(const std::string& programa, const std::vector<std::string>& argumentos,
                            const std::optional<std::string>& carpeta_extra = std::nullopt);

// The Node JIT workload (2000 calls of a 5000-step loop), printing
// {"jit_ok","arch","node"}; outputs are kept whole.
SondaProceso sondear_node_jit(const std::string& node);

// "{HOME}/.npm-global/bin/{}", "{HOME}/.local/bin/{}", "/opt/homebrew/bin/{}",
// "/usr/local/bin/{}"; HOME falls back to "/tmp" as for the data folder.
std::array<std::string, 4> candidatos_cli(std::string_view herramienta);

// The first candidate that exists and whose path is valid text.
std::optional<std::string> primer_candidato(std::string_view herramienta);

// The Node executable, as the channel daemon's launch finds it.
std::optional<std::string> buscar_node();

// ---------------------------------------------------------------- collection

// Where things go, computed from the environment; tests may point them elsewhere.
struct AjustesRecoleccion {
  std::optional<std::string> node;  // empty: as `buscar_node` finds it (see `buscar`)
  bool buscar = true;               // false: treat Node as not found unless `node` is set
  bool lanzar_latido = true;
};

// The whole collection, from the program's own path to the report, starting the
// heartbeat child (kept in the slot) when Node was found. Creates the data folder,
// ignoring errors.
RuntimeInfo recolectar_runtime_info(const AjustesRecoleccion& ajustes = {});

// The report text: two-space indentation, ": " between key and value.
std::string texto_informe(const RuntimeInfo& r);
// Creates the report's folder and writes the text at `report_path`; errors ignored.
void escribir_informe(const RuntimeInfo& r);

// ---------------------------------------------------------------- heartbeat

// The script of the heartbeat child: every 1000 ms it exits when its parent is no
// longer `padre`, else replaces the file with {"tick","pid","parent","nonce","ts"}.
std::string guion_latido(const std::string& ruta, pid_t padre, const std::string& nonce);
plataforma::Resultado<plataforma::Proceso> lanzar_latido(const std::string& node, const std::string& ruta,
                                                         const std::string& nonce);
// Stores the child in the heartbeat slot; a child already there is killed and reaped.
void guardar_latido(plataforma::Proceso hijo);
// Takes the child out of the slot, kills its group and reaps it; nothing when empty.
void matar_latido();
// The pid of the child in the slot, if any.
std::optional<pid_t> pid_latido();

// ---------------------------------------------------------------- commands

RuntimeInfo clonar_runtime_info(const RuntimeInfo& r);
// Compact JSON, 19 keys in order.
std::string escribir_runtime_info(const RuntimeInfo& r);

// Writes `e1a_ui_ready.json` ({"arch","exe","pid","theme","ui_rendered":true,
// "version_shown"}) in the data folder and answers its path.
plataforma::Resultado<std::string> ui_ready(const RuntimeInfo& r, const nlohmann::json& theme_probe,
                                            const std::string& version_shown);

}  // namespace lib
