/*
 * Keeps agent replies in the `lunvare_outbox` table and moves each row through its states as sends
 * go out and news of them comes back. `encolar` makes the row; `despachar` reads the due ones,
 * claims each with `marcar_enviando`, calls the channel, and passes a rejection to
 * `reintentar_o_fallar` or an uncertain outcome to `marcar_ambiguo`. An accepted or in-flight send
 * stays 'sending' until `marcar_enviado`, `marcar_fallo_tardio` or `marcar_interrumpidos` moves
 * it. The table is the only shared state, so each UPDATE names in its WHERE the state it expects.
 */
#include "entrada/salida.h"

#include <filesystem>
#include <system_error>

#include "almacen/db.h"
#include "almacen/medio.h"
#include "plataforma/utf8.h"

namespace salida {

using plataforma::fallo;
using plataforma::Resultado;
using tl_db::Json;

namespace {

// Send ids pass through here when stored, when sent and when looked up, so that the SQL equality
// on `provider_message_id` compares the same form.
std::string recortado(std::string_view texto) {
  return std::string(plataforma::recortar_blancos(plataforma::utf8_reparado(texto)));
}

// Bounds the texts that go into `last_error`. Repair comes first, so that the prefix is taken from
// repaired text.
std::string cortar(std::string_view texto) {
  const std::string valido = plataforma::utf8_reparado(texto);
  return std::string(plataforma::utf8_prefijo(valido, kErrorMaxCaracteres));
}

// A missing key and a SQL NULL both give nullptr. The pointer looks into `fila` and is valid only
// while that object lives unchanged.
const Json* campo(const Json& fila, const char* clave) {
  auto it = fila.find(clave);
  return it == fila.end() || it->is_null() ? nullptr : &*it;
}

// Unlike `inbound::texto_de`, this converts nothing: a number gives none, while an empty string
// counts as a value.
std::optional<std::string> texto_de(const Json& fila, const char* clave) {
  const Json* v = campo(fila, clave);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// The message of the one row a guarded UPDATE … RETURNING changed, if it changed one.
std::optional<MensajeDelEnvio> mensaje_cambiado(const Json& filas) {
  // No row means the guard did not match, as when the same echo comes twice: the first made the
  // row 'sent', which the second no longer accepts.
  if (filas.size() != 1) return std::nullopt;
  auto conversacion = texto_de(filas[0], "conversacion_id");
  auto mensaje = texto_de(filas[0], "mensaje_id");
  if (!conversacion || !mensaje) return std::nullopt;
  return MensajeDelEnvio{*conversacion, *mensaje};
}

}  // namespace

// For "baileys", "c1" and " 7 " the hashed text is "baileys|c1|turn:7". The agent is not part of
// it; `encolar` keeps agents apart by pairing the key with `agente_id`.
std::string clave_idempotencia(std::string_view proveedor, std::string_view conversacion_id,
                               std::string_view turno) {
  std::string base(proveedor);
  base += "|";
  base += conversacion_id;
  base += "|turn:";
  base += plataforma::recortar_blancos(turno);
  return plataforma::sha256_hex(reposo::como_bytes(base));
}

// The INSERT itself decides whether the turn is new, with no earlier look-up. Nothing here begins
// or commits: the row becomes lasting only with the caller's transaction.
Resultado<Encolada> encolar(sqlite3* conn, std::string_view agente_id, std::string_view conversacion_id,
                            std::string_view mensaje_id, std::string_view turno, std::string_view ahora) {
  // A blank turn is refused because every blank turn of a conversation would hash to one key, and
  // a second reply would be taken for the first.
  if (conversacion_id.empty() || mensaje_id.empty() || plataforma::recortar_blancos(turno).empty())
    return fallo("encolar: intent inválido (conv=" + std::string(conversacion_id) +
                 ", mensaje=" + std::string(mensaje_id) + ", turno=" + std::string(turno) + ")");
  const std::string clave = clave_idempotencia(kProveedor, conversacion_id, turno);
  const std::string id = "ob_" + clave.substr(0, 24);
  auto alta = tl_db::ejecutar(conn,
                              "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, "
                              "idempotency_key, estado, attempts, created_at, updated_at) "
                              "VALUES (?, ?, ?, ?, ?, 'pending', 0, ?, ?) "
                              "ON CONFLICT (agente_id, idempotency_key) DO NOTHING",
                              Json::array({id, conversacion_id, agente_id, mensaje_id, clave, ahora, ahora}));
  if (!alta) return fallo("lunvare_outbox: " + alta.error());
  // DO NOTHING reports 0 changes on a conflict, so 1 means that this call made the row.
  if (alta->cambios == 1) return Encolada{id, "pending", false};

  auto previa = tl_db::consultar(conn,
                                 "SELECT id, estado, mensaje_id FROM lunvare_outbox WHERE agente_id = ? AND "
                                 "idempotency_key = ?",
                                 Json::array({agente_id, clave}));
  if (!previa) return fallo("lunvare_outbox (adopción): " + previa.error());
  // The insert was refused because such a row exists, so finding none is a contradiction and is
  // reported instead of returning an id with no row.
  if (previa->empty())
    return fallo("conflicto de outbox sin fila previa para " + clave + ": base inconsistente");
  const Json& fila = (*previa)[0];
  auto fila_id = texto_de(fila, "id");
  if (!fila_id) return fallo("fila de outbox sin id");
  const std::string estado = texto_de(fila, "estado").value_or("pending");
  const auto mensaje_previo = texto_de(fila, "mensaje_id");
  // Only a 'pending' row may be pointed at another message: after the claim, the earlier text may
  // already be on its way. If a repeated turn brings m2 while the row holds m1, the row keeps its
  // id and will send m2. A row without a message id compares as different too.
  if (estado == "pending" && mensaje_previo != mensaje_id) {
    auto cas = tl_db::ejecutar(conn,
                               "UPDATE lunvare_outbox SET mensaje_id = ?, updated_at = ? WHERE id = ? AND "
                               "estado = 'pending'",
                               Json::array({mensaje_id, ahora, *fila_id}));
    if (!cas) return fallo("lunvare_outbox (CAS del cuerpo): " + cas.error());
  }
  return Encolada{*fila_id, estado, true};
}

// The id is read first because the later failure texts carry it.
Resultado<FilaSalida> leer_fila(const Json& fila) {
  FilaSalida f;
  auto id = texto_de(fila, "fila_id");
  if (!id) return fallo("fila de outbox sin id");
  f.fila_id = *id;
  // Comparing optionals lets a missing type count as "not an image", so the row must then have
  // text.
  if (texto_de(fila, "tipo") == std::optional<std::string>("image")) {
    auto ruta = texto_de(fila, "medio_ruta");
    if (!ruta) return fallo(f.fila_id + ": fila de imagen sin archivo");
    auto mime = texto_de(fila, "medio_mime");
    if (!mime) return fallo(f.fila_id + ": fila de imagen sin mime");
    f.medio = MedioFila{*ruta, *mime};
  }
  auto jid = texto_de(fila, "jid");
  if (!jid) return fallo(f.fila_id + ": la conversación no tiene jid");
  f.jid = *jid;
  auto texto = texto_de(fila, "texto");
  // An image may go without a caption and gets an empty text. Repair and trimming serve only this
  // test; `f.texto` keeps the stored text as it is.
  if (!f.medio && (!texto || plataforma::recortar_blancos(plataforma::utf8_reparado(*texto)).empty()))
    return fallo(f.fila_id + ": mensaje de texto sin contenido");
  f.texto = texto.value_or("");
  if (const Json* n = campo(fila, "intentos"); n != nullptr && n->is_number_integer())
    f.intentos = n->get<std::int64_t>();
  return f;
}

Resultado<std::vector<FilaSalida>> filas_vencidas(tl_db::Db& bd, std::string_view agente_id,
                                                  std::string_view ahora, std::size_t limite) {
  // A row waiting for its retry time does not hold back later ones. An image without a path is
  // left out here, so it waits instead of failing in `leer_fila`. `ahora` is bound as text, so the
  // stored times must share its format, and that format must sort by time.
  auto filas = bd.consultar(
      "SELECT o.id AS fila_id, c.jid AS jid, m.content AS texto, o.attempts AS intentos, m.message_type AS "
      "tipo, "
      "m.media_path AS medio_ruta, m.media_mime AS medio_mime FROM lunvare_outbox o "
      "JOIN lunvare_mensajes m ON m.id = o.mensaje_id "
      "JOIN lunvare_conversaciones v ON v.id = o.conversacion_id "
      "JOIN lunvare_contactos c ON c.id = v.contacto_id "
      "WHERE o.agente_id = ? AND o.estado = 'pending' AND m.message_type IN ('text', 'image') "
      "AND (m.message_type <> 'image' OR m.media_path IS NOT NULL) "
      "AND (o.next_attempt_at IS NULL OR o.next_attempt_at <= ?) ORDER BY o.rowid ASC LIMIT ?",
      Json::array({agente_id, ahora, limite}));
  if (!filas) return fallo("despachables: " + filas.error());
  std::vector<FilaSalida> salida;
  for (const auto& f : *filas) {
    auto fila = leer_fila(f);
    // A bad row stops the batch before `despachar` has claimed any of it.
    if (!fila) return fallo(fila.error());
    salida.push_back(std::move(*fila));
  }
  return salida;
}

Resultado<ResumenDespacho> despachar(tl_db::Db& bd, std::string_view agente_id, std::string_view ahora,
                                     const canal::EnvioCanal& envio,
                                     const std::optional<std::string>& clave_maestra, std::size_t limite) {
  auto filas = filas_vencidas(bd, agente_id, ahora, limite);
  if (!filas) return fallo(filas.error());
  ResumenDespacho resumen;
  resumen.leidas = filas->size();
  for (const auto& fila : *filas) {
    // This test comes before the claim, which would raise `attempts` and take the row out of
    // 'pending'. It also guarantees that the key exists where it is dereferenced below.
    if (fila.medio && !clave_maestra) {
      ++resumen.saltadas;
      continue;
    }
    auto id_envio = envio.pedir_id_envio();
    if (!id_envio) return fallo(id_envio.error());
    // The claim is stored before the send. If the process dies in between, the row is 'sending'
    // and is not picked up again as due, and an echo can find it by its send id even before
    // `enviar` returns.
    auto enviando = marcar_enviando(bd, fila.fila_id, *id_envio, ahora);
    if (!enviando) return fallo(enviando.error());
    // The batch was read before the first send, so a row may have moved since. It is then not
    // sent, and the id just requested goes unused.
    if (!*enviando) {
      ++resumen.perdidas;
      continue;
    }
    std::optional<canal::MedioSaliente> prestado;
    if (fila.medio) {
      auto copia = medio::prestar(fila.medio->ruta, *clave_maestra);
      // The claim has already counted this attempt, so a copy that cannot be made uses up one try,
      // just as a rejection does.
      if (!copia) {
        auto r = reintentar_o_fallar(bd, fila.fila_id, "medio: " + copia.error(), ahora);
        if (!r) return fallo(r.error());
        ++(r->fallida ? resumen.fallidas : resumen.reintentadas);
        continue;
      }
      prestado = canal::MedioSaliente{*copia, fila.medio->mime};
    }
    const canal::ResultadoEnvio resultado =
        envio.enviar(fila.jid, fila.texto, recortado(*id_envio), prestado);
    // Removal comes before the switch, whose early returns would skip it. The `error_code`
    // overload does not throw on a file-system error, so the outcome still gets recorded.
    if (prestado) {
      std::error_code ec;
      std::filesystem::remove(prestado->ruta, ec);  // a copy left behind goes in the start-up sweep
    }
    // Accepted and in-flight sends need no write, since the claim already left the row 'sending'.
    switch (resultado.tipo) {
      case canal::ResultadoEnvio::Tipo::Aceptado:
        ++resumen.aceptadas;
        break;
      case canal::ResultadoEnvio::Tipo::EnVuelo:
        ++resumen.en_vuelo;
        break;
      case canal::ResultadoEnvio::Tipo::Rechazado: {
        auto r = reintentar_o_fallar(bd, fila.fila_id, resultado.motivo, ahora);
        if (!r) return fallo(r.error());
        ++(r->fallida ? resumen.fallidas : resumen.reintentadas);
        break;
      }
      // An uncertain send is not retried, because it may have gone out and a retry could deliver
      // it twice. `filas_vencidas` does not select 'ambiguous' rows.
      case canal::ResultadoEnvio::Tipo::Incierto: {
        auto r = marcar_ambiguo(bd, fila.fila_id, resultado.motivo, ahora);
        if (!r) return fallo(r.error());
        ++resumen.ambiguas;
        break;
      }
    }
  }
  return resumen;
}

// `attempts` rises here, at the claim, so `reintentar_o_fallar` reads a count that includes the
// current try. False is no error: the row was no longer 'pending'.
Resultado<bool> marcar_enviando(tl_db::Db& bd, std::string_view fila_id, std::string_view id_proveedor,
                                std::string_view ahora) {
  const std::string id = recortado(id_proveedor);
  // A blank id could never be confirmed, since `marcar_enviado` ignores blank ids.
  if (id.empty()) return fallo("despachar " + std::string(fila_id) + ": el id del proveedor va vacío");
  auto r = bd.ejecutar(
      "UPDATE lunvare_outbox SET estado = 'sending', attempts = attempts + 1, provider_message_id = ?, "
      "attempt_started_at = ?, next_attempt_at = NULL, last_error = NULL, updated_at = ? "
      "WHERE id = ? AND estado = 'pending'",
      Json::array({id, ahora, ahora, fila_id}));
  if (!r) return fallo("despachar " + std::string(fila_id) + ": " + r.error());
  return r->cambios == 1;
}

// The guard keeps a row that an echo has already made 'sent' from falling back to 'ambiguous'.
Resultado<bool> marcar_ambiguo(tl_db::Db& bd, std::string_view fila_id, std::string_view texto,
                               std::string_view ahora) {
  auto r = bd.ejecutar(
      "UPDATE lunvare_outbox SET estado = 'ambiguous', last_error = ?, next_attempt_at = NULL, updated_at = "
      "? "
      "WHERE id = ? AND estado = 'sending'",
      Json::array({cortar(texto), ahora, fila_id}));
  if (!r) return fallo("ambiguo " + std::string(fila_id) + ": " + r.error());
  return r->cambios == 1;
}

Resultado<Reintento> reintentar_o_fallar(tl_db::Db& bd, std::string_view fila_id, std::string_view motivo,
                                         std::string_view ahora) {
  const std::string id(fila_id);
  auto filas = bd.consultar("SELECT attempts FROM lunvare_outbox WHERE id = ?", Json::array({id}));
  if (!filas) return fallo("intentos de " + id + ": " + filas.error());
  const Json* intentos = filas->empty() ? nullptr : campo((*filas)[0], "attempts");
  if (intentos == nullptr || !intentos->is_number_integer())
    return fallo("no existe la fila de outbox " + id);
  Reintento r;
  r.intentos = intentos->get<std::int64_t>();
  const std::string razon = cortar(motivo);
  Resultado<tl_db::Ejecucion> cambio;
  // With the current constants, tries 1 to 4 wait 120, 240, 360 and 480 s; the fifth rejection
  // takes the other branch.
  if (r.intentos < kIntentosMaximos) {
    auto proximo = db::ahora(bd, ahora, r.intentos * kEsperaPorIntentoS);
    if (!proximo) return fallo(proximo.error());
    r.proximo = *proximo;
    // Clearing the send id detaches the row from the rejected send; the next claim stores a new
    // one.
    cambio = bd.ejecutar(
        "UPDATE lunvare_outbox SET estado = 'pending', last_error = ?, next_attempt_at = ?, "
        "provider_message_id = NULL, updated_at = ? WHERE id = ? AND estado = 'sending'",
        Json::array({razon, *proximo, ahora, id}));
  } else {
    r.fallida = true;
    cambio = bd.ejecutar(
        "UPDATE lunvare_outbox SET estado = 'failed', last_error = ?, next_attempt_at = NULL, updated_at = ? "
        "WHERE id = ? AND estado = 'sending'",
        Json::array({razon, ahora, id}));
  }
  if (!cambio) return fallo("rechazado " + id + ": " + cambio.error());
  // `r` reports the decision taken from the attempt count, not whether the guarded UPDATE changed
  // the row.
  return r;
}

Resultado<std::optional<MensajeDelEnvio>> marcar_enviado(tl_db::Db& bd, std::string_view agente_id,
                                                         std::string_view id_proveedor, std::string_view ahora) {
  const std::string id = recortado(id_proveedor);
  if (id.empty()) return std::optional<MensajeDelEnvio>();
  // This UPDATE runs through `consultar` because its RETURNING rows are needed. Clearing
  // `last_error` also drops the reason an 'ambiguous' row carried.
  auto r = bd.consultar(
      "UPDATE lunvare_outbox SET estado = 'sent', sent_at = ?, last_error = NULL, next_attempt_at = NULL, "
      "updated_at = ? WHERE agente_id = ? AND provider_message_id = ? AND estado IN ('sending', 'ambiguous') "
      "RETURNING conversacion_id, mensaje_id",
      Json::array({ahora, ahora, agente_id, id}));
  if (!r) return fallo("confirmar_eco " + id + ": " + r.error());
  return mensaje_cambiado(*r);
}

// There is no agent filter: the sweep covers the rows of all agents. A row whose start time equals
// `antes_de` is included.
Resultado<std::uint64_t> marcar_interrumpidos(tl_db::Db& bd, std::string_view antes_de, std::string_view ahora,
                                              std::string_view motivo) {
  auto r = bd.ejecutar(
      "UPDATE lunvare_outbox SET estado = 'ambiguous', last_error = ?, next_attempt_at = NULL, updated_at = "
      "? "
      "WHERE estado = 'sending' AND attempt_started_at <= ?",
      Json::array({cortar(motivo), ahora, antes_de}));
  if (!r) return fallo("envíos a medias: " + r.error());
  return r->cambios;
}

// Only digits are accepted, so "+5", " 5", "60s" and "0" all give the default, while "007" gives
// 7. Testing the bound after each digit keeps `n` far from 64-bit overflow however long the text
// is.
std::int64_t limite_envio_ms(const char* valor) {
  if (valor == nullptr || *valor == '\0') return kLimiteEnvioMs;
  std::int64_t n = 0;
  for (const char* c = valor; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kLimiteEnvioMs;
    n = n * 10 + (*c - '0');
    if (n > 2147483647) return kLimiteEnvioMs;
  }
  return n >= 1 ? n : kLimiteEnvioMs;
}

// 60000 ms gives 60 + 15 = 75 s; 60001 ms rounds up to 61 and gives 76 s.
std::int64_t segundos_para_vencer(std::int64_t limite_ms) { return (limite_ms + 999) / 1000 + kMargenVencidoS; }

// Only 'sending' is accepted, so a late failure neither undoes a 'sent' row nor replaces the
// reason of one already 'ambiguous'. The prefix goes ahead of `motivo` before the cut, so a long
// reason loses its own end and not the prefix.
Resultado<std::optional<MensajeDelEnvio>> marcar_fallo_tardio(tl_db::Db& bd, std::string_view agente_id,
                                                              std::string_view id_proveedor, std::string_view motivo,
                                                              std::string_view ahora) {
  const std::string id = recortado(id_proveedor);
  if (id.empty()) return std::optional<MensajeDelEnvio>();
  auto r = bd.consultar(
      "UPDATE lunvare_outbox SET estado = 'ambiguous', last_error = ?, next_attempt_at = NULL, updated_at = ? "
      "WHERE agente_id = ? AND provider_message_id = ? AND estado = 'sending' "
      "RETURNING conversacion_id, mensaje_id",
      Json::array({cortar(std::string(kPrefijoFalloTardio) + std::string(motivo)), ahora, agente_id, id}));
  if (!r) return fallo("fallo tardío " + id + ": " + r.error());
  return mensaje_cambiado(*r);
}

}  // namespace salida
