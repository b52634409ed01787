// Channel ownership: which agent owns the linked WhatsApp number, the history of
// owners as channel epochs bounded by journal sequence numbers, the journal
// watermark, hand-overs between agents and the quarantine of journal records whose
// epoch agent no longer exists.
//
// Tables: reads `lunvare_canal` and `lunvare_agentes`; writes `seq_confirmado`,
// `agente_id`, `agente_pendiente`, `relevo_pedido_en` and `updated_at` of
// `lunvare_canal`, seals rows of `lunvare_canal_epoca` and inserts into
// `lunvare_inbox_huerfano`. The front end creates, re-links and removes the link row;
// the schema's triggers open and close epochs in response.
//
// Threads: the pump thread is the only caller. Every statement runs alone through the
// database gate as the calling thread's owner; nothing here opens a transaction, so a
// front-end write may fall between the two statements of a hand-over (the second one's
// condition then makes it a no-op).
//
// Failures are texts; each operation lists its own. Nothing is logged or retried here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace canal {

inline constexpr std::string_view kMotivoHuerfano = "el agente de la época ya no existe";

// One epoch that is no longer open: its bound (when fixed) and its agent.
struct EpocaCerrada {
  std::optional<std::uint64_t> seq_hasta;
  std::string agente_id;
};

// The epochs as loaded once for one journal batch.
struct EpocasCanal {
  std::vector<EpocaCerrada> cerradas;         // ascending epoch order
  std::vector<std::string> agentes_ausentes;  // byte order; agents with no row at all
};

// The agent a record with sequence number `seq` is credited to: the first closed
// epoch whose bound is absent or at least `seq`, else `actual` (the linked agent).
const std::string& dueno_de(const EpocasCanal& epocas, std::uint64_t seq, const std::string& actual);
// Whether the agent is in `agentes_ausentes`.
bool ausente(const EpocasCanal& epocas, std::string_view agente);

// The owning agent's id. Texts: "sin esquema todavía", "vínculo: {}",
// "sin canal vinculado", "vínculo de canal ambiguo: {} filas", "agente: {}",
// "el agente vinculado no está disponible: {}".
plataforma::Resultado<std::string> resolver_vinculo(tl_db::Db& bd);

// The epochs, checked against the current agent. A missing epoch table gives empty
// lists. Texts: "épocas: {}", "una época sin agente",
// "el dueño corriente no es el de la época abierta: {} vs. {}",
// "el diario del canal tiene más de una época abierta: {} filas", "agentes de época: {}".
plataforma::Resultado<EpocasCanal> cargar_epocas(tl_db::Db& bd, std::string_view agente_actual);

// Stores a journal record of a vanished epoch agent; true when a row was added (the
// same record again under the same agent adds nothing). Text: "cuarentena de {} en {}: {}".
plataforma::Resultado<bool> poner_en_cuarentena(tl_db::Db& bd, std::string_view agente, std::uint64_t seq,
                                                std::string_view tipo, const tl_db::Json& record,
                                                std::string_view ahora);

// Sets aside, beside the orphans, a record of `agente` that can never apply, with the
// failure that refused it as its `motivo`; true when a row was added. Its key is the
// `seq`, ":" and the record's event key, so a record read again adds nothing and two
// refused records of one message (its event and its medium) keep a row each. A row
// added is told in the event log as `registro_apartado` {seq, tipo, motivo}. Text:
// "apartar {} de {}: {}" (seq, agent, database text).
plataforma::Resultado<bool> apartar_registro(tl_db::Db& bd, std::string_view agente, std::uint64_t seq,
                                             std::string_view tipo, const tl_db::Json& record,
                                             std::string_view motivo, std::string_view ahora);

// The pending hand-over: (current agent, requested agent). Text: "relevo: {}".
using Relevo = std::pair<std::string, std::string>;
plataforma::Resultado<std::optional<Relevo>> leer_relevo(tl_db::Db& bd);

// Applies a pending hand-over at journal sequence `seq`: (previous agent, new agent),
// or nothing when none was applied (none pending, target unavailable, or withdrawn
// meanwhile). Texts: those of `leer_relevo`, "relevo: {}",
// "cerrar la época del relevo: {}", "aplicar el relevo: {}".
plataforma::Resultado<std::optional<Relevo>> aplicar_relevo(tl_db::Db& bd, std::uint64_t seq,
                                                            std::string_view ahora);

// Closes every epoch waiting in "por_cerrar" with the bound max(seq, watermark, every
// bound already given); the number of epochs sealed. Text: "sellar época: {}".
plataforma::Resultado<std::uint64_t> sellar_epoca(tl_db::Db& bd, std::uint64_t seq, std::string_view ahora);

// Raises the journal watermark to `seq` (never lowers it; 0 does nothing).
// Text: "marca de agua: {}".
plataforma::Vacio subir_marca(tl_db::Db& bd, std::uint64_t seq);

}  // namespace canal
