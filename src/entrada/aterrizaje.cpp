// Landing of inbox rows: the pass, one row's transaction body, and the bookkeeping.
//
// Map: reading rows (leer_fila_inbox), the claim and the finish, failure bookkeeping,
// landing one row (contact, conversation, existing message, new message), the late
// media copy, a group of rows claimed together and landed in one transaction, and the
// pass that strings them together.
#include "entrada/aterrizaje.h"

#include <array>
#include <exception>
#include <utility>
#include <vector>

#include "almacen/bitacora.h"
#include "canal/propiedad.h"
#include "entrada/dedup.h"
#include "entrada/inbound.h"
#include "plataforma/bytes.h"
#include "plataforma/utf8.h"

namespace aterrizaje {

using plataforma::fallo;
using plataforma::Resultado;
using plataforma::Vacio;

namespace {

constexpr std::size_t kLargoId = 24;

std::optional<std::string> texto_en(const Json& fila, const char* nombre) {
  auto it = fila.find(nombre);
  if (it == fila.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> entero_en(const Json& fila, const char* nombre) {
  auto it = fila.find(nombre);
  if (it == fila.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

Json o_nulo(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
Json o_nulo(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// The event's WhatsApp id as the message table stores it: trimmed, none when blank
// (the same form as the inbox's event key, so the id keeps matching its row).
std::optional<std::string> id_whatsapp(const inbound::EventoEntrante& ev) {
  if (!ev.message_id) return std::nullopt;
  // The repaired text is kept in a local: the trimmed view points into it.
  const std::string reparado = plataforma::utf8_reparado(*ev.message_id);
  const std::string_view recortado = plataforma::recortar_blancos(reparado);
  if (recortado.empty()) return std::nullopt;
  return std::string(recortado);
}

// The top-level `pushName` of the payload when it is a non-empty text.
std::optional<std::string> nombre_visible(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto nombre = texto_en(payload, "pushName");
  if (!nombre || nombre->empty()) return std::nullopt;
  return nombre;
}

std::string prefijado(std::string_view paso, std::string_view error) {
  return std::string(paso) + ": " + std::string(error);
}

Resultado<std::string> contacto(sqlite3* conn, const FilaInbox& fila, const inbound::EventoEntrante& ev,
                                const std::optional<std::string>& nombre, std::string_view ahora,
                                const GeneradorId& generar) {
  auto filas = tl_db::consultar(conn, "SELECT id, name FROM lunvare_contactos WHERE canal = 'whatsapp' AND jid = ?",
                                Json::array({fila.remote_jid}));
  if (!filas) return fallo(prefijado("contacto", filas.error()));
  if (!filas->empty() && (*filas)[0].contains("id") && (*filas)[0]["id"].is_string()) {
    const Json& hallado = (*filas)[0];
    std::string id = hallado["id"].get<std::string>();
    const Json& guardado = hallado.contains("name") ? hallado["name"] : Json(nullptr);
    const bool sin_nombre = !guardado.is_string() || guardado.get_ref<const std::string&>().empty();
    if (nombre && sin_nombre) {
      auto r = tl_db::ejecutar(conn, "UPDATE lunvare_contactos SET name = ?, updated_at = ? WHERE id = ?",
                               Json::array({*nombre, ahora, id}));
      if (!r) return fallo(prefijado("nombre del contacto", r.error()));
    }
    return id;
  }
  const std::string id = generar("ct_");
  if (id.size() < 3 + kLargoId) return fallo("sin azar del sistema: el contacto no se crea");
  auto r = tl_db::ejecutar(conn,
                           "INSERT INTO lunvare_contactos (id, canal, jid, name, phone, whatsapp, is_primary, "
                           "position, created_at, updated_at) VALUES (?, 'whatsapp', ?, ?, ?, ?, 0, 0, ?, ?)",
                           Json::array({id, fila.remote_jid, o_nulo(nombre), o_nulo(ev.telefono),
                                        o_nulo(ev.telefono), ahora, ahora}));
  if (!r) return fallo(prefijado("contacto nuevo", r.error()));
  return id;
}

struct Conversacion {
  std::string id;
  bool creada = false;
};

Resultado<Conversacion> conversacion(sqlite3* conn, std::string_view contacto_id, std::string_view agente_id,
                                     const inbound::EventoEntrante& ev, std::string_view ahora,
                                     const GeneradorId& generar) {
  auto filas = tl_db::consultar(conn, "SELECT id FROM lunvare_conversaciones WHERE contacto_id = ? AND agente_id = ?",
                                Json::array({contacto_id, agente_id}));
  if (!filas) return fallo(prefijado("conversación", filas.error()));
  if (!filas->empty() && (*filas)[0].contains("id") && (*filas)[0]["id"].is_string())
    return Conversacion{(*filas)[0]["id"].get<std::string>(), false};
  const std::string id = generar("cv_");
  if (id.size() < 3 + kLargoId) return fallo("sin azar del sistema: la conversación no se crea");
  // A group chat starts outside automatic mode: no automatic reply goes to a group.
  auto r = tl_db::ejecutar(conn,
                           "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, canal, status, automatic, "
                           "seen, last_interaction_at, created_at, updated_at) "
                           "VALUES (?, ?, ?, 'whatsapp', 'active', ?, 0, ?, ?, ?)",
                           Json::array({id, contacto_id, agente_id, ev.es_grupo ? 0 : 1, ahora, ahora, ahora}));
  if (!r) return fallo(prefijado("conversación nueva", r.error()));
  return Conversacion{id, true};
}

Resultado<std::int64_t> siguiente_orden(sqlite3* conn, std::string_view conversacion_id) {
  auto filas = tl_db::consultar(conn,
                                "SELECT COALESCE(MAX(orden), 0) + 1 AS siguiente FROM lunvare_mensajes "
                                "WHERE conversacion_id = ?",
                                Json::array({conversacion_id}));
  if (!filas) return fallo(prefijado("orden causal", filas.error()));
  if (filas->empty()) return 1;
  auto siguiente = entero_en((*filas)[0], "siguiente");
  return siguiente.value_or(1);
}

}  // namespace

GeneradorId generador_del_sistema() {
  return [](std::string_view prefijo) { return plataforma::nuevo_id_con_prefijo(prefijo); };
}

bool tipo_aterrizable(std::string_view tipo) {
  static constexpr std::array<std::string_view, 12> kTipos = {
      "text",    "poll",    "image",    "audio",    "voice",        "video",
      "sticker", "contact", "document", "location", "contact_list", "live_location"};
  for (std::string_view t : kTipos)
    if (t == tipo) return true;
  return false;
}

std::string metadata_con_medio(const Json& medio) { return Json{{"media", medio}}.dump(); }

Resultado<FilaInbox> leer_fila_inbox(const Json& fila) {
  FilaInbox f;
  auto id = fila.is_object() ? texto_en(fila, "id") : std::nullopt;
  if (!id) return fallo("fila cruda sin id");
  f.id = *id;
  auto payload = texto_en(fila, "payload");
  if (!payload) return fallo("fila " + f.id + " sin payload");
  try {
    f.payload = Json::parse(*payload);
  } catch (const std::exception& e) {
    return fallo("fila " + f.id + ": payload no es JSON (" + e.what() + ")");
  }
  auto from_me = entero_en(fila, "from_me");
  f.from_me = from_me && *from_me == 1;
  auto jid = texto_en(fila, "remote_jid");
  if (!jid) return fallo("fila " + f.id + " sin jid");
  f.remote_jid = *jid;
  f.provider_timestamp = texto_en(fila, "provider_timestamp");
  f.media_path = texto_en(fila, "media_path");
  f.media_mime = texto_en(fila, "media_mime");
  f.media_sha256 = texto_en(fila, "media_sha256");
  f.media_size = entero_en(fila, "media_size");
  f.attempts = entero_en(fila, "attempts").value_or(1);
  return f;
}

namespace {

constexpr const char* kReclamar =
    "UPDATE lunvare_inbox SET estado = 'processing', attempts = attempts + 1, updated_at = ? "
    "WHERE id = ? AND estado = 'pending'";

}  // namespace

Resultado<bool> reclamar_fila(tl_db::Db& bd, std::string_view id, std::string_view ahora) {
  auto r = bd.ejecutar_como(tl_db::dueno_del_hilo(), kReclamar, Json::array({ahora, id}));
  if (!r) return fallo(r.error());
  return r->cambios > 0;
}

Vacio marcar_cumplido(sqlite3* conn, std::string_view id, std::string_view mensaje_id, std::string_view ahora) {
  auto r = tl_db::ejecutar(conn,
                           "UPDATE lunvare_inbox SET estado = 'done', mensaje_id = ?, processed_at = ?, updated_at = ? "
                           "WHERE id = ? AND estado = 'processing'",
                           Json::array({mensaje_id, ahora, ahora, id}));
  if (!r) return fallo("cumplido " + std::string(id) + ": " + r.error());
  if (r->cambios == 0) return fallo("la fila " + std::string(id) + " ya no estaba processing");
  return {};
}

namespace {

// The failure bookkeeping on the handle of an open transaction.
Resultado<FalloRegistrado> registrar_fallo_en(sqlite3* conn, std::string_view id, std::string_view error,
                                              std::string_view ahora, bool definitivo) {
  const std::string sid(id);
  auto filas = tl_db::consultar(conn, "SELECT attempts FROM lunvare_inbox WHERE id = ?", Json::array({id}));
  if (!filas) return fallo("fallo " + sid + ": " + filas.error());
  std::optional<std::int64_t> attempts;
  if (!filas->empty()) attempts = entero_en((*filas)[0], "attempts");
  if (!attempts) return fallo("fallo: no existe la fila " + sid);
  const bool fallida = definitivo || *attempts >= kIntentosMaximos;
  const std::string reparado = plataforma::utf8_reparado(error);
  const std::string ultimo(plataforma::utf8_prefijo(reparado, kLargoUltimoError));
  auto r = tl_db::ejecutar(conn, "UPDATE lunvare_inbox SET estado = ?, last_error = ?, updated_at = ? WHERE id = ?",
                           Json::array({fallida ? "failed" : "pending", ultimo, ahora, id}));
  if (!r) return fallo("fallo " + sid + ": " + r.error());
  return FalloRegistrado{fallida, *attempts};
}

}  // namespace

Resultado<FalloRegistrado> registrar_fallo_inbox(tl_db::Db& bd, std::string_view id, std::string_view error,
                                                 std::string_view ahora, bool definitivo) {
  return bd.transaccion(tl_db::dueno_del_hilo(),
                        [&](sqlite3* conn) { return registrar_fallo_en(conn, id, error, ahora, definitivo); });
}

Resultado<Desenlace> aterrizar_fila(sqlite3* conn, std::string_view agente_id, const FilaInbox& fila,
                                    std::string_view ahora, const GeneradorId& generar) {
  const inbound::EventoEntrante ev = inbound::leer_evento(fila.payload);
  if (!tipo_aterrizable(ev.tipo)) {
    auto r = tl_db::ejecutar(conn,
                             "UPDATE lunvare_inbox SET estado = 'discarded', processed_at = ?, updated_at = ? "
                             "WHERE id = ? AND estado = 'processing'",
                             Json::array({ahora, ahora, fila.id}));
    if (!r) return fallo("descarte " + fila.id + ": " + r.error());
    if (r->cambios == 0) return fallo("la fila " + fila.id + " ya no estaba processing");
    return SinAviso{};
  }

  const std::optional<std::string> nombre = nombre_visible(fila.payload);
  auto ct = contacto(conn, fila, ev, nombre, ahora, generar);
  if (!ct) return fallo(ct.error());
  auto cv = conversacion(conn, *ct, agente_id, ev, ahora, generar);
  if (!cv) return fallo(cv.error());

  const std::optional<std::string> wa_id = id_whatsapp(ev);
  if (wa_id) {
    auto previo = tl_db::consultar(conn,
                                   "SELECT id, conversacion_id FROM lunvare_mensajes "
                                   "WHERE agente_id = ? AND provider_message_id = ?",
                                   Json::array({agente_id, *wa_id}));
    if (!previo) return fallo(prefijado("mensaje previo", previo.error()));
    if (!previo->empty()) {
      auto id = texto_en((*previo)[0], "id");
      if (id) {
        // Ids are chosen by the sending client: the message under this one in another
        // conversation is another sender's, and this row is not filed as if it were it.
        if (texto_en((*previo)[0], "conversacion_id") != cv->id)
          return plataforma::rechazo("el id " + *wa_id + " ya es de un mensaje de otra conversación (" + *id +
                                     "): este no se aterriza encima");
        if (auto m = marcar_cumplido(conn, fila.id, *id, ahora); !m) return fallo(m.error());
        return SinAviso{};
      }
    }
  }

  const std::string mensaje_id = generar("msg_");
  if (mensaje_id.size() < 4 + kLargoId) return fallo("sin azar del sistema: el mensaje no se materializa");
  auto orden = siguiente_orden(conn, cv->id);
  if (!orden) return fallo(orden.error());
  const Json metadata = ev.medio ? Json(metadata_con_medio(*ev.medio)) : Json(nullptr);
  // A medium on the row of a message that carries no file is not its own (a sender
  // that reused another's id): the message lands as it came, and the late media copy
  // sets the medium aside.
  const bool con_archivo = inbound::lleva_archivo(ev.tipo);
  const auto propio = [&](const auto& v) { return con_archivo ? o_nulo(v) : Json(nullptr); };
  auto insertado = tl_db::ejecutar(
      conn,
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, provider_message_id, status, "
      "automatic, sender_id, sender_name, message_type, content, metadata, provider_timestamp, media_path, "
      "media_mime, media_size, media_sha256, orden, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      Json::array({mensaje_id, cv->id, agente_id, fila.from_me ? "outbound" : "inbound", o_nulo(wa_id),
                   fila.from_me ? "sent" : "received", fila.remote_jid, o_nulo(nombre), ev.tipo, o_nulo(ev.texto),
                   metadata, o_nulo(fila.provider_timestamp), propio(fila.media_path), propio(fila.media_mime),
                   propio(fila.media_size), propio(fila.media_sha256), *orden, ahora, ahora}));
  if (!insertado) return fallo(prefijado("lunvare_mensajes", insertado.error()));
  if (auto m = marcar_cumplido(conn, fila.id, mensaje_id, ahora); !m) return fallo(m.error());

  // A message typed on the business's own phone was read by whoever typed it.
  const char* bump = fila.from_me
                         ? "UPDATE lunvare_conversaciones SET last_interaction_at = ?, updated_at = ?, seen = 1 "
                           "WHERE id = ? AND agente_id = ?"
                         : "UPDATE lunvare_conversaciones SET last_interaction_at = ?, updated_at = ?, seen = 0 "
                           "WHERE id = ? AND agente_id = ?";
  auto b = tl_db::ejecutar(conn, bump, Json::array({ahora, ahora, cv->id, agente_id}));
  if (!b) return fallo(prefijado("bump de conversación", b.error()));
  if (b->cambios == 0 && !cv->creada)
    return fallo("la conversación " + cv->id + " no es del agente " + std::string(agente_id));
  return Creado{cv->id, mensaje_id};
}

namespace {

// An image without its file: the schema refuses its message, so a claim now could only
// spend an attempt while the daemon may still be downloading the file.
bool espera_su_medio(const FilaInbox& fila) {
  return !fila.media_path && inbound::leer_evento(fila.payload).tipo == "image";
}

// A medium that no pass could copy (its message takes no file, or the schema refuses it
// there) is set aside with its reason, as a journal record that can never apply is: it
// stays named on its inbox row, so its stored file is kept, and the copy passes over it.
// Set aside outside any journal record, it has the sequence number 0 and the key
// "0:{event key}".
constexpr std::uint64_t kSeqSinRegistro = 0;

Vacio apartar_copia(tl_db::Db& bd, std::string_view agente_id, const Json& f, const std::string& motivo,
                    std::string_view ahora) {
  const Json registro = {{"key", {{"id", f.value("provider_event_id", "")}}},
                         {"mensaje_id", f.value("mensaje_id", "")},
                         {"medio",
                          {{"media_path", f.value("media_path", "")},
                           {"media_mime", f.contains("media_mime") ? f["media_mime"] : Json(nullptr)},
                           {"media_size", f.contains("media_size") ? f["media_size"] : Json(nullptr)},
                           {"media_sha256", f.contains("media_sha256") ? f["media_sha256"] : Json(nullptr)}}}};
  auto a = canal::apartar_registro(bd, agente_id, kSeqSinRegistro, "medio", registro, motivo, ahora);
  if (!a) return fallo(a.error());
  return {};
}

// The last step of a pass: media that reached an inbox row after its message landed.
// One row's failure never holds the rows behind it: a copy that can never apply is set
// aside, and the first failure that can pass is returned once every row had its turn.
Resultado<std::uint64_t> copiar_medios(tl_db::Db& bd, std::string_view agente_id, std::string_view ahora,
                                       const avisos::Notificador& avisador) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  auto filas = bd.consultar_como(
      yo,
      "SELECT i.provider_event_id, i.media_path, i.media_mime, i.media_size, i.media_sha256, m.id AS mensaje_id, "
      "m.conversacion_id AS conversacion_id, m.message_type FROM lunvare_inbox i JOIN lunvare_mensajes m "
      "ON m.id = i.mensaje_id AND m.agente_id = i.agente_id "
      "WHERE i.agente_id = ? AND i.media_path IS NOT NULL AND m.media_path IS NULL "
      "AND NOT EXISTS (SELECT 1 FROM lunvare_inbox_huerfano h WHERE h.agente_id = i.agente_id "
      "AND h.clave = ? || i.provider_event_id) LIMIT ?",
      Json::array({agente_id, std::to_string(kSeqSinRegistro) + ":", kFilasPorPasada}));
  if (!filas) return fallo("medios sin copiar: " + filas.error());
  std::uint64_t copiados = 0;
  std::optional<plataforma::Fallo> primer_fallo;
  for (const Json& f : *filas) {
    auto mensaje = texto_en(f, "mensaje_id");
    auto conversacion = texto_en(f, "conversacion_id");
    auto ruta = texto_en(f, "media_path");
    if (!mensaje || !conversacion || !ruta) continue;
    std::optional<std::string> motivo;
    const std::string tipo = texto_en(f, "message_type").value_or("");
    if (!inbound::lleva_archivo(tipo)) {
      motivo = "copiar medio " + *mensaje + ": el mensaje es de tipo " + tipo + " y no lleva archivo";
    } else {
      auto r = bd.ejecutar_como(yo,
                                "UPDATE lunvare_mensajes SET media_path = ?, media_mime = ?, media_size = ?, "
                                "media_sha256 = ?, updated_at = ? WHERE id = ? AND media_path IS NULL",
                                Json::array({*ruta, o_nulo(texto_en(f, "media_mime")),
                                             o_nulo(entero_en(f, "media_size")), o_nulo(texto_en(f, "media_sha256")),
                                             ahora, *mensaje}));
      if (!r && r.error().codigo() == SQLITE_CONSTRAINT) {
        motivo = "copiar medio " + *mensaje + ": " + r.error();  // the schema refuses it there, every time
      } else if (!r) {
        if (!primer_fallo) primer_fallo = r.error().con_texto("copiar medio: " + r.error());
        continue;
      } else if (r->cambios == 1) {
        avisador.avisar_actualizado(*conversacion, *mensaje);
        ++copiados;
      }
    }
    if (motivo) {
      if (auto a = apartar_copia(bd, agente_id, f, *motivo, ahora); !a && !primer_fallo)
        primer_fallo = a.error().con_texto("copiar medio: " + a.error());
    }
  }
  if (primer_fallo) return fallo(*primer_fallo);
  return copiados;
}

// Each row of a group lands inside a savepoint of its own, so that a row that fails is
// undone alone while the rows before it stay in the group's transaction.
constexpr const char* kPuntoFila = "SAVEPOINT aterrizaje_fila";
constexpr const char* kSoltarFila = "RELEASE aterrizaje_fila";
constexpr const char* kDeshacerFila = "ROLLBACK TO aterrizaje_fila";

using Desenlaces = std::vector<Resultado<Desenlace>>;

// The body of a group's transaction: lands `filas`, claimed and in order, and books the
// failure of each row that fails on the same handle. Fails only when the transaction
// itself cannot go on: the engine ended it (an I/O error, a full disk, a trigger that
// rolls back), or a savepoint could not be set, released or rolled back to.
Resultado<Desenlaces> aterrizar_en_grupo(sqlite3* conn, std::string_view agente_id,
                                         const std::vector<const FilaInbox*>& filas, std::string_view ahora,
                                         const GeneradorId& generar) {
  Desenlaces desenlaces;
  desenlaces.reserve(filas.size());
  for (const FilaInbox* fila : filas) {
    if (auto p = tl_db::ejecutar(conn, kPuntoFila); !p) return fallo(p.error());
    auto desenlace = aterrizar_fila(conn, agente_id, *fila, ahora, generar);
    if (desenlace) {
      if (auto r = tl_db::ejecutar(conn, kSoltarFila); !r) return fallo(r.error());
    } else {
      // Some failures end the whole transaction, savepoints and all: what the group did
      // is gone and nothing more may run outside it.
      if (sqlite3_get_autocommit(conn)) return fallo(desenlace.error());
      if (auto r = tl_db::ejecutar(conn, kDeshacerFila); !r) return fallo(r.error());
      if (auto r = tl_db::ejecutar(conn, kSoltarFila); !r) return fallo(r.error());
      // A failure of the bookkeeping itself leaves the row 'processing', for the sweep.
      (void)registrar_fallo_en(conn, fila->id, desenlace.error(), ahora, desenlace.error().definitivo());
      if (sqlite3_get_autocommit(conn)) return fallo(desenlace.error());
    }
    desenlaces.push_back(std::move(desenlace));
  }
  return desenlaces;
}

// Lands claimed rows in one transaction; its commit makes every landing durable before
// the first notice goes out, then each row is announced, counted or logged in order.
// When the transaction fails as a whole, each of its rows lands again alone, so that
// the one that caused it fails by itself; a row alone whose transaction fails has the
// transaction's failure booked outside it.
void aterrizar_juntas(tl_db::Db& bd, std::string_view agente_id, const std::vector<const FilaInbox*>& filas,
                      std::string_view ahora, const avisos::Notificador& avisador, const GeneradorId& generar,
                      ConteoAterrizaje& conteo) {
  if (filas.empty()) return;
  auto juntas = bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* conn) {
    return aterrizar_en_grupo(conn, agente_id, filas, ahora, generar);
  });
  Desenlaces desenlaces;
  if (juntas) {
    desenlaces = std::move(*juntas);
  } else if (filas.size() > 1) {
    for (const FilaInbox* fila : filas) aterrizar_juntas(bd, agente_id, {fila}, ahora, avisador, generar, conteo);
    return;
  } else {
    (void)registrar_fallo_inbox(bd, filas[0]->id, juntas.error(), ahora, juntas.error().definitivo());
    desenlaces.push_back(fallo(juntas.error()));
  }
  for (const auto& desenlace : desenlaces) {
    if (!desenlace) {
      bitacora::registrar_evento(bitacora::Nivel::AVISO, "aterrizaje_falla",
                                 {bitacora::texto("motivo", desenlace.error())});
      ++conteo.fallidas;
    } else if (const auto* creado = std::get_if<Creado>(&*desenlace)) {
      avisador.avisar_mensaje(creado->conversacion_id, creado->mensaje_id);
      ++conteo.anunciadas;
    } else {
      ++conteo.sin_anuncio;
    }
  }
}

// Claims rows never claimed before in one transaction: the rows it took, in order (a
// row no longer 'pending' was taken by someone else and is left out). A failure claims
// none of them and names the row whose claim failed, or the first row when the
// transaction itself failed.
Resultado<std::vector<const FilaInbox*>> reclamar_juntas(tl_db::Db& bd, const std::vector<const FilaInbox*>& filas,
                                                         std::string_view ahora) {
  const FilaInbox* fallida = filas.front();
  auto tomadas = bd.transaccion(
      tl_db::dueno_del_hilo(), [&](sqlite3* conn) -> Resultado<std::vector<const FilaInbox*>> {
        std::vector<const FilaInbox*> suyas;
        for (const FilaInbox* fila : filas) {
          auto r = tl_db::ejecutar(conn, kReclamar, Json::array({ahora, fila->id}));
          if (!r) {
            fallida = fila;
            return fallo(r.error());
          }
          if (r->cambios > 0) suyas.push_back(fila);
        }
        return suyas;
      });
  if (!tomadas) return fallo(tomadas.error().con_texto("reclamar " + fallida->id + ": " + tomadas.error()));
  return tomadas;
}

}  // namespace

Resultado<ConteoAterrizaje> aterrizar_lote(tl_db::Db& bd, std::string_view agente_id, std::string_view ahora,
                                           const avisos::Notificador& avisador, const GeneradorId& generar) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  ConteoAterrizaje conteo;
  // Every row is read before any is claimed. Rows waiting for their file are passed
  // over, and the next rows read in their place, so that no number of them holds back
  // the rows behind.
  std::vector<FilaInbox> filas;
  const std::string espera = "-" + std::to_string(kEsperaMedioS) + " seconds";
  std::int64_t desde = 0;
  for (bool mas = true; mas && static_cast<std::int64_t>(filas.size()) < kFilasPorPasada;) {
    auto crudas = bd.consultar_como(
        yo,
        "SELECT rowid AS n_fila, id, from_me, remote_jid, payload, provider_timestamp, media_path, media_mime, "
        "media_size, media_sha256, attempts, julianday(created_at) > julianday(?, ?) AS reciente FROM lunvare_inbox "
        "WHERE agente_id = ? AND estado = 'pending' AND mensaje_id IS NULL AND rowid > ? "
        "ORDER BY rowid ASC LIMIT ?",
        Json::array({ahora, espera, agente_id, desde, kFilasPorPasada}));
    if (!crudas) return fallo("lote de aterrizaje: " + crudas.error());
    mas = static_cast<std::int64_t>(crudas->size()) == kFilasPorPasada;
    for (const Json& cruda : *crudas) {
      if (static_cast<std::int64_t>(filas.size()) == kFilasPorPasada) break;
      auto f = leer_fila_inbox(cruda);
      if (!f) return fallo(f.error());
      auto n_fila = entero_en(cruda, "n_fila");
      if (!n_fila) mas = false;
      else desde = *n_fila;
      if (entero_en(cruda, "reciente") == 1 && espera_su_medio(*f)) {
        ++conteo.en_espera;
        continue;
      }
      filas.push_back(std::move(*f));
    }
  }

  // In the order read, each run of rows never claimed before is claimed together and
  // lands together; a row claimed before is claimed and lands alone. When the claim of
  // a run fails, its rows are claimed one by one, so the rows before the one whose
  // claim fails still land.
  const auto sola = [&](const FilaInbox& fila) -> Vacio {
    auto reclamada = reclamar_fila(bd, fila.id, ahora);
    if (!reclamada) return fallo(reclamada.error().con_texto("reclamar " + fila.id + ": " + reclamada.error()));
    if (*reclamada) aterrizar_juntas(bd, agente_id, {&fila}, ahora, avisador, generar, conteo);
    return {};
  };
  std::vector<const FilaInbox*> nuevas;
  const auto aterrizar_nuevas = [&]() -> Vacio {
    const std::vector<const FilaInbox*> grupo = std::exchange(nuevas, {});
    if (grupo.empty()) return {};
    auto tomadas = reclamar_juntas(bd, grupo, ahora);
    if (tomadas) {
      aterrizar_juntas(bd, agente_id, *tomadas, ahora, avisador, generar, conteo);
      return {};
    }
    if (grupo.size() == 1) return fallo(tomadas.error());
    for (const FilaInbox* fila : grupo)
      if (auto r = sola(*fila); !r) return r;
    return {};
  };
  for (const FilaInbox& fila : filas) {
    if (fila.attempts == 0) {
      nuevas.push_back(&fila);
      continue;
    }
    if (auto r = aterrizar_nuevas(); !r) return fallo(r.error());
    if (auto r = sola(fila); !r) return fallo(r.error());
  }
  if (auto r = aterrizar_nuevas(); !r) return fallo(r.error());

  auto medios = copiar_medios(bd, agente_id, ahora, avisador);
  if (!medios) return fallo(medios.error());
  conteo.medios = *medios;
  return conteo;
}

}  // namespace aterrizaje
