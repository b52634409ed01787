// cola::asentar: settling a turn's reply into durable state, in one write transaction:
// the outbound message in `lunvare_mensajes` (with the conversation's next `orden`),
// its outbox row (through `salida::encolar`, keyed by the turn) and a fresh
// `last_interaction_at` on the conversation.
//
// Before writing, the transaction checks again, under the database gate, what may
// have changed while the reply was generated, in this order:
//   1. the turn was settled before (an outbox row with its idempotency key): that
//      message's id is returned and nothing is written, whatever changed since;
//   2. the conversation is still automatic with the sequence the turn started with;
//   3. the uncovered customer rows of the contact are exactly the burst answered
//      (order aside: a row that arrived and a row that left both count as a change).
//
// Once the transaction has committed a new message, the page is told of it
// (`avisar_mensaje` of the notifier given, when one is), as landing tells it of a
// customer's message: the open conversation and the list show the reply at once. A
// turn settled before, and a failed settle, announce nothing.
//
// Threads: safe from any thread; the transaction runs as the calling thread's owner.
// The caller holds the conversation's claim, so no other worker settles it at once.
//
// Failures (whole texts): "sin azar del sistema: la respuesta no se asienta",
// "intento previo: {}", "vigencia al asentar: {}", "la conversación {} no es del
// agente {}", kTextoHandoff, kTextoRafaga, "orden causal: {}", "lunvare_mensajes: {}",
// "bump de conversación: {}"; the texts of `orden::ids_rafaga`, `salida::encolar` and
// of the transaction runner pass through unchanged. Every failure writes nothing.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "entrada/avisos.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace cola {

// The two outcomes the turn loop compares byte for byte.
inline constexpr std::string_view kTextoRafaga = "la ráfaga creció mientras se generaba: se rehace entera";
inline constexpr std::string_view kTextoHandoff = "handoff: la conversación dejó de ser automática antes de asentar";

// What the reply answers: the contact, the burst's inbox ids, and the `automatic_seq`
// read when the generation started.
struct GuardaRafaga {
  std::string remote_jid;
  std::vector<std::string> ids;
  std::int64_t automatic_seq = 0;
};

// Settles `texto` (stored as given, untrimmed) as the reply of turn `turno`; every
// time stamp is `ahora`. Returns the message id, the earlier one when the turn was
// settled before. `avisador` (may be null) hears of the new message after the commit.
plataforma::Resultado<std::string> asentar(tl_db::Db& bd, std::string_view agente_id,
                                           std::string_view conversacion_id, std::string_view texto,
                                           std::string_view turno, std::string_view ahora,
                                           const GuardaRafaga& guarda,
                                           const avisos::Notificador* avisador = nullptr);

// The transaction's body, on its handle, with the new message's id.
plataforma::Resultado<std::string> asentar_respuesta(sqlite3* conn, std::string_view agente_id,
                                                     std::string_view conversacion_id, std::string_view texto,
                                                     std::string_view turno, std::string_view ahora,
                                                     const GuardaRafaga& guarda, std::string_view mensaje_id);

// "bump de conversación: {}".
std::string error_bump_conversacion(std::string_view causa);

// "la conversación {} no es del agente {}".
std::string error_conversacion_ajena(std::string_view conversacion_id, std::string_view agente_id);

}  // namespace cola
