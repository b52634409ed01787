// aislado: one run of an outside AI CLI (`claude` or `codex`) on one prompt, inside
// a throw-away home made for that run, and the body of `lunvare_motor_generar`.
//
// A run checks the provider, makes the home, builds the argument list and the
// environment from nothing, runs the child through cli::ejecutar with the prompt on
// standard input, takes the answer (claude: standard output; codex: the file
// "ultimo.txt" it writes in the home, else its standard output), counts what the
// tool left in the home, removes the project folder the tool keeps for that home
// under the user's "~/.claude/projects", and always removes the home. codex reaches
// the user's "~/.codex" through CODEX_HOME, or, on an account without one, an empty
// folder of its own inside the home (`dar_carpeta_codex`).
//
// Owns: the folder "tovik-lunvare-motor" under the temporary folder (created mode
// 0700 and never removed; refused when it is a link or belongs to another user),
// the per-run homes inside it (mode 0700, removed when the run ends, whatever
// happened), and the process-wide counter behind the home names. Removing a home
// or a project folder never follows a link: a link inside is removed, not what it
// points at.
//
// Threads: every call is safe from any thread; runs may overlap (the pid, the time
// in nanoseconds and the counter keep their homes, and so their project folders,
// apart). A run blocks its caller for its whole length.
//
// Failures: "'{}' no es un proveedor con contrato de aislamiento demostrado
// (claude|codex)"; "no se pudo crear la casa aislada: {}"; "no es un ejecutable: {}"
// (the runner's); "me niego a purgar: el directorio de proyecto '{}' no lleva la
// marca '{}', así que no es una casa de este módulo"; "no se pudo purgar {}: {}".
// Every outcome of the child itself (not started, out of time, cancelled, failed,
// silent) is a `ResultadoMotor` for the caller to judge.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "motor/cli.h"
#include "plataforma/resultado.h"

namespace aislado {

inline constexpr const char* kMarcaCasa = "tovik-lunvare-motor";
inline constexpr const char* kArchivoRespuesta = "ultimo.txt";
inline constexpr std::uint64_t kLimitePorDefectoMs = 120000;

enum class Proveedor { claude, codex };
std::string_view texto(Proveedor p);

// The throw-away home; the folder goes with the record (errors ignored).
class CasaAislada {
 public:
  explicit CasaAislada(std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {}
  CasaAislada(CasaAislada&& o) noexcept : carpeta_(std::move(o.carpeta_)), borrar_al_soltar_(o.borrar_al_soltar_) {
    o.borrar_al_soltar_ = false;
  }
  CasaAislada& operator=(CasaAislada&&) = delete;
  CasaAislada(const CasaAislada&) = delete;
  CasaAislada& operator=(const CasaAislada&) = delete;
  ~CasaAislada();
  const std::filesystem::path& carpeta() const { return carpeta_; }

 private:
  std::filesystem::path carpeta_;
  bool borrar_al_soltar_ = true;
};

struct InvocacionAislada {
  std::string programa;
  std::vector<std::string> argv;
  std::filesystem::path casa;
  cli::Entorno entorno;
  std::optional<std::filesystem::path> archivo_respuesta;  // codex only
  std::uint64_t limite_ms = 0;
  Proveedor proveedor = Proveedor::claude;
  bool cercado = false;  // no run is enclosed in a sandbox profile
};

struct TrazaAislamiento {
  std::string proveedor;
  std::string ruta;
  std::vector<std::string> argv;
  std::string cwd;
  std::vector<std::string> claves_env;  // sorted; the runner's marker is not among them
  bool prompt_en_argv = false;
  std::uint64_t prompt_bytes = 0;
  bool casa_marcada = false;
  std::uint64_t entradas_en_casa = 0;
  std::optional<std::string> rastro_purgado;
  bool cercado = false;
};

struct ResultadoMotor {
  cli::ResultadoCli salida;
  std::string texto;  // the answer, white space trimmed at both ends
  TrazaAislamiento traza;
};

// "claude" when the lower-cased name holds it, else "codex" when it holds that.
std::optional<Proveedor> proveedor_de(std::string_view bin);

// Makes "{base}/tovik-lunvare-motor/{pid}-{nanoseconds}-{counter}".
plataforma::Resultado<CasaAislada> crear_casa(const std::filesystem::path& base);

InvocacionAislada armar_invocacion(Proveedor proveedor, const std::string& ruta, const std::filesystem::path& casa,
                                   std::string_view home, std::uint64_t limite_ms);
std::string armar_path(std::string_view ruta, std::string_view home);
TrazaAislamiento armar_traza(const InvocacionAislada& invocacion, std::string_view prompt);
std::uint64_t contar_entradas(const std::filesystem::path& casa, const std::vector<std::filesystem::path>& esperadas);
std::string nombre_de_proyecto(std::string_view texto);
// The removed folder as text, nothing when there was none, or a failure text.
plataforma::Resultado<std::optional<std::string>> purgar_casa(const std::filesystem::path& raiz_proyectos,
                                                              const std::filesystem::path& casa);

// codex refuses a CODEX_HOME that does not exist, which on a fresh account (no
// "~/.codex" yet) would read as a broken tool. When the invocation's CODEX_HOME is
// not an existing folder (links followed), it is pointed at an empty ".codex" made
// inside the run's home (mode 0700): codex then answers as it does without a login,
// and nothing is written among the user's own files. Answers that folder (an expected
// entry of the home), or nothing when CODEX_HOME was kept, is not set, or the folder
// could not be made.
std::optional<std::filesystem::path> dar_carpeta_codex(InvocacionAislada& invocacion);

// One run, with `home` the user's home (may be empty) and an optional cancel flag.
plataforma::Resultado<ResultadoMotor> ejecutar_aislado(std::string_view bin, const std::string& ruta,
                                                       std::string_view prompt, std::uint64_t limite_ms,
                                                       std::string_view home,
                                                       plataforma::BanderaCompartida cancelar = nullptr);

// How a run that did not answer reads, first match wins: cancelled (`abortado`, the
// given text), "{bin} no contestó en {limite_ms} ms", "{bin} no se pudo ejecutar:
// {error}", "{bin} salió con Some(n)" (or None); none for a run that ended with status
// 0. The answer's text is not judged here.
std::optional<std::string> fallo_de_ejecucion(const cli::ResultadoCli& salida, std::string_view bin,
                                              std::uint64_t limite_ms, std::string_view si_cancelada);

nlohmann::ordered_json serializar_traza(const TrazaAislamiento& t);
nlohmann::ordered_json serializar_resultado(const ResultadoMotor& r);

// The work of `lunvare_motor_generar` (the caller has replaced a limit of 0 with
// 120000 ms): `home` absent or not valid UTF-8 counts as the empty text.
plataforma::Resultado<nlohmann::ordered_json> lunvare_motor_generar(const std::string& bin, const std::string& ruta,
                                                                    const std::string& prompt,
                                                                    std::uint64_t limite_ms,
                                                                    const std::optional<std::string>& home);

}  // namespace aislado
