/*
 * Cancels a conversation's turn and looks up which command-line tool an agent runs on. A cancel
 * leaves its mark in the registry before it asks the queue, and the queue's answer is what the
 * caller gets.
 */
#include "motor/motor.h"

#include <sqlite3.h>

namespace motor {

using plataforma::fallo;
using tl_db::Json;

bool lunvare_motor_cancelar(Cancelaciones& registro, cola::EstadoCola& cola, std::string_view conversacion_id) {
  registro.marcar_cancelada(conversacion_id);
  return cola.cancelar_turno(conversacion_id);
}

// Applies the cancel to the process-wide registry and queue.
bool lunvare_motor_cancelar(std::string_view conversacion_id) {
  return lunvare_motor_cancelar(cancelaciones(), cola::estado_del_proceso(), conversacion_id);
}

plataforma::Resultado<std::string> cli_del_agente(tl_db::Db& bd, std::string_view agente_id) {
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT cli FROM lunvare_agentes WHERE id = ? AND is_active = 1 AND deleted_at IS NULL",
                                 Json::array({agente_id}));
  if (!filas) {
    // The statement is fixed: the engine refuses it (SQLITE_ERROR) only while the table
    // or its columns are not there yet.
    if (filas.error().codigo() == SQLITE_ERROR) return fallo("sin esquema todavía");
    return fallo("cli del agente: " + filas.error());
  }
  std::string guardado;
  if (!filas->empty()) {
    const Json& v = (*filas)[0].value("cli", Json());
    // A value that is not a string is written out as JSON, so a null shows as `null` in the
    // failure text.
    guardado = v.is_string() ? v.get<std::string>() : v.dump();
    if (guardado == "claude" || guardado == "codex") return guardado;
  }
  // With no active agent of that id, the name between the backticks is empty.
  return fallo("cli no reconocido para " + std::string(agente_id) + ": `" + guardado + "`");
}

}  // namespace motor
