// The de-duplicating inbox insert.
#include "entrada/dedup.h"

#include <cstdint>

#include "entrada/inbound.h"
#include "plataforma/bytes.h"
#include "plataforma/utf8.h"

namespace dedup {
namespace {

using plataforma::fallo;
using plataforma::Resultado;

constexpr std::string_view kInsertar =
    "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, from_me, "
    "payload, estado, attempts, provider_timestamp, received_at, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?) "
    "ON CONFLICT (agente_id, provider_event_id) DO NOTHING";
constexpr std::string_view kDuplicado =
    "SELECT id FROM lunvare_inbox WHERE agente_id = ? AND provider_event_id = ?";
constexpr std::string_view kEco =
    "SELECT 1 FROM lunvare_outbox WHERE agente_id = ? AND provider_message_id = ?";

}  // namespace

Resultado<bool> es_eco_de_salida(sqlite3* conn, std::string_view agente_id,
                                 const std::optional<std::string>& id) {
  if (!id) return false;
  std::string_view recortado = plataforma::recortar_blancos(*id);
  if (recortado.empty()) return false;
  auto filas = tl_db::consultar(conn, kEco, Json::array({agente_id, recortado}));
  if (!filas) return fallo("lunvare_outbox: " + filas.error());
  return !filas->empty();
}

Resultado<ResultadoRegistro> insertar_inbox(sqlite3* conn, std::string_view agente_id,
                                            const Json& evento, std::string_view clave,
                                            std::string_view ahora, bool descartar) {
  const inbound::EventoEntrante leido = inbound::leer_evento(evento);
  bool eco = false;
  if (leido.from_me) {
    auto r = es_eco_de_salida(conn, agente_id, leido.message_id);
    if (!r) return fallo(r.error());
    eco = *r;
  }
  const bool descartada = eco || descartar;
  const std::string id = plataforma::nuevo_id();
  const Json params = Json::array({
      id,
      agente_id,
      clave,
      leido.remote_jid.value_or(std::string(kRemotoDesconocido)),
      leido.from_me ? 1 : 0,
      evento.dump(-1, ' ', false, Json::error_handler_t::replace),
      descartada ? "discarded" : "pending",
      leido.timestamp ? Json(std::to_string(*leido.timestamp)) : Json(nullptr),
      ahora,
      ahora,
      ahora,
  });
  auto insercion = tl_db::ejecutar(conn, kInsertar, params);
  if (!insercion) return fallo("lunvare_inbox: " + insercion.error());
  if (insercion->cambios > 0) {
    if (descartada) return Descartada{id, std::string(clave), eco};
    return Insertada{id, std::string(clave)};
  }
  auto filas = tl_db::consultar(conn, kDuplicado, Json::array({agente_id, clave}));
  if (!filas) return fallo("lunvare_inbox (duplicado): " + filas.error());
  if (!filas->empty()) {
    const Json* previo = inbound::miembro((*filas)[0], "id");
    if (previo != nullptr && previo->is_string())
      return Duplicada{previo->get<std::string>(), std::string(clave), eco};
  }
  return fallo("conflicto de dedup sin fila previa para clave " + std::string(clave) +
               ": base inconsistente");
}

Resultado<ResultadoRegistro> registrar_entrante(tl_db::Db& bd, std::string_view agente_id,
                                                const Json& evento, std::string_view ahora,
                                                bool descartar) {
  const std::string clave = clave_evento(evento, agente_id);
  return bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* conn) {
    return insertar_inbox(conn, agente_id, evento, clave, ahora, descartar);
  });
}

}  // namespace dedup
