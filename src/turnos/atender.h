// atender: the turn loop of one conversation a worker took from the queue
// (`orden::atender_conversacion`). In passes: claim the conversation, wait for the
// customer's burst to settle, have the generation settle one reply for the whole
// burst, cover the answered inbox rows with the turn key, release; then look again and
// go on while uncovered customer rows remain. The claim is never held between passes.
//
// The settle wait: a step every 1,500 ms of the worker's clock, reloading the burst;
// it ends once the burst has not grown for more than 11,999 ms, or once more than
// 29,999 ms have passed since it began (a burst that never grows waits 8 steps, one
// that grows at every step 20).
//
// From the generation's exact failure text the loop decides: cola::kTextoRafaga (the
// burst changed before the settle) redoes the pass, cola::kTextoHandoff (no longer
// automatic) stops quietly, any other text ends the call with that text. A mark in the
// cancel registry makes the loop compare the burst once more after the settle, and
// redo the pass when it changed.
//
// Threads: runs on a worker thread. No lock is held while it sleeps or generates; each
// statement takes the database gate on its own. The registry is shared with the cancel
// command.
//
// Failures: "cobertura parcial: {n} de {m} eventos; alguien más se hizo cargo", "el
// drenaje no avanza: el evento {} ya fue cubierto y sigue en la ráfaga", and the texts
// of the claim operations and of the generation unchanged. Every failure after a
// successful claim releases it first. Nothing is logged here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "motor/cancelaciones.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"
#include "turnos/orden.h"
#include "turnos/reloj.h"

namespace orden {

inline constexpr std::uint64_t kPasoEsperaMs = 1500;
inline constexpr std::uint64_t kLimiteEsperaMs = 29999;
inline constexpr std::uint64_t kQuietudMs = 11999;

// One settle wait: whether it ran to the bound, and the length of the burst answered.
struct EsperaRafaga {
  bool al_limite = false;
  std::size_t largo = 0;
  bool operator==(const EsperaRafaga&) const = default;
};

struct ResumenAtencion {
  std::uint64_t turnos = 0;     // replies covered
  std::uint64_t rehechos = 0;   // passes started again
  std::uint64_t cubiertas = 0;  // inbox rows covered
  std::vector<EsperaRafaga> esperas;
};

// The generation of one pass, given the settled burst in burst order: the turn key of
// the settled reply, or a failure text. The worker binds it to cola::procesar_turno.
using Generar = std::function<plataforma::Resultado<std::string>(const std::vector<EventoRafaga>& rafaga)>;

plataforma::Resultado<ResumenAtencion> atender_conversacion(tl_db::Db& bd, cola::Reloj& reloj,
                                                            motor::Cancelaciones& registro,
                                                            std::string_view agente_id,
                                                            std::string_view conversacion_id,
                                                            std::string_view remote_jid, std::string_view owner,
                                                            std::string_view since, const Generar& generar);

}  // namespace orden
