// motor: the reply engine's services that the pump and the commands rely on today:
// the cancel registry, the body of `lunvare_motor_cancelar`, the agent's engine CLI,
// and the engine probe.
//
// Owns: the rows of `lunvare_motor_cli` (one stored measurement per CLI). The cancel
// registry itself is `cancelaciones.h`, which the turn workers link without the rest.
//
// Threads: everything is safe from any thread. The cancel command takes the
// registry's lock and the turn queue's one after the other, never both.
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

#include "motor/cancelaciones.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"
#include "turnos/cola.h"

namespace motor {

// Body of `lunvare_motor_cancelar`: marks the conversation, then raises the cancel flag
// of its running turn. True only when a running turn's flag was newly raised by this
// call. The registry's lock is let go before the queue's is taken. The first form works
// on the process-wide registry and queue.
bool lunvare_motor_cancelar(std::string_view conversacion_id);
bool lunvare_motor_cancelar(Cancelaciones& registro, cola::EstadoCola& cola, std::string_view conversacion_id);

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
