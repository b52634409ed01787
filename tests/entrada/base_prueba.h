// A private database with the application's schema, for the intake suites.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "tl_db/tl_db.h"

namespace base_prueba {

inline constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";

// TEMPORARY stand-in for the migrated schema: the tables the inbox insert touches.
inline const char* const kEsquema[] = {
    "PRAGMA foreign_keys = ON",
    "CREATE TABLE lunvare_agentes (id TEXT PRIMARY KEY CHECK (length(id) > 0), name TEXT NOT NULL,"
    " cli TEXT NOT NULL, is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL,"
    " updated_at TEXT NOT NULL, deleted_at TEXT)",
    "CREATE TABLE lunvare_contactos (id TEXT PRIMARY KEY, canal TEXT NOT NULL DEFAULT 'whatsapp',"
    " jid TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE lunvare_conversaciones (id TEXT PRIMARY KEY, contacto_id TEXT NOT NULL"
    " REFERENCES lunvare_contactos(id) ON DELETE CASCADE, agente_id TEXT NOT NULL REFERENCES"
    " lunvare_agentes(id) ON DELETE CASCADE, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)",
    "CREATE UNIQUE INDEX lunvare_conversaciones_id_agente ON lunvare_conversaciones (id, agente_id)",
    "CREATE TABLE lunvare_mensajes (id TEXT PRIMARY KEY, conversacion_id TEXT NOT NULL, agente_id"
    " TEXT NOT NULL, direction TEXT NOT NULL, orden INTEGER, created_at TEXT NOT NULL, updated_at"
    " TEXT NOT NULL, FOREIGN KEY (conversacion_id, agente_id) REFERENCES lunvare_conversaciones"
    " (id, agente_id) ON DELETE CASCADE)",
    "CREATE UNIQUE INDEX lunvare_mensajes_id_agente ON lunvare_mensajes (id, agente_id)",
    "CREATE UNIQUE INDEX lunvare_mensajes_id_conversacion ON lunvare_mensajes (id, conversacion_id)",
    "CREATE TABLE lunvare_inbox (id TEXT PRIMARY KEY CHECK (length(id) > 0), agente_id TEXT NOT"
    " NULL REFERENCES lunvare_agentes(id) ON DELETE CASCADE CHECK (length(agente_id) > 0),"
    " provider_event_id TEXT NOT NULL CHECK (length(provider_event_id) > 0) CHECK"
    " (provider_event_id = trim(provider_event_id)), remote_jid TEXT NOT NULL CHECK"
    " (length(remote_jid) > 0), from_me INTEGER NOT NULL DEFAULT 0 CHECK (from_me IN (0, 1)),"
    " payload TEXT NOT NULL CHECK (length(payload) > 0), estado TEXT NOT NULL DEFAULT 'pending',"
    " attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, mensaje_id TEXT, provider_timestamp"
    " TEXT, received_at TEXT NOT NULL, processed_at TEXT, created_at TEXT NOT NULL, updated_at"
    " TEXT NOT NULL, covered_by TEXT, media_path TEXT, media_mime TEXT, media_size INTEGER,"
    " media_sha256 TEXT, FOREIGN KEY (mensaje_id, agente_id) REFERENCES lunvare_mensajes (id,"
    " agente_id) ON DELETE CASCADE, UNIQUE (agente_id, provider_event_id))",
    "CREATE TABLE lunvare_outbox (id TEXT PRIMARY KEY, conversacion_id TEXT NOT NULL, agente_id"
    " TEXT NOT NULL, mensaje_id TEXT NOT NULL, idempotency_key TEXT NOT NULL, estado TEXT NOT NULL"
    " DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT,"
    " provider_message_id TEXT, attempt_started_at TEXT, next_attempt_at TEXT, sent_at TEXT,"
    " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, FOREIGN KEY (conversacion_id,"
    " agente_id) REFERENCES lunvare_conversaciones (id, agente_id) ON DELETE CASCADE, FOREIGN KEY"
    " (mensaje_id, conversacion_id) REFERENCES lunvare_mensajes (id, conversacion_id) ON DELETE"
    " CASCADE, UNIQUE (agente_id, idempotency_key), UNIQUE (agente_id, provider_message_id))",
};

// A fresh private database with the schema applied.
inline std::shared_ptr<tl_db::Db> abrir() {
  sqlite3* c = nullptr;
  EXPECT_EQ(sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  auto db = std::make_shared<tl_db::Db>(":memory:", c);
  for (const char* sql : kEsquema) {
    auto r = db->ejecutar(sql);
    EXPECT_TRUE(r) << sql << ": " << r.error();
  }
  return db;
}

// An agent row, as the front end creates it.
inline void crear_agente(tl_db::Db& db, const std::string& id) {
  auto r = db.ejecutar(
      "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, ?, 'claude', ?, ?)",
      tl_db::Json::array({id, "Agente " + id, kAhora, kAhora}));
  ASSERT_TRUE(r) << r.error();
}

// An outbound message of the agent with its outbox row in 'sending', carrying the send
// id the daemon gave for it.
inline void crear_envio(tl_db::Db& db, const std::string& agente, const std::string& id_envio) {
  const std::string ct = "ct_" + agente + id_envio, cv = "cv_" + agente + id_envio,
                    msg = "msg_" + agente + id_envio;
  const std::string sentencias[] = {
      "INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)",
      "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?4)",
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, orden, created_at,"
      " updated_at) VALUES (?1, ?2, ?3, 'outbound', 1, ?4, ?4)",
      "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key,"
      " estado, attempts, provider_message_id, attempt_started_at, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?1, 'sending', 1, ?5, ?6, ?6, ?6)",
  };
  const tl_db::Json params[] = {
      {ct, ct + "@s.whatsapp.net", kAhora},
      {cv, ct, agente, kAhora},
      {msg, cv, agente, kAhora},
      {"ob_" + agente + id_envio, cv, agente, msg, id_envio, kAhora},
  };
  for (std::size_t i = 0; i < std::size(sentencias); ++i) {
    auto r = db.ejecutar(sentencias[i], params[i]);
    ASSERT_TRUE(r) << sentencias[i] << ": " << r.error();
  }
}

}  // namespace base_prueba
