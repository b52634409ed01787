// aterrizaje (landing): turns pending inbox rows into contacts, conversations and
// messages, and copies media that reached an inbox row after its message was landed.
//
// Owns the transitions of `lunvare_inbox` rows out of 'pending' and 'processing'
// ('processing' by the claim, then 'done', 'discarded', back to 'pending' or 'failed'),
// and the rows a landing creates in `lunvare_contactos`, `lunvare_conversaciones` and
// `lunvare_mensajes`. It keeps no state between passes: the inbox states are its memory.
//
// Threads: only the pump thread runs a pass, through `tl_db::Db::transaccion` as the
// calling thread's owner. The rows a pass takes for the first time are claimed together
// in one transaction, then land together in a second one, each row inside a savepoint
// of its own: a row lands whole or not at all, and one that fails is undone alone, its
// failure booked in the same transaction. A row claimed before (it failed, or the pass
// that took it never ended) is claimed and lands alone, in its place among the others.
// Notices go out after the commit, in the order of the rows, never for a rolled-back row.
// Other owners wait at the gate while a group lands: one transaction of at most 50 rows
// and one sync.
//
// Durability. The handle keeps the engine's synchronous = FULL in WAL mode: each commit
// syncs the log once, and a sync makes every commit before it durable too.
//  * The inbox rows a pass reads were durable before the journal that brought them was
//    acknowledged (each insert syncs at its commit, before `confirmar`); a lost landing
//    is never a lost message.
//  * A claim must be committed before its landing starts, not synced: committed, it
//    survives the process dying in the landing, so a row that brings the process down
//    uses up its attempts and the sweep gives it up; lost to a power cut, it leaves the
//    row 'pending' as it was, and nothing after it survived either (the log keeps
//    commits in order). It syncs anyway, once for all the rows it claims.
//  * A landing must be durable before its notice and before the pass returns: the page
//    shows the message, the next journal pass acknowledges more, a turn answers it. The
//    group's one commit syncs every landing of the group before the first notice.
//  So a pass of new rows costs two syncs whatever its size. A crash in the middle of a group charges each
//  of its rows one claim; those rows are then claimed and land one by one, so the row
//  that caused it is the only one charged again. A group whose transaction fails as a
//  whole (the engine ended it: an I/O error, a full disk, a trigger that rolls back; or
//  it could not commit) lands again row by row, so the row that caused it fails alone.
//
// Failures are texts naming the step ("contacto: …", "orden causal: …", "reclamar {}: …").
// A failed row goes back to 'pending' with `last_error` (first 500 characters) and
// becomes 'failed' once its fifth claim failed; the pass then goes on with the next row.
// Reading the pending rows, an unreadable row and a failed claim end the pass with their
// text; the media copy goes through every row and then fails with its first failure.
//
// Message ids are chosen by the sending client, so one message never stands for
// another sender's: a row whose WhatsApp id is already a message of another
// conversation fails at once ("el id {} ya es de un mensaje de otra conversación …"),
// a message whose kind carries no file lands without the medium its row names, and a
// medium that can never be copied onto its message (its kind takes no file, or the
// schema refuses it) is set aside in `lunvare_inbox_huerfano` with its reason
// (`registro_apartado`), so it holds neither its own pass nor the media behind it.
//
// An image row whose file has not come yet is not claimed while it is young: the daemon
// journals an image's message before its download ends and its file as a record of its
// own afterwards, and the schema refuses an image message without its file. Such a row
// stays 'pending' as it was (no attempt spent, no failure counted) until its file comes
// or `kEsperaMedioS` has passed since it was filed; then it is claimed like any other.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "entrada/avisos.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace aterrizaje {

using tl_db::Json;

// Rows read per pass, and late media copied per pass.
inline constexpr std::int64_t kFilasPorPasada = 50;
// The claim that fails for the fifth time gives the row up.
inline constexpr std::int64_t kIntentosMaximos = 5;
// Characters of a failure kept in `last_error`.
inline constexpr std::size_t kLargoUltimoError = 500;
// Seconds an image row without its file waits, from its `created_at`, before a pass
// claims it. The daemon downloads media up to 5 MiB, several at once over one link; ten
// minutes lets the largest of them come in at about 70 kbit/s, so only a download that
// failed or stalled outlasts the wait. Past it the row lands or fails as any other does.
inline constexpr std::int64_t kEsperaMedioS = 600;

// An inbox row as landing reads it.
struct FilaInbox {
  std::string id;
  Json payload;
  bool from_me = false;
  std::string remote_jid;
  std::optional<std::string> provider_timestamp;
  std::optional<std::string> media_path, media_mime, media_sha256;
  std::optional<std::int64_t> media_size;
  // Claims so far: 0 for a row never claimed before (read as 1 when the row does not
  // say, so that such a row is claimed and lands alone).
  std::int64_t attempts = 0;
};

// A new message was stored: announce it.
struct Creado {
  std::string conversacion_id, mensaje_id;
};
// The row was discarded, or its message already existed.
struct SinAviso {};
using Desenlace = std::variant<Creado, SinAviso>;

struct ConteoAterrizaje {
  std::uint64_t anunciadas = 0;   // landed and announced
  std::uint64_t sin_anuncio = 0;  // finished without a notice
  std::uint64_t medios = 0;       // late media copied onto messages
  std::uint64_t fallidas = 0;     // rows whose landing failed
  std::uint64_t en_espera = 0;    // image rows left pending while their file is awaited
};

// Makes a record id from its prefix ("ct_", "cv_", "msg_"); the empty text when the
// system's random source failed. The default is `plataforma::nuevo_id_con_prefijo`.
using GeneradorId = std::function<std::string(std::string_view prefijo)>;
GeneradorId generador_del_sistema();

// Landable kinds: text, poll, image, audio, voice, video, sticker, contact, document,
// location, contact_list, live_location (exact comparison).
bool tipo_aterrizable(std::string_view tipo);

// One pass: up to 50 pending rows of the agent, oldest first, then up to 50 late media.
// Image rows waiting for their file are passed over and do not take any of the 50. A
// failed claim ends the pass with "reclamar {id}: {cause}": none of the rows claimed
// with it is taken, the rows landed before stay landed.
plataforma::Resultado<ConteoAterrizaje> aterrizar_lote(tl_db::Db& bd, std::string_view agente_id,
                                                       std::string_view ahora,
                                                       const avisos::Notificador& avisador,
                                                       const GeneradorId& generar = generador_del_sistema());

// 'pending' → 'processing', attempts + 1. False when the row was no longer 'pending'.
plataforma::Resultado<bool> reclamar_fila(tl_db::Db& bd, std::string_view id, std::string_view ahora);

// Lands one claimed row on the handle of the open write transaction.
plataforma::Resultado<Desenlace> aterrizar_fila(sqlite3* conn, std::string_view agente_id,
                                                const FilaInbox& fila, std::string_view ahora,
                                                const GeneradorId& generar = generador_del_sistema());

// 'processing' → 'done' pointing at the message.
plataforma::Vacio marcar_cumplido(sqlite3* conn, std::string_view id, std::string_view mensaje_id,
                                  std::string_view ahora);

struct FalloRegistrado {
  bool fallida = false;  // the row is now 'failed'
  std::int64_t attempts = 0;
};
// After a failed landing: back to 'pending', or 'failed' at 5 attempts or more (or at
// once when the failure is `definitivo`, one that lies in the row itself), with the
// failure's first 500 characters as `last_error`.
plataforma::Resultado<FalloRegistrado> registrar_fallo_inbox(tl_db::Db& bd, std::string_view id,
                                                             std::string_view error,
                                                             std::string_view ahora, bool definitivo = false);

// One result row (a JSON object) as a `FilaInbox`.
plataforma::Resultado<FilaInbox> leer_fila_inbox(const Json& fila);

// {"media": medio} as compact JSON text.
std::string metadata_con_medio(const Json& medio);

}  // namespace aterrizaje
