/*
 * Hands conversations to worker threads one turn at a time and fills that queue from the database.
 * sembrar offers the pending conversations through ofrecer_turno; a worker takes one with
 * tomar_siguiente and has to report back through terminar_turno or terminar_turno_fallido, since
 * until then the conversation stays in corriendo_ and a queued successor is passed over. cola_
 * keeps the order and en_cola_ the same conversations as a set, so the two must change together
 * under mutex_. A failure may leave an entry in esperas_, which later offers are checked against.
 */
#include "turnos/cola.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "almacen/bitacora.h"
#include "turnos/orden.h"

namespace cola {

using plataforma::fallo;
using tl_db::Json;

// Doubling stops as soon as the value reaches the cap, so a huge count neither loops for long nor
// overflows. The fifth failure gives 240,000 ms; the sixth doubles to 480,000 and is cut to
// 300,000.
std::uint64_t espera_tras_fallos(std::uint32_t fallos) {
  if (fallos == 0) return 0;
  std::uint64_t espera = kPrimeraEsperaMs;
  for (std::uint32_t i = 1; i < fallos && espera < kEsperaMaximaMs; ++i) espera *= 2;
  return std::min(espera, kEsperaMaximaMs);
}

std::uint64_t ahora_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

EstadoCola::Registro EstadoCola::registrar_bajo_candado(TurnoEnCola turno) {
  // Tested before capacity, so a conversation already queued gets Duplicado even when the queue is
  // full. A running one is not in en_cola_ and may be queued once more, to follow its current
  // turn.
  if (en_cola_.contains(turno.conversacion_id)) return Duplicado;
  if (corriendo_.size() + cola_.size() >= kCapacidad) return Rechazado;
  en_cola_.insert(turno.conversacion_id);
  cola_.push_back(std::move(turno));
  return Aceptado;
}

EstadoCola::Registro EstadoCola::registrar_turno(TurnoEnCola turno) {
  Registro r;
  {
    std::lock_guard<std::mutex> c(mutex_);
    r = registrar_bajo_candado(std::move(turno));
  }
  if (r == Aceptado) cambio_.notify_one();
  return r;
}

EstadoCola::Registro EstadoCola::ofrecer_turno(TurnoEnCola turno, std::uint64_t ahora) {
  Registro r;
  {
    std::lock_guard<std::mutex> c(mutex_);
    if (auto e = esperas_.find(turno.conversacion_id); e != esperas_.end()) {
      // Without a newer message, an expired wait lets the turn through but keeps its entry, so
      // another failure continues the count: after 15 s comes 30 s, not 15 s again.
      if (turno.ultima_llegada > e->second.ultima_llegada) {
        esperas_.erase(e);  // the customer wrote again: the count starts over
      } else if (ahora < e->second.hasta_ms) {
        return EnEspera;
      }
    }
    r = registrar_bajo_candado(std::move(turno));
  }
  if (r == Aceptado) cambio_.notify_one();
  return r;
}

std::pair<TurnoEnCola, Bandera> EstadoCola::tomar_siguiente() {
  std::unique_lock<std::mutex> c(mutex_);
  for (;;) {
    for (auto it = cola_.begin(); it != cola_.end(); ++it) {
      // Skipping instead of stopping lets later conversations pass one that is still running,
      // while two workers cannot hold the same conversation.
      if (corriendo_.contains(it->conversacion_id)) continue;
      TurnoEnCola turno = std::move(*it);
      cola_.erase(it);
      en_cola_.erase(turno.conversacion_id);
      auto bandera = std::make_shared<plataforma::Bandera>();
      corriendo_[turno.conversacion_id] = bandera;
      return {std::move(turno), std::move(bandera)};
    }
    cambio_.wait(c);
  }
}

bool EstadoCola::cancelar_turno(std::string_view conversacion_id) {
  std::lock_guard<std::mutex> c(mutex_);
  auto it = corriendo_.find(conversacion_id);
  if (it == corriendo_.end()) return false;
  return it->second->levantar();
}

std::vector<std::string> EstadoCola::en_curso() const {
  std::lock_guard<std::mutex> c(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, bandera] : corriendo_) ids.push_back(id);
  return ids;
}

void EstadoCola::terminar_turno(const TurnoEnCola& turno) {
  {
    std::lock_guard<std::mutex> c(mutex_);
    if (auto it = corriendo_.find(turno.conversacion_id); it != corriendo_.end()) corriendo_.erase(it);
    if (auto e = esperas_.find(turno.conversacion_id); e != esperas_.end()) esperas_.erase(e);
  }
  // All are woken because a queued turn of this conversation, passed over until now, may have
  // become takeable.
  cambio_.notify_all();
}

Reintento EstadoCola::terminar_turno_fallido(const TurnoEnCola& turno, std::int64_t ultima_llegada,
                                             std::uint64_t ahora) {
  Reintento r;
  {
    std::lock_guard<std::mutex> c(mutex_);
    const std::string& id = turno.conversacion_id;
    if (auto it = corriendo_.find(id); it != corriendo_.end()) corriendo_.erase(it);
    auto en_cola = std::find_if(cola_.begin(), cola_.end(), [&](const TurnoEnCola& t) { return t.conversacion_id == id; });
    if (en_cola != cola_.end() && en_cola->ultima_llegada > ultima_llegada) {
      // Queued for a message this turn never saw: that one is answered now.
      esperas_.erase(id);
    } else {
      if (en_cola != cola_.end()) {
        cola_.erase(en_cola);
        en_cola_.erase(id);
      }
      Espera& e = esperas_[id];
      // A first failure starts from the zeroed entry just created. The count stays at its maximum
      // instead of wrapping to 0, which would mean no wait.
      if (e.fallos < std::numeric_limits<std::uint32_t>::max()) ++e.fallos;
      e.ultima_llegada = std::max(e.ultima_llegada, ultima_llegada);
      r = {e.fallos, espera_tras_fallos(e.fallos)};
      // A third failure in a row at ahora 1,000,000 waits 60,000 ms, so offers are held back until
      // the clock reads 1,060,000.
      e.hasta_ms = ahora + r.espera_ms;
    }
  }
  cambio_.notify_all();
  return r;
}

void EstadoCola::olvidar_esperas_salvo(const std::set<std::string, std::less<>>& pendientes) {
  std::lock_guard<std::mutex> c(mutex_);
  std::erase_if(esperas_, [&](const auto& par) {
    // A retry that is running keeps its entry even when it is absent from the pending list, so
    // that its failure adds to the count instead of starting again at 1.
    return !pendientes.contains(par.first) && !corriendo_.contains(par.first);
  });
}

std::vector<std::string> EstadoCola::en_espera() const {
  std::lock_guard<std::mutex> c(mutex_);
  std::vector<std::string> ids;
  for (const auto& [id, espera] : esperas_) ids.push_back(id);
  return ids;
}

EstadoCola& estado_del_proceso() {
  // Never destroyed: workers wait on its condition variable until the process ends,
  // and destroying a condition variable that threads wait on hangs the exit.
  static EstadoCola* const estado = new EstadoCola();
  return *estado;
}

std::optional<TurnoEnCola> fila_pendiente(const Json& fila, std::string_view agente_id) {
  const Json cv = fila.value("conversacion_id", Json()), jid = fila.value("remote_jid", Json());
  if (!cv.is_string() || !jid.is_string()) return std::nullopt;
  const Json ultimo = fila.value("ultimo", Json());
  const std::int64_t llegada = ultimo.is_number_integer() ? ultimo.get<std::int64_t>() : 0;
  return TurnoEnCola{std::string(agente_id), cv.get<std::string>(), jid.get<std::string>(), llegada};
}

plataforma::Resultado<std::vector<TurnoEnCola>> conversaciones_pendientes(tl_db::Db& bd,
                                                                          std::string_view agente_id) {
  // The two aggregates serve different ends: a conversation with uncovered rows 12 and 40 is
  // sorted by 12, its place in line, and carries 40 as the arrival the back-off compares.
  auto filas = bd.consultar_como(
      tl_db::dueno_del_hilo(),
      "SELECT c.id AS conversacion_id, i.remote_jid AS remote_jid, MIN(i.rowid) AS primero, MAX(i.rowid) AS ultimo "
      "FROM lunvare_inbox i JOIN lunvare_contactos ct ON ct.jid = i.remote_jid "
      "JOIN lunvare_conversaciones c ON c.contacto_id = ct.id AND c.agente_id = i.agente_id "
      "WHERE i.agente_id = ? AND i.from_me = 0 AND i.covered_by IS NULL AND i.estado NOT IN (?, ?) "
      "AND c.automatic = 1 GROUP BY c.id, i.remote_jid ORDER BY primero ASC",
      Json::array({agente_id, "discarded", "failed"}));
  if (!filas) return fallo("pendientes: " + filas.error());
  std::vector<TurnoEnCola> turnos;
  for (const Json& f : *filas)
    if (auto t = fila_pendiente(f, agente_id)) turnos.push_back(std::move(*t));
  return turnos;
}

plataforma::Resultado<ConteoSiembra> sembrar(tl_db::Db& bd, std::string_view agente_id, EstadoCola& estado,
                                             std::uint64_t ahora) {
  ConteoSiembra conteo;
  // en_curso returns a copy, so the database is read without holding the queue's mutex. A turn
  // that ends meanwhile makes cancelar_turno answer false and is not counted.
  for (const std::string& id : estado.en_curso()) {
    auto v = orden::vigencia(bd, id);
    // A state that cannot be read is treated like one that left automatic mode: the turn is
    // cancelled.
    if (v && v->automatic) continue;
    if (estado.cancelar_turno(id)) {
      bitacora::registrar_evento(
          bitacora::Nivel::INFO, "cola_cancelada",
          {bitacora::texto("motivo", "generación cancelada: la conversación dejó de ser automática")});
      ++conteo.canceladas;
    }
  }
  auto pendientes = conversaciones_pendientes(bd, agente_id);
  // Leaving here also skips olvidar_esperas_salvo, which with an empty set would drop the back-off
  // of conversations that are not running.
  if (!pendientes) return fallo(pendientes.error());
  std::set<std::string, std::less<>> pendientes_ids;
  for (TurnoEnCola& t : *pendientes) {
    // Recorded before the move and whatever the offer answers, so a refused or waiting
    // conversation still counts as pending below.
    pendientes_ids.insert(t.conversacion_id);
    switch (estado.ofrecer_turno(std::move(t), ahora)) {
      case EstadoCola::Aceptado: ++conteo.encoladas; break;
      case EstadoCola::Duplicado: ++conteo.ya_encoladas; break;
      case EstadoCola::Rechazado: ++conteo.rechazadas; break;
      case EstadoCola::EnEspera: ++conteo.en_espera; break;
    }
  }
  estado.olvidar_esperas_salvo(pendientes_ids);
  if (conteo.rechazadas > 0)
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "cola_llena",
                               {bitacora::texto("motivo", "cola llena"),
                                bitacora::entero("rechazadas", static_cast<std::int64_t>(conteo.rechazadas))});
  return conteo;
}

}  // namespace cola
