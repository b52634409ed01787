// motor: the reply engine's services that the pump and the commands rely on today:
// the cancel registry, the body of `lunvare_motor_cancelar` and the agent's engine CLI.
// The engine probe and its breaker are in motor/sondeo.h.
//
// Owns: the cancel registry (conversation id → cancelled), process-wide, created on
// first use.
//
// Threads: everything is safe from any thread; the registry has its own mutex, held
// only for the look-up or the store.
//
// Failures: "sin esquema todavía", "cli del agente: {}", "cli no reconocido para {}:
// `{}`" (agent's CLI).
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

}  // namespace motor
