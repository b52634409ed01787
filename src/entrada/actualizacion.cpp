/*
 * Turns an incoming update object into a delivery state, an edited text or both, and writes them
 * onto the stored message it names. The reading half accepts several payload shapes and answers
 * with empty optionals where nothing usable is found. The writing half looks the message up,
 * merges the change into the row's metadata and hands back counts and a notice. The driver gives
 * each usable update its own transaction, lets the caller decide about those without a message,
 * adds up the counts and announces a change once its transaction has succeeded.
 */
#include "entrada/actualizacion.h"

#include <array>

#include "entrada/inbound.h"
#include "plataforma/utf8.h"

namespace actualizacion {

using plataforma::fallo;
using plataforma::Resultado;

namespace {

// The member when the value is an object holding it, else nullptr.
const Json* miembro(const Json& objeto, const char* clave) {
  // The pointer returned aims into the caller's object, so it is good only while that object lives
  // unchanged.
  if (!objeto.is_object()) return nullptr;
  auto it = objeto.find(clave);
  return it == objeto.end() ? nullptr : &*it;
}

// A member of the wrong type counts as absent, which lets the readers below chain lookups without
// type checks.
const Json* objeto_en(const Json& objeto, const char* clave) {
  const Json* v = miembro(objeto, clave);
  return v != nullptr && v->is_object() ? v : nullptr;
}

// Numbers come back as their JSON text, so 3 and "3" are treated alike later; booleans, null,
// arrays and objects give nothing.
std::optional<std::string> texto_o_numero(const Json* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return v->dump();
  return std::nullopt;
}

// The edit text of one message object, or nothing.
std::optional<std::string> edicion_en(const Json& mensaje) {
  // The order is the preference: the protocol message's edit is tried first, and a candidate
  // without non-empty text gives way to the next.
  std::array<const Json*, 2> candidatos{nullptr, nullptr};
  if (const Json* protocolo = objeto_en(mensaje, "protocolMessage"))
    candidatos[0] = objeto_en(*protocolo, "editedMessage");
  if (const Json* editado = objeto_en(mensaje, "editedMessage")) {
    // The edited content may sit one level deeper, under `message`; without that object the
    // wrapper itself is read.
    const Json* dentro = objeto_en(*editado, "message");
    candidatos[1] = dentro != nullptr ? dentro : editado;
  }
  for (const Json* c : candidatos) {
    if (c == nullptr) continue;
    inbound::Contenido contenido = inbound::contenido_mensaje(*c, std::nullopt);
    if (contenido.tipo == "text" && contenido.texto && !contenido.texto->empty()) return contenido.texto;
  }
  return std::nullopt;
}

// Absent, non-text or unparsable metadata reads as an empty object, so a change can still be
// merged. Parsing runs with exceptions off, and the discarded value it gives for bad JSON is not
// an object.
Json metadata_de(const Json& fila) {
  const Json* m = miembro(fila, "metadata");
  if (m == nullptr || !m->is_string()) return Json::object();
  Json leido = Json::parse(m->get<std::string>(), nullptr, false);
  return leido.is_object() ? leido : Json::object();
}

}  // namespace

// The first usable candidate wins. Empty texts and "0" count as missing:
// {"key":{"id":""},"keyId":"A7"} gives "A7".
std::optional<std::string> id_mensaje(const Json& update) {
  const Json* clave = objeto_en(update, "key");
  const std::array<const Json*, 4> candidatos{clave != nullptr ? miembro(*clave, "id") : nullptr,
                                              miembro(update, "keyId"), miembro(update, "messageId"),
                                              miembro(update, "id")};
  for (const Json* c : candidatos) {
    auto t = texto_o_numero(c);
    if (t && !t->empty() && *t != "0") return t;
  }
  return std::nullopt;
}

std::optional<std::string> texto_editado(const Json& update) {
  if (const Json* m = objeto_en(update, "message"))
    if (auto t = edicion_en(*m)) return t;
  if (const Json* u = objeto_en(update, "update"))
    if (const Json* m = objeto_en(*u, "message"))
      if (auto t = edicion_en(*m)) return t;
  return std::nullopt;
}

// A top-level `code` settles the answer even when it is not a number; the nested one is consulted
// only if that key is absent.
std::optional<Json> codigo(const Json& update) {
  if (const Json* c = miembro(update, "code")) {
    if (c->is_number()) return *c;
    return std::nullopt;
  }
  if (const Json* u = objeto_en(update, "update"))
    if (const Json* c = miembro(*u, "code"); c != nullptr && c->is_number()) return *c;
  return std::nullopt;
}

Actualizacion leer_actualizacion(const Json& update) {
  Actualizacion a;
  if (!update.is_object()) return a;
  a.id = id_mensaje(update);
  const Json* estado = miembro(update, "status");
  // A null status counts as missing, so the nested `update.status` gets its turn.
  if (estado == nullptr || estado->is_null()) {
    const Json* u = objeto_en(update, "update");
    estado = u != nullptr ? miembro(*u, "status") : nullptr;
  }
  a.estado = estado_entrega(estado);
  a.edicion = texto_editado(update);
  a.codigo = codigo(update);
  return a;
}

// The number 3 and the text " DELIVERY_ACK " both give "delivered", and 4 and 5 both give "read".
// An unknown value gives nothing, so it never reaches the stored state.
std::optional<std::string> estado_entrega(const Json* valor) {
  auto bruto = texto_o_numero(valor);
  if (!bruto) return std::nullopt;
  // The string copies the trimmed view while the repaired text it points into is still alive;
  // keeping just the view would leave it dangling.
  std::string t(plataforma::recortar_blancos(plataforma::utf8_reparado(*bruto)));
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (t == "0" || t == "error") return "failed";
  if (t == "1" || t == "pending") return "pending";
  if (t == "2" || t == "server_ack") return "sent";
  if (t == "3" || t == "delivery_ack") return "delivered";
  if (t == "4" || t == "read" || t == "5" || t == "played") return "read";
  return std::nullopt;
}

namespace {
// "failed" and unknown names rank 0; `avanza_estado` settles "failed" before it compares ranks.
int rango(std::string_view estado) {
  if (estado == "pending") return 1;
  if (estado == "sent") return 2;
  if (estado == "delivered") return 3;
  if (estado == "read") return 4;
  return 0;
}
}  // namespace

// The "failed" cases must come before the ranks, where it would be 0 and never win. The comparison
// is strict: "sent" after "delivered" is 2 > 3 and refused, and a repeated "read" is 4 > 4 and
// refused too.
bool avanza_estado(std::string_view nuevo, const std::optional<std::string>& actual) {
  if (!actual || actual->empty()) return true;
  if (nuevo == "failed") return *actual != "read" && *actual != "delivered";
  if (*actual == "failed") return true;
  return rango(nuevo) > rango(*actual);
}

// Needs an open transaction around it: the metadata is read, changed and written back whole, so
// another write in between would be lost.
Resultado<Aplicado> actualizar_mensaje(sqlite3* conn, std::string_view agente_id, const Actualizacion& a,
                                       std::string_view ahora) {
  Aplicado hecho;
  const std::string id = a.id.value_or("");
  auto filas =
      tl_db::consultar(conn,
                       "SELECT id, conversacion_id, metadata FROM lunvare_mensajes WHERE agente_id = ? "
                       "AND provider_message_id = ?",
                       Json::array({agente_id, id}));
  if (!filas) return fallo("actualizacion " + id + ": " + filas.error());
  if (filas->empty()) {
    hecho.cuenta.sin_mensaje = 1;
    return hecho;
  }
  const Json& fila = (*filas)[0];
  const Json* fila_id = miembro(fila, "id");
  if (fila_id == nullptr || !fila_id->is_string()) return fallo("actualizacion " + id + ": fila sin id");
  const Json* conversacion = miembro(fila, "conversacion_id");
  if (conversacion == nullptr || !conversacion->is_string())
    return fallo("actualizacion " + id + ": fila sin conversacion_id");
  Json metadata = metadata_de(fila);
  std::optional<std::string> actual;
  if (auto it = metadata.find("delivery_status"); it != metadata.end() && it->is_string())
    actual = it->get<std::string>();

  // State and edit are judged separately: a refused state is counted as such, yet an edit in the
  // same update is still written.
  if (a.estado) {
    if (avanza_estado(*a.estado, actual)) {
      metadata["delivery_status"] = *a.estado;
      metadata["delivery_timestamp"] = ahora;
      if (a.codigo) metadata["delivery_code"] = *a.codigo;
      hecho.cuenta.estados = 1;
    } else {
      hecho.cuenta.rechazadas = 1;
    }
  }
  if (a.edicion) {
    metadata["edit"] = true;
    metadata["edited_at"] = ahora;
    hecho.cuenta.ediciones = 1;
  }
  // With nothing to write the row stays untouched and `aviso` empty, so no notice goes out.
  if (hecho.cuenta.estados == 0 && hecho.cuenta.ediciones == 0) return hecho;

  // A null here makes COALESCE keep the stored column, so a plain receipt does not wipe the
  // content.
  const Json edicion = a.edicion ? Json(*a.edicion) : Json();
  const Json editado_en = a.edicion ? Json(ahora) : Json();
  // The replace handler matters because `dump` would otherwise throw on invalid UTF-8 in the
  // metadata.
  auto cambio = tl_db::ejecutar(conn,
                                "UPDATE lunvare_mensajes SET metadata = ?, content = COALESCE(?, content), "
                                "edited_at = COALESCE(?, edited_at), updated_at = ? WHERE id = ?",
                                Json::array({metadata.dump(-1, ' ', false, Json::error_handler_t::replace),
                                             edicion, editado_en, ahora, *fila_id}));
  if (!cambio) return fallo("actualizacion " + id + ": " + cambio.error());
  if (cambio->cambios != 1)
    return fallo("actualizacion " + id + ": el UPDATE afectó " + std::to_string(cambio->cambios) + " filas");
  hecho.aviso = std::make_pair(conversacion->get<std::string>(), fila_id->get<std::string>());
  return hecho;
}

Resultado<ResumenActualizaciones> aplicar_actualizaciones(tl_db::Db& bd, std::string_view agente_id,
                                                          const Json& record, std::string_view ahora,
                                                          const avisos::Notificador& avisador,
                                                          const DestinoSinMensaje& sin_mensaje) {
  ResumenActualizaciones total;
  auto una = [&](const Json& update) -> plataforma::Vacio {
    const Actualizacion a = leer_actualizacion(update);
    // A `code` alone is not enough: without a state or an edit there is nothing to apply.
    if (!a.id || (!a.estado && !a.edicion)) {
      ++total.ignoradas;
      return {};
    }
    auto hecho = bd.transaccion(tl_db::dueno_del_hilo(),
                                [&](sqlite3* conn) { return actualizar_mensaje(conn, agente_id, a, ahora); });
    if (!hecho) return fallo(hecho.error());
    // Runs after the transaction has closed. The answer moves the count instead of adding one:
    // `Esperar` turns `sin_mensaje` from 1 to 0 and sets `en_espera` to 1.
    if (hecho->cuenta.sin_mensaje == 1 && sin_mensaje) {
      auto destino = sin_mensaje(a, update);
      if (!destino) return fallo(destino.error());
      if (*destino != SinMensaje::Contar) {
        hecho->cuenta.sin_mensaje = 0;
        (*destino == SinMensaje::Esperar ? hecho->cuenta.en_espera : hecho->cuenta.atendidas) = 1;
      }
    }
    total += hecho->cuenta;
    if (hecho->aviso) avisador.avisar_actualizado(hecho->aviso->first, hecho->aviso->second);
    return {};
  };
  if (record.is_array()) {
    for (const auto& update : record) {
      if (!update.is_object()) continue;
      // The first failure ends the call: later updates are not tried and the totals so far are not
      // returned.
      if (auto r = una(update); !r) return fallo(r.error());
    }
  } else if (record.is_object()) {
    if (auto r = una(record); !r) return fallo(r.error());
  }
  return total;
}

}  // namespace actualizacion
