// dedup: the de-duplicating insert of message events into the inbox, under the
// channel's event keys.
//
// Owns: the writes of new rows to `lunvare_inbox` (in states 'pending' and 'discarded').
// It reads `lunvare_outbox` to recognise the journal's copies of the application's own
// sends. It keeps no state of its own.
//
// Threads: `registrar_entrante` runs on the pump thread; it holds the database gate for
// the calling thread's owner from BEGIN IMMEDIATE to COMMIT or ROLLBACK, so the echo
// check and the insert see one state.
//
// Failures are texts, and a failed registration leaves no row:
//   "lunvare_outbox: …"            the echo query failed
//   "lunvare_inbox: …"             the insert failed (also when the random source failed:
//                                  the empty id breaks the table's check)
//   "lunvare_inbox (duplicado): …" the look-up of the stored duplicate failed
//   "fila {} con payload que no es JSON: base inconsistente"  (the stored duplicate)
//   "conflicto de dedup sin fila previa para clave …: base inconsistente"
// plus the runner's own texts for the gate, "BEGIN IMMEDIATE" and "COMMIT".
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "canal/clave_evento.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace dedup {

using tl_db::Json;

// The remote address stored for an event that names no chat.
inline constexpr std::string_view kRemotoDesconocido = "desconocido@invalid";

// A new row in state 'pending'.
struct Insertada {
  std::string id, clave;
};
// A new row in state 'discarded': an echo of an own send, or discarding was asked.
struct Descartada {
  std::string id, clave;
  bool eco = false;
};
// The event was already stored for this agent; nothing was written. `id` is the stored
// row's.
struct Duplicada {
  std::string id, clave;
  bool eco = false;
};
// The key is already stored for this agent, by another sender's message (message ids
// are chosen by the sending client, so two senders can use one). Nothing was written
// and the stored row stays as it was: its files and its peers know the first message
// by that key. The caller sets this event aside with `motivo`.
struct Ajena {
  std::string id, clave;  // the stored row's id, the shared key
  bool eco = false;
  std::string motivo;
};
using ResultadoRegistro = std::variant<Insertada, Descartada, Duplicada, Ajena>;

// Whether two message events come from one sender in one chat: the same direction
// (`fromMe`) and chat, the chat matched by its address, by the sender's phone digits or
// by the hidden-number address, whichever both events carry (a chat seen once under
// each of its addresses stays one); in a group, the same group and the same participant
// by phone or hidden address, or neither naming one. Two events that name no chat at
// all are one sender's.
bool mismo_remitente(const Json& a, const Json& b);

// The event key and the canonical text are the channel's (what a journal record is
// known by); intake files events under them.
using canal::clave_evento;
using canal::forma_canonica;

// Files one message event (the `record` of a journal entry) for the agent, in one
// write transaction. `ahora` is the time text of the journal pass; `descartar` stores
// the row as 'discarded'. Duplicates are recognised by the event key, and are the same
// sender's (`mismo_remitente`) or `Ajena`; the stored row of either is never changed.
plataforma::Resultado<ResultadoRegistro> registrar_entrante(tl_db::Db& bd,
                                                            std::string_view agente_id,
                                                            const Json& evento,
                                                            std::string_view ahora, bool descartar);

// The transaction body of `registrar_entrante`, on the handle of the open transaction.
plataforma::Resultado<ResultadoRegistro> insertar_inbox(sqlite3* conn, std::string_view agente_id,
                                                        const Json& evento, std::string_view clave,
                                                        std::string_view ahora, bool descartar);

// Whether this agent's outbox holds a row whose `provider_message_id` is `id` (trimmed).
// An absent or blank id is never an echo and touches no table.
plataforma::Resultado<bool> es_eco_de_salida(sqlite3* conn, std::string_view agente_id,
                                             const std::optional<std::string>& id);

}  // namespace dedup
