/*
 * Stores a generated reply as an outbound message, queues it for sending and refreshes its
 * conversation, all inside one database transaction. `asentar` makes the message id, runs
 * `asentar_respuesta` as the transaction's body and notifies only after that has succeeded. The
 * body first looks for an earlier settle of the same turn, then compares the conversation and the
 * burst with the `GuardaRafaga` taken before generation, and only then writes. Each failure is
 * returned as an error from the body, which is what keeps partial writes from being committed.
 */
#include "turnos/asentar.h"

#include <algorithm>

#include "entrada/salida.h"
#include "plataforma/bytes.h"
#include "turnos/orden.h"

namespace cola {

using plataforma::fallo;
using tl_db::Json;

namespace {

// `automatic` counts only as the integer 1.
bool es_uno(const Json& v) { return v.is_number_integer() && v.get<std::int64_t>() == 1; }

// A non-negative integer; a negative one, a real number, a text or NULL count as 0.
std::int64_t secuencia(const Json& v) {
  if (!v.is_number_integer()) return 0;
  if (v.is_number_unsigned()) return static_cast<std::int64_t>(v.get<std::uint64_t>());
  return std::max<std::int64_t>(0, v.get<std::int64_t>());
}

}  // namespace

std::string error_bump_conversacion(std::string_view causa) {
  return "bump de conversación: " + std::string(causa);
}

std::string error_conversacion_ajena(std::string_view conversacion_id, std::string_view agente_id) {
  return "la conversación " + std::string(conversacion_id) + " no es del agente " + std::string(agente_id);
}

plataforma::Resultado<std::string> asentar(tl_db::Db& bd, std::string_view agente_id,
                                           std::string_view conversacion_id, std::string_view texto,
                                           std::string_view turno, std::string_view ahora,
                                           const GuardaRafaga& guarda, const avisos::Notificador* avisador) {
  const std::string azar = plataforma::nuevo_id();
  // An id shorter than 24 characters is taken as a failure of the random source, before any
  // transaction is opened. The stored id is "msg_" plus 24 characters, 28 in all.
  if (azar.size() < 24) return fallo("sin azar del sistema: la respuesta no se asienta");
  const std::string mensaje_id = "msg_" + azar.substr(0, 24);
  auto asentado = bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* conn) {
    return asentar_respuesta(conn, agente_id, conversacion_id, texto, turno, ahora, guarda, mensaje_id);
  });
  // Only this call's own message is new; an earlier settle's id was announced by it.
  if (asentado && *asentado == mensaje_id && avisador != nullptr) avisador->avisar_mensaje(conversacion_id, mensaje_id);
  return asentado;
}

plataforma::Resultado<std::string> asentar_respuesta(sqlite3* conn, std::string_view agente_id,
                                                     std::string_view conversacion_id, std::string_view texto,
                                                     std::string_view turno, std::string_view ahora,
                                                     const GuardaRafaga& guarda, std::string_view mensaje_id) {
  // The key depends on the provider, the conversation and the turn, not on the text or the new id,
  // so repeating a turn finds the row its first settle left.
  const std::string clave = salida::clave_idempotencia(salida::kProveedor, conversacion_id, turno);

  auto previo = tl_db::consultar(conn, "SELECT mensaje_id FROM lunvare_outbox WHERE agente_id = ? AND idempotency_key = ?",
                                 Json::array({agente_id, clave}));
  if (!previo) return fallo("intento previo: " + previo.error());
  // This return must stay ahead of the checks below: a turn already settled would otherwise fail
  // if its burst has since been covered or the conversation has changed hands. A row whose
  // `mensaje_id` is not text does not count as an earlier settle.
  if (!previo->empty() && (*previo)[0].contains("mensaje_id") && (*previo)[0]["mensaje_id"].is_string()) {
    return (*previo)[0]["mensaje_id"].get<std::string>();
  }

  auto vig = tl_db::consultar(conn, "SELECT automatic, automatic_seq FROM lunvare_conversaciones WHERE id = ? AND agente_id = ?",
                              Json::array({conversacion_id, agente_id}));
  if (!vig) return fallo("vigencia al asentar: " + vig.error());
  // The query filters by both ids, so an unknown conversation and one of another agent end in the
  // same failure.
  if (vig->empty()) return fallo(error_conversacion_ajena(conversacion_id, agente_id));
  const Json& fila = (*vig)[0];
  // Both parts must hold: with a guard of 4, a row at `automatic` 1 and sequence 5 is refused just
  // like one at `automatic` 0. A missing or NULL `automatic` is refused too.
  if (!es_uno(fila.value("automatic", Json())) || secuencia(fila.value("automatic_seq", Json())) != guarda.automatic_seq) {
    return fallo(std::string(kTextoHandoff));
  }

  auto actuales = orden::ids_rafaga(conn, agente_id, guarda.remote_jid);
  if (!actuales) return fallo(actuales.error());
  // Sorted copies make the comparison blind to order but not to content: {b, a} matches {a, b},
  // while {a, b, c} or {a} does not. The guard itself is const and stays as given.
  std::vector<std::string> esperados = guarda.ids;
  std::sort(actuales->begin(), actuales->end());
  std::sort(esperados.begin(), esperados.end());
  if (*actuales != esperados) return fallo(std::string(kTextoRafaga));

  // A conversation without messages gets 1, one whose highest `orden` is 7 gets 8. Reading this in
  // the same transaction as the insert keeps another writer from taking the number in between.
  auto siguiente = tl_db::consultar(conn,
                                    "SELECT COALESCE(MAX(orden), 0) + 1 AS siguiente FROM lunvare_mensajes\n"
                                    "              WHERE conversacion_id = ?",
                                    Json::array({conversacion_id}));
  if (!siguiente) return fallo("orden causal: " + siguiente.error());
  std::int64_t orden_nuevo = 1;
  if (!siguiente->empty()) {
    const Json v = (*siguiente)[0].value("siguiente", Json());
    if (v.is_number_integer()) orden_nuevo = v.get<std::int64_t>();
  }

  auto mensaje = tl_db::ejecutar(
      conn,
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, status, automatic, message_type, "
      "content, orden, created_at, updated_at) VALUES (?, ?, ?, 'outbound', 'pending', 1, 'text', ?, ?, ?, ?)",
      Json::array({mensaje_id, conversacion_id, agente_id, texto, orden_nuevo, ahora, ahora}));
  if (!mensaje) return fallo("lunvare_mensajes: " + mensaje.error());

  if (auto encolada = salida::encolar(conn, agente_id, conversacion_id, mensaje_id, turno, ahora); !encolada) {
    // Passing the whole `Fallo` keeps the engine's code. The prefixed failures in this function
    // are new strings, so their `codigo()` is 0.
    return fallo(encolada.error());
  }

  auto bump = tl_db::ejecutar(conn,
                              "UPDATE lunvare_conversaciones SET last_interaction_at = ?, updated_at = ?\n"
                              "              WHERE id = ? AND agente_id = ?",
                              Json::array({ahora, ahora, conversacion_id, agente_id}));
  if (!bump) return fallo(error_bump_conversacion(bump.error()));
  // An update that matches no row is not an engine error, so the count has to be tested; failing
  // here also undoes the message and the outbox row.
  if (bump->cambios != 1) return fallo(error_conversacion_ajena(conversacion_id, agente_id));
  return std::string(mensaje_id);
}

}  // namespace cola
