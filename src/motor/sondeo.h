// motor (the engine probe): whether each engine CLI is installed, logged in and
// answering, kept in `lunvare_motor_cli` with a circuit breaker.
//
// Owns: the rows of `lunvare_motor_cli`, one per CLI, written only by
// `sondear_cli`. The pump calls `sondear_cli` once per cycle for the CLI of the agent
// that owns the channel; it runs the tool's login-status subcommand (and then
// `--version`) through the CLI runner, each with a 15 s limit, but never while the
// stored measurement is younger than 300 s nor while the breaker is open. Three
// failures in a row ("ocupado", "timeout", "inservible") open the breaker for 120 s
// from the probe; a "disponible" closes it. The turn generation and the agent test
// read the row with `leer_estado_cli` and let the engine run only when it says
// "disponible" with the breaker closed (`permite_generar`).
//
// Threads: `sondear_cli` runs on the pump thread, one call at a time; it blocks for
// the probe and holds no lock while the child runs. Readers may read the row from
// any thread through the database gate; read, probe and upsert are not one
// transaction, so a reader sees the old row or the new one.
//
// Failures: "motor: {}" with the database's text (read or upsert), or the clock's
// own text when the breaker's opening cannot be computed. Every problem of the tool
// itself (missing, not startable, hanging, unclear answer) is a state with its
// `detalle`, never a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "motor/cli.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace motor {

enum class EstadoCli { disponible, ausente, deslogueado, vencido, ocupado, timeout, inservible };

std::string_view texto(EstadoCli e);
// Any text but the first six names reads as "inservible".
EstadoCli estado_de_texto(std::string_view t);

struct FilaMotorCli {
  std::string cli;
  EstadoCli estado = EstadoCli::inservible;
  std::string detalle;
  std::string ruta;
  std::string version;
  std::string medido_at;
  std::int64_t fallos = 0;
  std::string abierto_hasta;
};

// The outcome of one probe run.
struct SondeoCli {
  std::string ruta;
  std::string version;
  std::string detalle;
  EstadoCli estado = EstadoCli::inservible;
};

struct ResultadoSondeo {
  bool sondeado = false;  // the probe ran in this call
  bool cambio = false;    // it ran and the state differs from the stored one, or there was none
  EstadoCli estado = EstadoCli::inservible;  // the state now in force
};

struct Disyuntor {
  std::int64_t fallos = 0;
  std::string abierto_hasta;
};

struct Clasificacion {
  EstadoCli estado;
  std::string detalle;
};

inline constexpr std::int64_t kFrescuraSondeoS = 300;
inline constexpr std::uint64_t kLimiteSondeoMs = 15000;
inline constexpr std::int64_t kFallosQueAbren = 3;
inline constexpr std::int64_t kAperturaS = 120;
inline constexpr std::size_t kLargoResumen = 160;
inline constexpr std::size_t kLargoVersion = 80;

// The probe with its skip (see the contract). `programa` is the name looked up on
// disk; `home` and `path` are empty when unset.
plataforma::Resultado<ResultadoSondeo> sondear_cli(tl_db::Db& bd, std::string_view cli, std::string_view programa,
                                                   std::string_view home, std::string_view path,
                                                   std::string_view ahora);

plataforma::Resultado<std::optional<FilaMotorCli>> leer_estado_cli(tl_db::Db& bd, std::string_view cli);
plataforma::Vacio guardar_estado_cli(tl_db::Db& bd, const FilaMotorCli& fila);
plataforma::Resultado<Disyuntor> siguiente_disyuntor(tl_db::Db& bd, const std::optional<FilaMotorCli>& fila,
                                                     EstadoCli nuevo, std::string_view ahora);
// The readers' gate: a row that says "disponible" and a breaker not open at `ahora`.
bool permite_generar(const std::optional<FilaMotorCli>& fila, std::string_view ahora);

std::vector<std::string> candidatos_cli(std::string_view programa, std::string_view home, std::string_view path);
std::optional<std::string> buscar_ejecutable(std::string_view programa, std::string_view home, std::string_view path);

SondeoCli correr_sondeo(std::string_view programa, std::string_view home, std::string_view path,
                        std::uint64_t limite_ms);
std::vector<std::string> comando_sondeo(std::string_view programa);
Clasificacion clasificar_sondeo(std::string_view programa, const cli::ResultadoCli& salida);
std::string leer_version(const std::string& ruta, std::uint64_t limite_ms);
// The version line of a `--version` run's output: the first line of its standard
// output, or of its standard error when the output is blank, trimmed and cut to 80
// characters.
std::string version_de_salida(const std::string& salida, const std::string& errores);

// The small pattern matcher of the answer families: alternatives at "|" outside
// brackets, "[…]" sets, "(…)" groups without nesting, "?" after an atom; nothing
// else is special. The text is lower-cased first; the pattern is used as written.
bool patron_coincide(std::string_view patron, std::string_view texto);
std::vector<std::u32string> alternativas(const std::u32string& patron);
bool coincide_en_texto(const std::u32string& patron, const std::u32string& texto);
// Characters of `patron` matched at `pos` of `texto`: the count consumed, or none.
std::optional<std::size_t> coincide_secuencia(const std::u32string& patron, const std::u32string& texto,
                                              std::size_t pos);
std::u32string a_caracteres(std::string_view texto);

// Words joined by single spaces, cut to 160 characters.
std::string resumir_salida(std::string_view texto);

}  // namespace motor
