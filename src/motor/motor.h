// motor: the reply engine's services that the pump and the commands rely on today:
// the cancel registry, the body of `lunvare_motor_cancelar` and the agent's engine CLI.
// The engine probe and its breaker are in motor/sondeo.h.
//
// Owns: the cancel registry (conversation id → cancelled), process-wide, created on
// first use.
//
// Threads: everything is safe from any thread; the registry has its own mutex, held
// only for the look-up or the store, and never together with the turn queue's.
//
// Failures: "sin esquema todavía", "cli del agente: {}", "cli no reconocido para {}:
// `{}`" (agent's CLI).
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"
#include "turnos/cola.h"

namespace motor {

// The cancel registry: the conversations whose next reply in this process must check
// its burst once more before covering it. Marked by the cancel command and by a turn
// whose claim was busy; forgotten by the turn loop. An entry present means marked.
class Cancelaciones {
 public:
  Cancelaciones() = default;
  Cancelaciones(const Cancelaciones&) = delete;
  Cancelaciones& operator=(const Cancelaciones&) = delete;

  // Marks the conversation; marking it again changes nothing.
  void marcar_cancelada(std::string_view conversacion_id);
  // Whether it is marked.
  bool cancelada(std::string_view conversacion_id) const;
  // Removes the mark, if any.
  void olvidar_cancelada(std::string_view conversacion_id);

 private:
  mutable std::mutex mutex_;  // guards marcadas_; held only for one look-up or store
  std::set<std::string, std::less<>> marcadas_;
};

// The process-wide registry, created empty on first use and kept for the process's life.
Cancelaciones& cancelaciones();

// The same three operations on the process-wide registry.
void marcar_cancelada(std::string_view conversacion_id);
bool cancelada(std::string_view conversacion_id);
void olvidar_cancelada(std::string_view conversacion_id);

// Body of `lunvare_motor_cancelar`: marks the conversation, then raises the cancel flag
// of its running turn. True only when a running turn's flag was newly raised by this
// call. The registry's lock is let go before the queue's is taken. The first form works
// on the process-wide registry and queue.
bool lunvare_motor_cancelar(std::string_view conversacion_id);
bool lunvare_motor_cancelar(Cancelaciones& registro, cola::EstadoCola& cola, std::string_view conversacion_id);

// "claude" or "codex" of the active, not deleted agent.
plataforma::Resultado<std::string> cli_del_agente(tl_db::Db& db, std::string_view agente_id);

}  // namespace motor
