// actualizacion: delivery receipts and edits of stored messages, from the journal's
// "update" records.
//
// Table: rewrites `metadata`, `content`, `edited_at` and `updated_at` of a row of
// `lunvare_mensajes`, found by (agente_id, provider_message_id); never its `status`.
// The delivery state lives in the metadata's `delivery_status` and only moves forward
// (pending → sent → delivered → read; "failed" may replace pending or sent, anything
// may replace "failed"). An edit replaces `content` and marks `edit`/`edited_at`.
//
// Threads: the pump thread, inside the journal pass. Each update is its own write
// transaction (BEGIN IMMEDIATE through `Db::transaccion` as the calling thread's
// owner); the notice `clase` "actualizado" goes out after the commit.
//
// Failures are texts naming the update's message id: "actualizacion {}: {}",
// "actualizacion {}: fila sin id", "actualizacion {}: fila sin conversacion_id",
// "actualizacion {}: el UPDATE afectó {} filas", plus the gate's own texts. A failed
// update rolls back only itself; the updates before it stay applied and announced.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "entrada/avisos.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace actualizacion {

using tl_db::Json;

struct Actualizacion {
  std::optional<std::string> id;
  std::optional<std::string> estado;   // "failed", "pending", "sent", "delivered", "read"
  std::optional<std::string> edicion;  // the new text of an edited message, non-empty
  std::optional<Json> codigo;          // the numeric `code`, as the JSON number it was
};

struct ResumenActualizaciones {
  std::uint64_t ignoradas = 0, estados = 0, ediciones = 0, sin_mensaje = 0, rechazadas = 0;
  // Updates without a stored message that the caller's `DestinoSinMensaje` took:
  // kept for a message on its way, or applied elsewhere (an own send's late failure).
  std::uint64_t en_espera = 0, atendidas = 0;
  ResumenActualizaciones& operator+=(const ResumenActualizaciones& o) {
    ignoradas += o.ignoradas;
    estados += o.estados;
    ediciones += o.ediciones;
    sin_mensaje += o.sin_mensaje;
    rechazadas += o.rechazadas;
    en_espera += o.en_espera;
    atendidas += o.atendidas;
    return *this;
  }
};

// What becomes of an update that found no stored message: counted as without a
// message (the default), kept for later because its message is on its way, or taken
// care of by the caller. Called after the update's own transaction, with the update
// as read and the update object itself.
enum class SinMensaje { Contar, Esperar, Atendida };
using DestinoSinMensaje =
    std::function<plataforma::Resultado<SinMensaje>(const Actualizacion& a, const Json& update)>;

// Readers of one update object (a non-object has no id and nothing to apply).
std::optional<std::string> id_mensaje(const Json& update);
std::optional<std::string> texto_editado(const Json& update);
std::optional<Json> codigo(const Json& update);
Actualizacion leer_actualizacion(const Json& update);

// A delivery state from a JSON text or number (trimmed, lower-cased, mapped), or nothing.
std::optional<std::string> estado_entrega(const Json* valor);
// Whether `nuevo` may replace `actual` (absent or empty: anything applies).
bool avanza_estado(std::string_view nuevo, const std::optional<std::string>& actual);

struct Aplicado {
  ResumenActualizaciones cuenta;
  std::optional<std::pair<std::string, std::string>> aviso;  // (conversation id, message id)
};

// The write of one usable update, on the open transaction's handle.
plataforma::Resultado<Aplicado> actualizar_mensaje(sqlite3* conn, std::string_view agente_id,
                                                   const Actualizacion& a, std::string_view ahora);

// One "update" record: an array of update objects (non-objects skipped) or one object;
// anything else counts nothing. `sin_mensaje`, when given, decides about the updates
// that found no stored message; its failure ends the call like an update's.
plataforma::Resultado<ResumenActualizaciones> aplicar_actualizaciones(
    tl_db::Db& bd, std::string_view agente_id, const Json& record, std::string_view ahora,
    const avisos::Notificador& avisador, const DestinoSinMensaje& sin_mensaje = {});

}  // namespace actualizacion
