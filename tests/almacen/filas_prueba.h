// Helpers of the schema suites: the exported migrations loaded once, statements that
// must succeed, the schema as a comparable value, and a small set of rows in every
// table for two agents (a1 and a2) that the cases below build on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "herramientas/base_migrada.h"
#include "tl_db/tl_db.h"

namespace filas_prueba {

using tl_db::Json;

inline const std::vector<base_migrada::Migracion>& migraciones() {
  static const auto lista = base_migrada::leer_migraciones();
  if (!lista) {
    ADD_FAILURE() << lista.error();
    static const std::vector<base_migrada::Migracion> vacia;
    return vacia;
  }
  return *lista;
}

inline int total() { return static_cast<int>(migraciones().size()); }

inline void ok(tl_db::Db& c, const std::string& sql, const Json& params = Json::array()) {
  auto r = c.ejecutar(sql, params);
  ASSERT_TRUE(r) << sql << "\n→ " << r.error();
}

inline Json filas(tl_db::Db& c, const std::string& sql, const Json& params = Json::array()) {
  auto r = c.consultar(sql, params);
  EXPECT_TRUE(r) << sql << "\n→ " << (r ? "" : r.error());
  return r ? *r : Json::array();
}

inline std::int64_t contar(tl_db::Db& c, const std::string& sql,
                           const Json& params = Json::array()) {
  Json f = filas(c, sql, params);
  return f.empty() ? -1 : f[0].at("n").get<std::int64_t>();
}

// Every table, index and trigger of ours, with its stored text.
inline Json esquema(tl_db::Db& c) {
  return filas(c,
               "SELECT type, name, tbl_name, sql FROM sqlite_schema "
               "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name");
}

inline constexpr const char* kT = "2026-01-01T00:00:00.000Z";

// One row or two per table, for agents a1 and a2 sharing the contact ct1. The
// conversation cv1 of a1 has message m1 (orden 1), the open hand-over ho1, the tag
// t1 "Urgente" and the landed inbox row i1; cv2 of a2 has m2, the open hand-over ho2
// and the tag t3 "Mayorista"; the channel belongs to a1.
inline void sembrar(tl_db::Db& c) {
  const Json t = kT;
  const std::vector<std::pair<std::string, Json>> filas_base = {
      {"INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) "
       "VALUES ('a1', 'Ana', 'claude', ?1, ?1), ('a2', 'Beto', 'codex', ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_persona (id, agente_id, kind, content, created_at, updated_at) "
       "VALUES ('p1', 'a1', 'regla', 'Sé amable', ?1, ?1), ('p2', 'a2', 'regla', 'Sé breve', ?1, "
       "?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, "
       "embedding_status, embedding_chunks, content_sha256, created_at, updated_at) VALUES "
       "('d1', 'a1', 'precios.pdf', 'd1.pdf', 'application/pdf', 10, 'indexed', 1, ?2, ?1, ?1), "
       "('d2', 'a2', 'precios.pdf', 'd2.pdf', 'application/pdf', 10, 'indexed', 1, ?2, ?1, ?1)",
       Json::array({t, std::string(64, 'a')})},
      {"INSERT INTO lunvare_documento_chunks (id, documento_id, chunk_index, chunk_text, "
       "created_at) VALUES (1, 'd1', 0, 'uno', ?1), (2, 'd2', 0, 'dos', ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at) "
       "VALUES (1, 'bge-m3', 2, zeroblob(8), ?1), (2, 'bge-m3', 2, zeroblob(8), ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) "
       "VALUES ('ct1', '5491100000001@s.whatsapp.net', ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) "
       "VALUES ('cv1', 'ct1', 'a1', ?1, ?1), ('cv2', 'ct1', 'a2', ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, content, orden, "
       "created_at, updated_at) VALUES ('m1', 'cv1', 'a1', 'inbound', 'hola', 1, ?1, ?1), "
       "('m2', 'cv2', 'a2', 'inbound', 'hola', 1, ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_tags (id, agente_id, nombre, created_at, updated_at) VALUES "
       "('t1', 'a1', 'Urgente', ?1, ?1), ('t2', 'a1', 'Ñandú', ?1, ?1), ('t3', 'a2', 'Mayorista', "
       "?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) "
       "VALUES ('cv1', 't1', 'a1', ?1), ('cv2', 't3', 'a2', ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_handoff (id, conversacion_id, agente_id, origen, mensaje_id, "
       "created_at, updated_at) VALUES ('ho1', 'cv1', 'a1', 'agente', 'm1', ?1, ?1), "
       "('ho2', 'cv2', 'a2', 'agente', NULL, ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, estado, "
       "mensaje_id, processed_at, received_at, created_at, updated_at) VALUES "
       "('i1', 'a1', 'wamid.1', '5491100000001@s.whatsapp.net', '{}', 'done', 'm1', ?1, ?1, ?1, "
       "?1), "
       "('i2', 'a2', 'wamid.2', '5491100000001@s.whatsapp.net', '{}', 'pending', NULL, NULL, ?1, "
       "?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, "
       "created_at, updated_at) VALUES ('o1', 'cv1', 'a1', 'm1', 'k1', ?1, ?1), "
       "('o2', 'cv2', 'a2', 'm2', 'k2', ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_agente_canvas (agente_id, updated_at) VALUES ('a1', ?1), ('a2', ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_agente_config (agente_id, updated_at) VALUES ('a1', ?1), ('a2', ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_agente_guards (agente_id, guard_key, created_at, updated_at) "
       "VALUES ('a1', 'sin_precios', ?1, ?1), ('a2', 'sin_precios', ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'a1', "
       "?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_contexto_resumen (conversacion_id, agente_id, resumen, "
       "hasta_mensaje_id, "
       "hasta_created_at, updated_at) VALUES ('cv1', 'a1', 'saludó', 'm1', ?1, ?1), "
       "('cv2', 'a2', 'saludó', 'm2', ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_inbox_huerfano (agente_id, seq, clave, tipo, payload, motivo, "
       "recibido_en) VALUES ('a0', 3, 'wamid.0', 'mensaje', '{}', 'época cerrada', ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_motor_cli (cli, estado, medido_at) VALUES ('claude', 'disponible', ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_cuenta (id, nombre, email, empresa, created_at, updated_at) "
       "VALUES ('local', 'Ana', 'ana@ejemplo.com', 'Tienda', ?1, ?1)",
       Json::array({t})},
      {"INSERT INTO lunvare_sesion (id, access_token, refresh_token, expira_en, created_at, "
       "updated_at) VALUES ('local', 'at', 'rt', '', ?1, ?1)",
       Json::array({t})},
  };
  for (const auto& [sql, params] : filas_base) ok(c, sql, params);
}

}  // namespace filas_prueba
