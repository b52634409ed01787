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
using ResultadoRegistro = std::variant<Insertada, Descartada, Duplicada>;

// The event key and the canonical text are the channel's (what a journal record is
// known by); intake files events under them.
using canal::clave_evento;
using canal::forma_canonica;

// Files one message event (the `record` of a journal entry) for the agent, in one
// write transaction. `ahora` is the time text of the journal pass; `descartar` stores
// the row as 'discarded'. Duplicates are recognised by the event key alone, and the
// stored row of a duplicate is never changed.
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
