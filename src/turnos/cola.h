// cola: the process-wide turn queue `EstadoCola` and its seeding from the database.
// The workers that take turns from it are `obreros.h`.
//
// Owns: the queue (turns waiting for a worker, at most once per conversation), the
// running map (conversation → cancel flag of the turn a worker is handling), the
// capacity of 64 over both, and the back-off of conversations whose turns failed.
//
// Back-off: a failed turn leaves its customer rows uncovered, so every pump cycle
// would seed the conversation again and the tool would be run again and again. After
// the n-th failed turn in a row a conversation is not offered for
// `espera_tras_fallos(n)` (15 s, doubling, at most 5 min); a customer message newer
// than the failed turn saw ends the wait and starts the count over, and a turn that
// ends without failing forgets it. The back-off lives in memory only: a restart of
// the program starts every conversation over, which costs at most one early attempt.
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
  // The newest of the conversation's waiting customer rows (its inbox rowid) when
  // seeding offered it; 0 when not known. What tells a new customer message from the
  // ones a failed turn already tried.
  std::int64_t ultima_llegada = 0;
};

// The running turn's cancel flag, raised by `cancelar_turno` and obeyed by the
// generation and the CLI run it starts (which watches it without polling).
using Bandera = plataforma::BanderaCompartida;

inline constexpr std::uint64_t kPrimeraEsperaMs = 15'000;  // after the first failed turn in a row
inline constexpr std::uint64_t kEsperaMaximaMs = 300'000;  // the longest wait, 5 minutes

// The wait after the `fallos`-th failed turn in a row: kPrimeraEsperaMs doubled for
// every failure after the first, at most kEsperaMaximaMs; 0 for none.
std::uint64_t espera_tras_fallos(std::uint32_t fallos);

// The one monotonic clock of the back-off, in milliseconds: seeding (the pump) and
// the workers read the same one.
std::uint64_t ahora_ms();

// What a failed turn left: its place in a run of failures and the wait before its
// conversation is offered again.
struct Reintento {
  std::uint32_t fallos = 0;
  std::uint64_t espera_ms = 0;
};

class EstadoCola {
 public:
  EstadoCola() = default;
  EstadoCola(const EstadoCola&) = delete;
  EstadoCola& operator=(const EstadoCola&) = delete;

  enum Registro { Aceptado = 0, Duplicado = 1, Rechazado = 2, EnEspera = 3 };
  // Never answers EnEspera: the back-off is seeding's (`ofrecer_turno`).
  Registro registrar_turno(TurnoEnCola turno);
  // Seeding's offer: EnEspera while the conversation waits after failed turns and
  // `turno` brings no customer message newer than they saw (a newer one ends the
  // wait and the count); otherwise as `registrar_turno`. `ahora` is `ahora_ms()`.
  Registro ofrecer_turno(TurnoEnCola turno, std::uint64_t ahora);
  // Blocks until a queued turn whose conversation is not running can be taken.
  std::pair<TurnoEnCola, Bandera> tomar_siguiente();
  // True only when a running turn's flag was newly raised.
  bool cancelar_turno(std::string_view conversacion_id);
  // The running conversations, in ascending byte order.
  std::vector<std::string> en_curso() const;
  // A turn that did not fail: out of the running map, its conversation's back-off
  // forgotten, every waiting worker woken.
  void terminar_turno(const TurnoEnCola& turno);
  // A failed turn whose bursts reached the customer row `ultima_llegada` (the largest
  // rowid it tried): out of the running map, and its conversation waits, from
  // `ahora`, the wait of its failures in a row. The conversation queued again while
  // it ran is taken out of the queue, unless it was queued for a newer customer
  // message, which then ends the wait at once.
  Reintento terminar_turno_fallido(const TurnoEnCola& turno, std::int64_t ultima_llegada, std::uint64_t ahora);
  // Seeding found these conversations pending: the back-off of every other one that
  // is not running is forgotten (nothing of it waits any more).
  void olvidar_esperas_salvo(const std::set<std::string, std::less<>>& pendientes);
  // The conversations with a back-off, in ascending byte order.
  std::vector<std::string> en_espera() const;

 private:
  struct Espera {
    std::uint32_t fallos = 0;         // failed turns in a row
    std::uint64_t hasta_ms = 0;       // not offered before this `ahora_ms()`
    std::int64_t ultima_llegada = 0;  // the newest customer row those turns tried
  };
  Registro registrar_bajo_candado(TurnoEnCola turno);

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable cambio_;
  std::deque<TurnoEnCola> cola_;
  std::set<std::string, std::less<>> en_cola_;
  std::map<std::string, Bandera, std::less<>> corriendo_;
  std::map<std::string, Espera, std::less<>> esperas_;
};

// The process-wide queue, created empty on first use by whichever of its users comes
// first (seeding, a worker, the cancel command) and kept for the life of the process.
EstadoCola& estado_del_proceso();

struct ConteoSiembra {
  std::uint64_t canceladas = 0, encoladas = 0, ya_encoladas = 0, rechazadas = 0;
  std::uint64_t en_espera = 0;  // pending, but waiting after failed turns
};

// One row of the pending-conversations query as a turn of the agent (`ultimo`, the
// newest waiting row, as its `ultima_llegada`, 0 when not an integer); none when its
// `conversacion_id` or `remote_jid` is missing or not text.
std::optional<TurnoEnCola> fila_pendiente(const tl_db::Json& fila, std::string_view agente_id);

// The agent's conversations (automatic) with customer inbox rows no reply covers yet,
// oldest waiting row first (the smallest rowid among a conversation's uncovered rows,
// `primero`), so that a full queue turns away the newest.
plataforma::Resultado<std::vector<TurnoEnCola>> conversaciones_pendientes(tl_db::Db& bd,
                                                                          std::string_view agente_id);

// One seeding pass: cancel running turns of conversations that left automatic mode
// (`cola_cancelada`), then offer every pending conversation (`cola_llena` at AVISO
// when the queue refused any), leaving those in back-off to wait, and forget the
// back-off of conversations no longer pending. `ahora` is `ahora_ms()`.
plataforma::Resultado<ConteoSiembra> sembrar(tl_db::Db& bd, std::string_view agente_id, EstadoCola& estado,
                                             std::uint64_t ahora = ahora_ms());

}  // namespace cola
