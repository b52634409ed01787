// salida: the outbox. Enqueueing an agent reply exactly once per turn, the dispatch of
// due rows through the channel daemon, and the guarded state changes of a row.
//
// Table: `lunvare_outbox` (reads the message, conversation and contact of each row).
// Row states: 'pending' → 'sending' (send id taken) → 'sent' (the journal's echo);
// a rejection sends the row back to 'pending' after attempts × 120 s, and the fifth
// fails it; a send the daemon cannot confirm leaves it 'ambiguous', which a late echo
// still confirms. The front end alone moves rows out of 'failed' and resolves
// 'ambiguous' otherwise. Every transition is one guarded UPDATE: a change count of 0
// means another party moved the row first.
//
// Files: `despachar` lends a stored image as a plain copy in `prestamo` for the
// length of one send and deletes it right after, whatever the outcome.
//
// Threads: `encolar` runs on a turn worker inside its settle transaction, on that
// transaction's handle. Everything else runs on the pump thread, one statement at a
// time through the database gate as the calling thread's owner.
//
// Failures are texts, listed beside each operation; a failing dispatch stops at the
// failing row and earlier rows keep their new states.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "canal/cliente.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace salida {

inline constexpr std::string_view kProveedor = "baileys";
inline constexpr std::int64_t kEsperaPorIntentoS = 120;
inline constexpr std::int64_t kIntentosMaximos = 5;
inline constexpr std::size_t kLimiteDespacho = 5;
inline constexpr std::size_t kErrorMaxCaracteres = 500;

// Lowercase hex SHA-256 of "{proveedor}|{conversacion}|turn:{turno trimmed}".
std::string clave_idempotencia(std::string_view proveedor, std::string_view conversacion_id,
                               std::string_view turno);

struct Encolada {
  std::string id;
  std::string estado;
  bool reutilizada = false;
};

// Inserts the reply's row ("ob_" + first 24 digits of the key) on the open
// transaction's handle, or adopts the row the same turn already has (pointing a row
// still 'pending' at the new message). Texts:
//   "encolar: intent inválido (conv={}, mensaje={}, turno={})"
//   "lunvare_outbox: {}", "lunvare_outbox (adopción): {}",
//   "conflicto de outbox sin fila previa para {}: base inconsistente",
//   "fila de outbox sin id", "lunvare_outbox (CAS del cuerpo): {}"
plataforma::Resultado<Encolada> encolar(sqlite3* conn, std::string_view agente_id,
                                        std::string_view conversacion_id, std::string_view mensaje_id,
                                        std::string_view turno, std::string_view ahora);

struct MedioFila {
  std::string ruta;
  std::string mime;
};

struct FilaSalida {
  std::string fila_id;
  std::string jid;
  std::string texto;
  std::int64_t intentos = 0;
  std::optional<MedioFila> medio;
};

// One row of the due-row query as a `FilaSalida`. Texts: "fila de outbox sin id",
// "{}: fila de imagen sin archivo", "{}: fila de imagen sin mime",
// "{}: la conversación no tiene jid", "{}: mensaje de texto sin contenido".
plataforma::Resultado<FilaSalida> leer_fila(const tl_db::Json& fila);

// The agent's due rows in row order, at most `limite`. Texts: "despachables: {}" and
// those of `leer_fila` (the first bad row fails the whole call).
plataforma::Resultado<std::vector<FilaSalida>> filas_vencidas(tl_db::Db& bd, std::string_view agente_id,
                                                              std::string_view ahora, std::size_t limite);

struct ResumenDespacho {
  std::size_t leidas = 0, aceptadas = 0, en_vuelo = 0, reintentadas = 0, fallidas = 0, ambiguas = 0,
              perdidas = 0, saltadas = 0;
};

// Sends up to `limite` due rows of the channel owner. Without the master key, rows
// with a medium wait ('pending', not counted as an attempt). Texts: those of
// `filas_vencidas`, of the send-id request, and of the state changes below.
plataforma::Resultado<ResumenDespacho> despachar(tl_db::Db& bd, std::string_view agente_id,
                                                 std::string_view ahora, const canal::EnvioCanal& envio,
                                                 const std::optional<std::string>& clave_maestra,
                                                 std::size_t limite = kLimiteDespacho);

// 'pending' → 'sending' with the trimmed send id; true when the row changed. Texts:
// "despachar {}: el id del proveedor va vacío", "despachar {}: {}".
plataforma::Resultado<bool> marcar_enviando(tl_db::Db& bd, std::string_view fila_id,
                                            std::string_view id_proveedor, std::string_view ahora);

// 'sending' → 'ambiguous', keeping the send id for a late echo. Text: "ambiguo {}: {}".
plataforma::Resultado<bool> marcar_ambiguo(tl_db::Db& bd, std::string_view fila_id, std::string_view texto,
                                           std::string_view ahora);

struct Reintento {
  bool fallida = false;  // true: the row is 'failed'
  std::int64_t intentos = 0;
  std::optional<std::string> proximo;  // retry: the next attempt time
};

// A rejected send: back to 'pending' after attempts × 120 s, or 'failed' from the fifth
// attempt on. Texts: "intentos de {}: {}", "no existe la fila de outbox {}",
// "rechazado {}: {}", and the clock's.
plataforma::Resultado<Reintento> reintentar_o_fallar(tl_db::Db& bd, std::string_view fila_id,
                                                     std::string_view motivo, std::string_view ahora);

// The stored message of an outbox row whose state the journal changed, for the notice
// to the front end.
struct MensajeDelEnvio {
  std::string conversacion_id;
  std::string mensaje_id;
};

// The journal's echo of a send: 'sending' or 'ambiguous' → 'sent' for the agent's row
// with that send id; the row's message when it changed, nothing otherwise. A blank id
// changes nothing. Text: "confirmar_eco {}: {}".
plataforma::Resultado<std::optional<MensajeDelEnvio>> marcar_enviado(tl_db::Db& bd, std::string_view agente_id,
                                                                     std::string_view id_proveedor,
                                                                     std::string_view ahora);

// Start-up: rows left 'sending' by an earlier process whose attempt started at or
// before `antes_de` become 'ambiguous' (the process that sent them cannot learn the
// outcome any more; the front end resolves them, a late echo still confirms them).
// The caller passes a cut-off earlier than the start of this process's first send
// (for instance the sweep's own time less a request's 2.4 s exchange), so that a send
// of this process is never taken for an interrupted one. The number of rows changed.
// Text: "envíos a medias: {}".
inline constexpr std::string_view kMotivoEnvioInterrumpido =
    "el envío quedó a medias: la aplicación se cerró antes de saber si salió";
plataforma::Resultado<std::uint64_t> marcar_interrumpidos(tl_db::Db& bd, std::string_view antes_de,
                                                          std::string_view ahora,
                                                          std::string_view motivo = kMotivoEnvioInterrumpido);

// While the process runs: a send that has been 'sending' for longer than the send's
// time limit plus a margin got neither its echo nor a failure (the daemon died in the
// middle, or lost track of it). The pump passes `marcar_interrumpidos` a cut-off of now
// less that much on every cycle, with this reason; a late echo still confirms the row.
inline constexpr std::string_view kMotivoEnvioVencido =
    "el envío no se confirmó a tiempo: el canal no dio ni su eco ni un fallo";
// The send's time limit: TL_CANAL_ENVIO_MS when it is a whole number of 1 to 2^31 - 1
// ms (the daemon reads the same variable), else 60 s; and the margin over it (one
// pump pause after a failed cycle, so an echo a failed cycle delayed still counts).
inline constexpr std::int64_t kLimiteEnvioMs = 60000;
inline constexpr std::int64_t kMargenVencidoS = 15;
std::int64_t limite_envio_ms(const char* valor);
// The cut-off's distance from now, in whole seconds (rounded up).
std::int64_t segundos_para_vencer(std::int64_t limite_ms);

// The daemon's journal reported that a send it had answered in flight failed after
// all (an update of status error for the send id): the agent's row with that send id
// goes 'sending' → 'ambiguous', since the send may have reached WhatsApp before it
// failed; the operator resolves it, a late echo still confirms it. The row's message
// when the row changed. Text: "fallo tardío {}: {}".
inline constexpr std::string_view kPrefijoFalloTardio = "el canal avisó tarde de que el envío falló: ";
plataforma::Resultado<std::optional<MensajeDelEnvio>> marcar_fallo_tardio(tl_db::Db& bd, std::string_view agente_id,
                                                                          std::string_view id_proveedor,
                                                                          std::string_view motivo,
                                                                          std::string_view ahora);

}  // namespace salida
