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
    "SELECT id, payload FROM lunvare_inbox WHERE agente_id = ? AND provider_event_id = ?";

bool igual(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; }

}  // namespace

bool mismo_remitente(const Json& a, const Json& b) {
  const inbound::EventoEntrante x = inbound::leer_evento(a), y = inbound::leer_evento(b);
  if (x.from_me != y.from_me || x.es_grupo != y.es_grupo) return false;
  if (x.es_grupo) {
    if (!igual(x.grupo_jid, y.grupo_jid)) return false;
    const bool nadie = !x.telefono && !x.lid && !y.telefono && !y.lid;
    return nadie || igual(x.telefono, y.telefono) || igual(x.lid, y.lid);
  }
  if (!x.remote_jid && !y.remote_jid) return true;
  return igual(x.remote_jid, y.remote_jid) || igual(x.telefono, y.telefono) || igual(x.lid, y.lid);
}

namespace {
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
    if (previo != nullptr && previo->is_string()) {
      const std::string id_previo = previo->get<std::string>();
      const Json* guardado = inbound::miembro((*filas)[0], "payload");
      const Json evento_previo = guardado != nullptr && guardado->is_string()
                                     ? Json::parse(guardado->get_ref<const std::string&>(), nullptr, false)
                                     : Json(Json::value_t::discarded);
      if (evento_previo.is_discarded())
        return fallo("fila " + id_previo + " con payload que no es JSON: base inconsistente");
      if (mismo_remitente(evento_previo, evento)) return Duplicada{id_previo, std::string(clave), eco};
      // The first message keeps its key; this one is not filed over it, nor dropped
      // as if it were the same.
      return Ajena{id_previo, std::string(clave), eco,
                   "el id " + std::string(clave) +
                       " ya es de un mensaje de otro remitente: este no se guarda encima del primero"};
    }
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
