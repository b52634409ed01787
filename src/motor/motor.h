// motor: the reply engine's services that the pump and the commands rely on today:
// the body of `lunvare_motor_cancelar` and the agent's engine CLI. The cancel registry
// itself is `cancelaciones.h`, which the turn workers link without the rest; the engine
// probe and its breaker are `sondeo.h`.
//
// Threads: everything is safe from any thread. The cancel command takes the
// registry's lock and the turn queue's one after the other, never both.
//
// Failures: "sin esquema todavía", "cli del agente: {}", "cli no reconocido para {}:
// `{}`" (agent's CLI).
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
plataforma::Resultado<std::string> cli_del_agente(tl_db::Db& bd, std::string_view agente_id);

}  // namespace motor
