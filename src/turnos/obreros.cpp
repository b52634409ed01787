/*
 * Keeps detached threads answering queued conversations for the life of the process.
 * `arrancar_obreros_una_vez` starts them, and each loops over `atender_siguiente`, which takes a
 * turn, resolves its engine and passes it to `correr_turno`, where the turn loop calls the
 * generation for each burst. The workers share the queue and the cancel registry, while each has
 * its own clock. A taken turn must go back through `terminar_turno` or `terminar_turno_fallido`,
 * or its conversation stays marked as running.
 */
#include "turnos/obreros.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

#include "almacen/bitacora.h"
#include "almacen/db.h"
#include "plataforma/hilo.h"
#include "turnos/atender.h"
#include "turnos/orden.h"

namespace cola {

using plataforma::fallo;

plataforma::Vacio correr_turno(tl_db::Db& bd, Reloj& reloj, motor::Cancelaciones& registro, const std::string& dueno,
                               const motor::EntornoMotor& entorno, const TurnoEnCola& turno, const Bandera& cancelar,
                               const Validador& validar, const VectorConsulta& consultar,
                               const avisos::Notificador* avisador, std::int64_t* ultima_intentada) {
  auto since = db::ahora(bd, "now", 0);
  if (!since) return fallo(since.error());
  const orden::Generar generar = [&](const std::vector<orden::EventoRafaga>& rafaga) {
    // Raised before the generation runs, so a burst that fails or throws still counts as tried:
    // from 40, a burst with rowids 41 and 43 leaves 43.
    if (ultima_intentada != nullptr)
      for (const orden::EventoRafaga& e : rafaga) *ultima_intentada = std::max(*ultima_intentada, e.llegada);
    return procesar_turno(bd, entorno, turno, cancelar, rafaga, validar, consultar, avisador);
  };
  auto r = orden::atender_conversacion(bd, reloj, registro, turno.agente_id, turno.conversacion_id, turno.remote_jid,
                                       dueno, *since, generar);
  if (!r) return fallo(r.error());
  return {};
}

void atender_siguiente(tl_db::Db& bd, EstadoCola& cola, motor::Cancelaciones& registro, const std::string& dueno,
                       Reloj& reloj, const Validador& validar, const VectorConsulta& consultar,
                       const avisos::Notificador* avisador) {
  auto [turno, bandera] = cola.tomar_siguiente();
  plataforma::Vacio r;
  // The newest customer row this turn tried: the one seeding saw, or a later one its
  // bursts reached.
  std::int64_t ultima = turno.ultima_llegada;
  // A fault inside a turn must not leave the conversation in the running map, where
  // no worker would ever take it again: it becomes the turn's failure.
  try {
    // `*entorno` is read only in the else branch, where it holds a value; an engine that cannot be
    // resolved fails the turn like any other error.
    if (auto entorno = resolver_motor(bd, turno.agente_id); !entorno)
      r = fallo(entorno.error());
    else
      r = correr_turno(bd, reloj, registro, dueno, *entorno, turno, bandera, validar, consultar, avisador, &ultima);
  } catch (const std::exception& e) {
    r = fallo(std::string("el turno falló: ") + e.what());
  } catch (...) {
    r = fallo("el turno falló");
  }
  if (r) {
    cola.terminar_turno(turno);
    return;
  }
  // One line per failed turn, with its text and how long its conversation now waits.
  const Reintento reintento = cola.terminar_turno_fallido(turno, ultima, ahora_ms());
  bitacora::registrar_evento(bitacora::Nivel::AVISO, "cola_turno_falla",
                             {bitacora::texto("motivo", r.error()), bitacora::entero("fallos", reintento.fallos),
                              bitacora::entero("espera_ms", static_cast<std::int64_t>(reintento.espera_ms))});
}

void turno_worker(tl_db::Db& bd, EstadoCola& cola, motor::Cancelaciones& registro, const std::string& dueno,
                  Reloj& reloj, const Validador& validar, const VectorConsulta& consultar,
                  const avisos::Notificador* avisador) {
  for (;;) atender_siguiente(bd, cola, registro, dueno, reloj, validar, consultar, avisador);
}

void hilo_obrero(std::shared_ptr<tl_db::Db> bd, std::string dueno, ServiciosObreros servicios) {
  // A missing factory and a factory that returns null both end in the monotonic clock.
  std::unique_ptr<Reloj> reloj = servicios.reloj ? servicios.reloj() : nullptr;
  if (!reloj) reloj = std::make_unique<RelojMonotono>();
  // The raw notifier pointer stays valid because `servicios` is this thread's own copy, in a frame
  // that is never left.
  turno_worker(*bd, estado_del_proceso(), motor::cancelaciones(), dueno, *reloj, servicios.validar, servicios.consultar,
               servicios.avisador.get());
}

void arrancar_obreros(std::shared_ptr<tl_db::Db> bd, std::string_view agente_id, const ServiciosObreros& servicios) {
  for (int i = 0; i < kObreros; ++i) {
    // The try sits inside the loop, so one thread that fails to start does not keep the next from
    // starting.
    try {
      std::thread hilo = plataforma::lanzar_hilo(
          "tl-cola-" + std::to_string(i),
          [bd, dueno = orden::dueno_proceso(), servicios] { hilo_obrero(bd, dueno, servicios); });
      // Destroying a joinable std::thread would terminate the process.
      hilo.detach();
    } catch (...) {
      // A worker that cannot be started is skipped.
    }
  }
  bitacora::registrar_evento(bitacora::Nivel::INFO, "cola_obreros",
                             {bitacora::entero("obreros", kObreros),
                              bitacora::entero("capacidad", static_cast<std::int64_t>(kCapacidad)),
                              bitacora::texto("agente", agente_id)});
}

void arrancar_obreros_una_vez(std::shared_ptr<tl_db::Db> bd, std::string_view agente_id,
                              const ServiciosObreros& servicios) {
  // Later calls return without looking at their arguments, so the first caller's database and
  // services hold for good. Calls made during the first wait for it to finish.
  static std::once_flag una_vez;
  std::call_once(una_vez, [&] { arrancar_obreros(std::move(bd), agente_id, servicios); });
}

}  // namespace cola

namespace cola {

PasoObreros paso_de_arranque(ServiciosObreros servicios) {
  return [servicios = std::move(servicios)](std::shared_ptr<tl_db::Db> bd, std::string_view agente_id,
                                            std::shared_ptr<const avisos::Notificador> avisador) {
    // The captured services are const and the step may be called again, so the pump's notifier
    // goes into a copy.
    ServiciosObreros propios = servicios;
    if (!propios.avisador) propios.avisador = std::move(avisador);
    arrancar_obreros_una_vez(std::move(bd), agente_id, propios);
  };
}

}  // namespace cola
