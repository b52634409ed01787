#include "turnos/cola.h"

#include "almacen/bitacora.h"
#include "turnos/orden.h"

namespace cola {

using plataforma::fallo;
using tl_db::Json;

EstadoCola::Registro EstadoCola::registrar_turno(TurnoEnCola turno) {
  {
    std::lock_guard<std::mutex> c(mutex_);
    if (en_cola_.contains(turno.conversacion_id)) return Duplicado;
    if (corriendo_.size() + cola_.size() >= kCapacidad) return Rechazado;
    en_cola_.insert(turno.conversacion_id);
    cola_.push_back(std::move(turno));
  }
  cambio_.notify_one();
  return Aceptado;
}

std::pair<TurnoEnCola, Bandera> EstadoCola::tomar_siguiente() {
  std::unique_lock<std::mutex> c(mutex_);
  for (;;) {
    for (auto it = cola_.begin(); it != cola_.end(); ++it) {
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
  }
  cambio_.notify_all();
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
  return TurnoEnCola{std::string(agente_id), cv.get<std::string>(), jid.get<std::string>()};
}

plataforma::Resultado<std::vector<TurnoEnCola>> conversaciones_pendientes(tl_db::Db& bd,
                                                                          std::string_view agente_id) {
  auto filas = bd.consultar_como(
      tl_db::dueno_del_hilo(),
      "SELECT c.id AS conversacion_id, i.remote_jid AS remote_jid, MIN(i.rowid) AS primero "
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

plataforma::Resultado<ConteoSiembra> sembrar(tl_db::Db& bd, std::string_view agente_id, EstadoCola& estado) {
  ConteoSiembra conteo;
  for (const std::string& id : estado.en_curso()) {
    auto v = orden::vigencia(bd, id);
    if (v && v->automatic) continue;
    if (estado.cancelar_turno(id)) {
      bitacora::registrar_evento(
          bitacora::Nivel::INFO, "cola_cancelada",
          {bitacora::texto("motivo", "generación cancelada: la conversación dejó de ser automática")});
      ++conteo.canceladas;
    }
  }
  auto pendientes = conversaciones_pendientes(bd, agente_id);
  if (!pendientes) return fallo(pendientes.error());
  for (TurnoEnCola& t : *pendientes) {
    switch (estado.registrar_turno(std::move(t))) {
      case EstadoCola::Aceptado: ++conteo.encoladas; break;
      case EstadoCola::Duplicado: ++conteo.ya_encoladas; break;
      case EstadoCola::Rechazado: ++conteo.rechazadas; break;
    }
  }
  if (conteo.rechazadas > 0)
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "cola_llena",
                               {bitacora::texto("motivo", "cola llena"),
                                bitacora::entero("rechazadas", static_cast<std::int64_t>(conteo.rechazadas))});
  return conteo;
}

}  // namespace cola
