// aterrizaje (landing), its journal pass: one batch of the channel daemon's journal
// applied to the inbox, the media store, the stored messages and the outbox, then
// acknowledged up to the last record applied.
//
// Each record is first credited to the agent that owned the channel when the daemon
// wrote it (the channel epochs); a record whose epoch agent no longer exists goes to
// `lunvare_inbox_huerfano` instead. Kinds: "update" → receipts and edits, "medio" →
// the media store, "append" → a 'discarded' inbox row, anything else → a message
// event; an echo of the application's own send confirms its outbox row.
//
// An update whose message is not stored yet (a later record of the batch, or an inbox
// row still waiting to land) is not lost: the acknowledgement stops before it, so it
// comes back and is applied once its message has landed; after kEsperaMaximaS, or when
// its inbox row failed for good, it is dropped with the log line
// `actualizacion_sin_mensaje`. A failed status for an own send that was in flight (the
// daemon's late failure) turns that outbox row 'ambiguous'.
//
// A record that can never apply (its failure is definitive: a malformed or refused
// media record, a file that does not match it, a record nested too deep) is set aside:
// kept in `lunvare_inbox_huerfano` as it came (one nested too deep, which the client
// never copied, as null) with its failure text as `motivo`, told in the event log as
// `registro_apartado`, and acknowledged like one applied, so one bad record never
// holds the journal.
//
// Message ids are chosen by the sending client, so two senders can use one. The inbox
// keys a message by its id, and files and peers know it by that key, so the first
// message keeps it: a later event of another sender under the same key is set aside the
// same way (a real duplicate, the same sender's, is still one message), and a medium
// goes only to the row of its own message: the same sender's when its record names
// the sender, and a message that carries a file. A medium that fits no row is set
// aside before anything of it is stored. The pass stops at the first record whose failure can pass (the
// database, the media container, OpenSSL, no media tray): the records before it are
// acknowledged and the watermark raised to the last of them; the waiting epochs are
// sealed with the batch's highest sequence number either way; a pending hand-over is
// applied only after a batch that went through whole. No transaction spans the batch:
// every called operation commits its own work, and a record read again is harmless.
//
// Threads: the pump thread only, once per cycle. Keeps nothing between cycles.
//
// Failures: the read and epoch texts unchanged; a record's failure as
// "{paso} {seq}: {causa}" with paso one of huérfano, actualizacion, medio, evento, eco
// (a record that could not be set aside: "{paso} {seq}: apartar {seq} de {agente}: {}");
// the acknowledgement, watermark, seal and hand-over texts unchanged.
#pragma once

#include <cstdint>
#include <string_view>

#include "almacen/medio.h"
#include "canal/cliente.h"
#include "entrada/actualizacion.h"
#include "entrada/avisos.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace aterrizaje {

// The refusal of the tray the pump uses when it could build no media tray.
inline constexpr std::string_view kSinBandeja = "este drenaje no tiene bandeja de medios";

struct ResumenDiario {
  std::uint64_t registros = 0;
  std::uint64_t insertadas = 0, duplicadas = 0, descartadas = 0;
  std::uint64_t ecos_confirmados = 0;
  actualizacion::ResumenActualizaciones actualizaciones;
  std::uint64_t de_otro_agente = 0;
  std::uint64_t en_cuarentena = 0;
  std::uint64_t apartados = 0;  // records set aside as never applicable
  std::uint64_t medios = 0, medios_sin_fila = 0;
  std::uint64_t confirmado_hasta = 0;  // 0 when nothing was acknowledged
  std::uint64_t en_espera = 0;         // update records kept for a message on its way
};

// How long an update waits for a message still in the inbox (from its `received_at`)
// before it is dropped with the log line `actualizacion_sin_mensaje`.
inline constexpr std::int64_t kEsperaMaximaS = 120;

// One pass for the linked agent `agente_id`. `bandeja` is the cycle's media tray, or
// nullptr when there is none (every media record is then refused with kSinBandeja).
plataforma::Resultado<ResumenDiario> aplicar_eventos(tl_db::Db& bd, const canal::DiarioCanal& diario,
                                                     std::string_view agente_id, std::string_view ahora,
                                                     const avisos::Notificador& avisador,
                                                     const medio::BandejaMedios* bandeja);

}  // namespace aterrizaje
