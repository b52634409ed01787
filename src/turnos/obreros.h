// obreros: the three turn workers `tl-cola-0`, `tl-cola-1` and `tl-cola-2`, started
// once per process by the pump and never stopped. Each, forever: takes a turn from the
// process's queue (blocking while there is none), resolves the agent's engine, runs the
// turn loop of that conversation with the generation of one turn, gives the turn back
// to the queue, and logs a failed turn once as `cola_turno_falla` (AVISO: `motivo`,
// the failure's text; `fallos`, the conversation's failed turns in a row; `espera_ms`,
// how long seeding now leaves it: the queue's back-off, cola.h).
//
// Every reply a worker settles is announced to the page through the pump's notifier,
// once its transaction has committed.
//
// Owns: the worker threads and each one's clock. Every worker holds its own handle on
// the shared database and the process's owner token; the queue and the cancel registry
// are the process-wide ones. The queue's running map keeps two workers off one
// conversation; the database claim keeps other processes off it.
//
// Threads: `arrancar_obreros_una_vez` may be called from any thread; only its first
// call does anything (a thread that cannot be started is skipped, silently). No lock is
// held while a turn runs. Logs `cola_obreros` (INFO: `obreros`, `capacidad`, `agente`)
// once, when the workers start.
//
// Failures: none reach the caller; a turn's failure is logged and the worker goes on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "entrada/avisos.h"
#include "motor/cancelaciones.h"
#include "motor/contexto.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"
#include "turnos/cola.h"
#include "turnos/generacion.h"
#include "turnos/reloj.h"

namespace cola {

// What the workers are made with; the defaults are the program's own.
struct ServiciosObreros {
  // Each worker's clock, made when its thread starts; empty: the monotonic clock.
  std::function<std::unique_ptr<Reloj>()> reloj;
  // The reply validators; empty: validar.mjs beside the program.
  Validador validar;
  // The query vector of a burst; empty: the program's embeddings.
  VectorConsulta consultar;
  // Who hears of each settled reply (the pump's notifier); empty: nobody.
  std::shared_ptr<const avisos::Notificador> avisador;
};

// The step the pump is given to start the workers (`bombeo::PasosRonda`): calls
// `arrancar_obreros_una_vez` with these services, and with the pump's notifier unless
// the services bring one.
using PasoObreros =
    std::function<void(std::shared_ptr<tl_db::Db>, std::string_view, std::shared_ptr<const avisos::Notificador>)>;
PasoObreros paso_de_arranque(ServiciosObreros servicios = {});

// The pump's entry: starts the workers on its first call only, whatever the agent.
void arrancar_obreros_una_vez(std::shared_ptr<tl_db::Db> bd, std::string_view agente_id,
                              const ServiciosObreros& servicios = {});
// Starts the three workers and logs `cola_obreros`; the agent id serves that line only.
void arrancar_obreros(std::shared_ptr<tl_db::Db> bd, std::string_view agente_id, const ServiciosObreros& servicios);

// A worker's thread body: its clock, then `turno_worker` on the process's queue and
// registry. Never returns.
[[noreturn]] void hilo_obrero(std::shared_ptr<tl_db::Db> bd, std::string dueno, ServiciosObreros servicios);
[[noreturn]] void turno_worker(tl_db::Db& bd, EstadoCola& cola, motor::Cancelaciones& registro,
                               const std::string& dueno, Reloj& reloj, const Validador& validar,
                               const VectorConsulta& consultar = {}, const avisos::Notificador* avisador = nullptr);

// One round of the worker: take a turn, resolve the engine, run it, give it back (a
// failed one into back-off), log a failure. Blocks until there is a turn to take.
void atender_siguiente(tl_db::Db& bd, EstadoCola& cola, motor::Cancelaciones& registro, const std::string& dueno,
                       Reloj& reloj, const Validador& validar, const VectorConsulta& consultar = {},
                       const avisos::Notificador* avisador = nullptr);

// One turn: the database clock once (the claim time of the whole call), then the turn
// loop with the generation bound to this turn. `ultima_intentada`, when given, is
// raised to the largest inbox rowid of every burst handed to the generation.
plataforma::Vacio correr_turno(tl_db::Db& bd, Reloj& reloj, motor::Cancelaciones& registro, const std::string& dueno,
                               const motor::EntornoMotor& entorno, const TurnoEnCola& turno, const Bandera& cancelar,
                               const Validador& validar, const VectorConsulta& consultar = {},
                               const avisos::Notificador* avisador = nullptr,
                               std::int64_t* ultima_intentada = nullptr);

}  // namespace cola
