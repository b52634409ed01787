// motor: the reply engine's services that the pump and the commands rely on today:
// the cancel registry, the body of `lunvare_motor_cancelar`, the agent's engine CLI,
// and the engine probe.
//
// Owns: the cancel registry (conversation id → cancelled), process-wide, created on
// first use; the rows of `lunvare_motor_cli` (one stored measurement per CLI).
//
// Threads: everything is safe from any thread; the registry has its own mutex, held
// only for the look-up or the store.
//
// The probe as it stands: a measurement younger than 300 s, or a breaker still open,
// is answered from the table without probing; otherwise the CLI counts as
// "disponible" when an executable of that name is on the given PATH and "ausente"
// when not, and the measurement is stored. The login-status run of the CLI and the
// breaker's bookkeeping come with the CLI runner.
//
// Failures: "sin esquema todavía", "cli del agente: {}", "cli no reconocido para {}:
// `{}`" (agent's CLI); "sondeo {}: {}" (the probe's database work).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace motor {

// Conversation marked cancelled by the operator.
void marcar_cancelada(std::string_view conversacion_id);
bool cancelada(std::string_view conversacion_id);
void olvidar_cancelada(std::string_view conversacion_id);

// Body of `lunvare_motor_cancelar`: true only when a running turn's flag was newly set.
bool lunvare_motor_cancelar(std::string_view conversacion_id);

// "claude" or "codex" of the active, not deleted agent.
plataforma::Resultado<std::string> cli_del_agente(tl_db::Db& db, std::string_view agente_id);

inline constexpr std::int64_t kFrescuraSondeoS = 300;

struct SondeoCli {
  std::string estado;  // an EstadoCli: "disponible", "ausente", "deslogueado", …
  bool sondeado = false;
  bool cambiado = false;
};

plataforma::Resultado<SondeoCli> sondear_cli(tl_db::Db& db, std::string_view cli,
                                             const std::optional<std::string>& home,
                                             const std::optional<std::string>& path, std::string_view ahora);

}  // namespace motor
