// cli: the one runner of the engine's outside command-line tools (the login-status
// and version probes, the isolated provider run, the front end's own login probe),
// the path gate of `lunvare_cli_ejecutar` and that command's body.
//
// A run starts one child through plataforma::Proceso with an environment built
// from nothing (the request's pairs, then the marker `TL_CLI_SONDEO`; a sidecar of
// ours inherits the process's environment instead, with its error output discarded), its own
// working directory, standard input from the request's bytes (written by a thread
// of its own) or the null device, and both outputs read by two threads of their
// own, concurrently, so a child that fills one pipe while we wait on the other
// cannot stall. The caller's thread then blocks until the first of the child's exit,
// the raising of the cancel flag and the time limit, polling none of them (the
// child's pidfd and the flag's descriptor are watched together); at the limit or on a
// cancel the child's process group is killed, and the child is always reaped before
// the record is made (never signalled or waited on after that: its pid may be someone
// else's by then). The child's group ends with the program too (plataforma/guardia.h).
//
// Owns: the process-wide run counter behind the marker values. Each run owns up to
// three unnamed threads: one writer, two readers. They are never joined: the writer
// is detached at once, the readers after a grace of one second shared by both. What
// a thread fills is owned jointly by the run and the thread (`std::shared_ptr`), so
// a reader that outlives its run (a grandchild still holds the pipe) writes into a
// buffer that is still alive, and frees it when it ends.
//
// Threads: every call is safe from any thread; runs on different threads are
// independent. A run blocks its caller for its whole length.
//
// Failures: "no es un ejecutable: {}" when the program is not an existing regular
// file (nothing is started); every other outcome, a child that could not start
// included, is a `ResultadoCli`. The gate: "esta puerta solo ejecuta los CLI del
// producto (claude/codex), no `{}`" and "la ruta del CLI no es un archivo absoluto:
// {}".
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/bandera.h"
#include "plataforma/resultado.h"
#include "plataforma/utf8.h"

namespace cli {

using Entorno = std::vector<std::pair<std::string, std::string>>;

struct PeticionCli {
  std::string programa;                  // path of the executable
  std::vector<std::string> argumentos;   // without the program itself
  std::filesystem::path directorio;      // the child's working directory
  Entorno entorno;                       // the child's whole environment but the marker
  std::optional<std::string> entrada;    // standard input; none: the null device
  std::uint64_t limite_ms = 0;           // from the start of the run; 0 counts as 1
  plataforma::BanderaCompartida cancelar;  // shared with the caller; may be null
  // A sidecar of our own (not an engine CLI): the inherited environment with `entorno`
  // added and no marker, and standard error to the null device (`errores` stays empty).
  bool sidecar = false;
};

// `salida` and `errores` are the keys "stdout" and "stderr" (names the C library
// takes as macros).
struct ResultadoCli {
  std::optional<std::int32_t> status;  // only when the child ended by itself, in time
  std::string salida;
  std::string errores;
  bool agotado = false;    // killed at the time limit
  bool abortado = false;   // killed because the cancel flag was set
  std::optional<std::string> error;  // the child could not start, or its end could not be asked
  bool lanzado = false;    // the child was started (an `error` after that is the exit check's)
  std::uint64_t ms = 0;
  std::vector<std::uint32_t> fugados;  // always empty: leftovers are not looked for
};

inline constexpr const char* kVariableMarca = "TL_CLI_SONDEO";
inline constexpr std::uint64_t kGraciaLectoresMs = 1000;
inline constexpr std::size_t kTrozoLectura = 8192;
inline constexpr std::uint64_t kLimiteMaximoMs = 1'000'000'000'000;  // some 31 years
inline constexpr std::string_view kPermitidas[] = {"HOME", "PATH", "USER", "LANG", "LC_ALL", "TMPDIR"};
// Where the engine CLIs are installed besides PATH, in this order; "~/" is the user's
// home. The probe looks for the executable there and the isolated run puts them on the
// child's PATH.
inline constexpr std::string_view kDirectoriosInstalacion[] = {
    "~/.npm-global/bin", "~/.local/bin", "~/bin", "~/.codex/bin", "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};

// Runs one child to its end, its limit or its cancel (see the contract above).
plataforma::Resultado<ResultadoCli> ejecutar(PeticionCli peticion);

// The simple case: the allow-listed environment, the temporary folder as working
// directory, no input, no cancel flag.
plataforma::Resultado<ResultadoCli> ejecutar_con_entorno(const std::string& programa,
                                                         const std::vector<std::string>& argumentos,
                                                         std::uint64_t limite_ms);

// The allow-listed variables that are set in this process and hold valid UTF-8.
Entorno entorno_permitido();
// This process's variable when it is set and valid UTF-8.
using plataforma::variable_texto;

// A child's exit code as the failure texts write it: "Some(2)", or "None" when it
// ended without one (a signal).
std::string codigo_de_salida(const std::optional<std::int32_t>& codigo);

// "tl-sondeo-{pid}-{nanoseconds}-{run counter}"; takes one value of the counter.
std::string nueva_marca();

// True for an existing regular file, links followed. A path holding a zero byte names
// nothing (the system would read it only up to the zero).
bool es_archivo_regular(const std::string& ruta);

// The gate of `lunvare_cli_ejecutar`: the last component exactly "claude" or
// "codex", and an absolute path naming an existing regular file.
plataforma::Vacio validar_ruta(const std::string& ruta);

// {"status","stdout","stderr","agotado","abortado","error","ms","fugados"}.
nlohmann::ordered_json serializar_resultado(const ResultadoCli& r);

// The work of `lunvare_cli_ejecutar` once the gate let it through.
plataforma::Resultado<nlohmann::ordered_json> lunvare_cli_ejecutar(const std::string& ruta,
                                                                   const std::vector<std::string>& argv,
                                                                   std::uint64_t limite_ms);

}  // namespace cli
