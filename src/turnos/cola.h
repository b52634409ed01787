// cola: the process-wide turn queue `EstadoCola` and its seeding from the database.
// The workers that take turns from it are `obreros.h`.
//
// Owns: the queue (turns waiting for a worker, at most once per conversation), the
// running map (conversation → cancel flag of the turn a worker is handling) and the
// capacity of 64 over both.
//
// Threads: every function is safe from any thread. One mutex guards the whole queue;
// no other lock is taken while it is held and no database work runs under it. The
// condition variable is signalled after the mutex is released. Cancel flags are
// atomics shared with the turn that runs.
//
// Failures: seeding fails only with "pendientes: {}" (the query of pending
// conversations); nothing is offered then. Everything else never fails.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/bandera.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace cola {

inline constexpr std::size_t kCapacidad = 64;
inline constexpr int kObreros = 3;

struct TurnoEnCola {
  std::string agente_id;
  std::string conversacion_id;  // the queue's key
  std::string remote_jid;
};

// The running turn's cancel flag, raised by `cancelar_turno` and obeyed by the
// generation and the CLI run it starts (which watches it without polling).
using Bandera = plataforma::BanderaCompartida;

class EstadoCola {
 public:
  EstadoCola() = default;
  EstadoCola(const EstadoCola&) = delete;
  EstadoCola& operator=(const EstadoCola&) = delete;

  enum Registro { Aceptado = 0, Duplicado = 1, Rechazado = 2 };
  Registro registrar_turno(TurnoEnCola turno);
  // Blocks until a queued turn whose conversation is not running can be taken.
  std::pair<TurnoEnCola, Bandera> tomar_siguiente();
  // True only when a running turn's flag was newly raised.
  bool cancelar_turno(std::string_view conversacion_id);
  // The running conversations, in ascending byte order.
  std::vector<std::string> en_curso() const;
  void terminar_turno(const TurnoEnCola& turno);

 private:
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable cambio_;
  std::deque<TurnoEnCola> cola_;
  std::set<std::string, std::less<>> en_cola_;
  std::map<std::string, Bandera, std::less<>> corriendo_;
};

// The process-wide queue, created empty on first use by whichever of its users comes
// first (seeding, a worker, the cancel command) and kept for the life of the process.
EstadoCola& estado_del_proceso();

struct ConteoSiembra {
  std::uint64_t canceladas = 0, encoladas = 0, ya_encoladas = 0, rechazadas = 0;
};

// One row of the pending-conversations query as a turn of the agent; none when its
// `conversacion_id` or `remote_jid` is missing or not text.
std::optional<TurnoEnCola> fila_pendiente(const tl_db::Json& fila, std::string_view agente_id);

// The agent's conversations (automatic) with customer inbox rows no reply covers yet,
// oldest waiting row first (the smallest rowid among a conversation's uncovered rows,
// `primero`), so that a full queue turns away the newest.
plataforma::Resultado<std::vector<TurnoEnCola>> conversaciones_pendientes(tl_db::Db& bd,
                                                                          std::string_view agente_id);

// One seeding pass: cancel running turns of conversations that left automatic mode
// (`cola_cancelada`), then offer every pending conversation (`cola_llena` at AVISO
// when the queue refused any).
plataforma::Resultado<ConteoSiembra> sembrar(tl_db::Db& bd, std::string_view agente_id, EstadoCola& estado);

}  // namespace cola
