// orden: the causal order between customer messages and the agent's replies, kept in
// the database: who holds a conversation (the claim), whether it is still automatic,
// which customer rows still wait for an answer (the burst), and which turn answered
// each of them (the cover).
//
// Owns: the claim columns of `lunvare_conversaciones` (`agent_writing`,
// `agent_writing_owner`, `agent_writing_since`) and the writes of `covered_by` and
// `updated_at` of `lunvare_inbox`. It reads `automatic` and `automatic_seq` of
// conversations and the customer rows of the inbox. The schema's triggers keep a claim
// coherent (held with owner and time, or free with neither), make `automatic_seq` go
// up by one whenever `automatic` changes, and freeze `covered_by` once written.
//
// Threads: every function is safe from any thread. Statements go through the database
// gate as the calling thread's owner; `cubrir` is one write transaction, and
// `ids_rafaga` / `cubrir_tx` run on the handle of a transaction the caller holds. The
// claim is a compare-and-set in one UPDATE: of two claimers exactly one wins. The
// process owner token is made once per process.
//
// Failures are the failing step's text, ": " and the database's message:
//   "claim: …", "claim (existencia): …", "liberar: …", "rescatar: …", "vigencia: …",
//   "rafaga: …", "ráfaga pendiente: …", "cubrir: …";
// and, whole: "claim sobre una conversación inexistente: {id}", "vigencia de una
// conversación inexistente: {id}", "cubrir sin turno: el vínculo causal necesita a
// quién apuntar", plus the transaction runner's own texts for `cubrir`. A busy claim
// is not a failure. Nothing is retried and nothing is logged here.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace orden {

using tl_db::Json;

// The process's owner token for conversation claims: 32 lowercase hex digits made on
// first use (the empty text when the random source failed), the same for the life of
// the process.
const std::string& dueno_proceso();

// A held claim.
struct Claim {
  std::string conversacion_id;
  std::string agent_writing_owner;  // the holder's owner token
  std::string agent_writing_since;  // the time text written with it
};

// Takes the conversation when nobody holds it. Empty when it is held already, whoever
// the holder is (the same owner token counts as busy too).
plataforma::Resultado<std::optional<Claim>> claim(tl_db::Db& bd, std::string_view conversacion_id,
                                                  std::string_view owner, std::string_view since);

// Gives the claim back. False when it was not held under `owner` (nothing changes).
plataforma::Resultado<bool> liberar(tl_db::Db& bd, std::string_view conversacion_id, std::string_view owner);

// Frees every claim whose owner is not `owner`; returns how many conversations changed.
plataforma::Resultado<std::uint64_t> rescatar(tl_db::Db& bd, std::string_view owner);

// Two readings with equal `automatic_seq` prove that automatic mode was not switched
// in between.
struct Vigencia {
  bool automatic = false;  // true only when the column holds the integer 1
  std::int64_t automatic_seq = 0;
};
plataforma::Resultado<Vigencia> vigencia(tl_db::Db& bd, std::string_view conversacion_id);

// One customer row of a burst.
struct EventoRafaga {
  std::int64_t llegada = 0;  // rowid: arrival order
  std::string id;
  std::string provider_event_id;
  std::optional<std::int64_t> provider_timestamp;
  Json payload;  // null when the column is not valid JSON text
  std::optional<std::string> texto;  // the message's text, when its kind carries one
  std::size_t posicion = 0;          // 1-based, in burst order
};

// The conversation's customer rows that no turn covered and intake did not give up
// on (neither 'discarded' nor 'failed'), in burst order: by provider time stamp, a row
// without one right behind the row before it (see `ordenar_rafaga`).
plataforma::Resultado<std::vector<EventoRafaga>> cargar_rafaga(tl_db::Db& bd, std::string_view agente_id,
                                                               std::string_view remote_jid);

// The ids of the same rows in rowid order (not burst order), read on the handle of
// the caller's open write transaction. Rows whose id is not text are left out.
plataforma::Resultado<std::vector<std::string>> ids_rafaga(sqlite3* conn, std::string_view agente_id,
                                                           std::string_view remote_jid);

// Points every uncovered row among `ids` at the turn `turno`, with `updated_at` =
// `ahora`, in one write transaction; returns the rows covered. A row covered already,
// by this or another turn, is left as it is and not counted. No ids: 0, even with a
// blank turn; a blank turn (empty or Unicode white space) is refused.
plataforma::Resultado<std::uint64_t> cubrir(tl_db::Db& bd, const std::vector<std::string>& ids,
                                            std::string_view turno, std::string_view ahora);
// The body of `cubrir`'s transaction, on its handle.
plataforma::Resultado<std::uint64_t> cubrir_tx(sqlite3* conn, const std::vector<std::string>& ids,
                                               std::string_view turno, std::string_view ahora);

// The inbox ids of a burst, in its order.
std::vector<std::string> ids_de(const std::vector<EventoRafaga>& rafaga);

// Reading and ordering of burst rows, exposed for the suites.

// The provider time stamp of a row: a JSON integer as it is; a text that is a decimal
// integer with at most one leading "+" or "-" and fits 64 bits; anything else none.
std::optional<std::int64_t> marca_del_proveedor(const Json& valor);

// One row of the burst query (llegada, id, provider_event_id, provider_timestamp,
// payload) as an event; `posicion` is left 0.
EventoRafaga evento_de_fila(const Json& fila);

// Burst order, given the rows in rowid order: each row's key is the last provider
// time stamp seen up to and including it (the smallest 64-bit integer before the
// first one); a stable sort by key; then `posicion` 1, 2, 3, …
void ordenar_rafaga(std::vector<EventoRafaga>& eventos);

}  // namespace orden
