// A private database with the application's schema, for the intake suites.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>

#include "herramientas/base_migrada.h"
#include "tl_db/tl_db.h"

namespace base_prueba {

inline constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";
// kAhora plus `segundos` (under an hour).
inline std::string hora(int segundos) {
  char t[48];
  std::snprintf(t, sizeof t, "2026-12-15T21:%02d:%02d.000Z", segundos / 60, segundos % 60);
  return t;
}
// kAhora plus the ten minutes an image row filed without its file waits for it before
// a pass claims it (aterrizaje::kEsperaMedioS): the first time past the wait.
inline constexpr const char* kFinDeLaEspera = "2026-12-15T21:10:00.000Z";

// A fresh private database in memory (foreign keys on), with every migration of the
// schema applied; the gate then owns the handle.
inline std::shared_ptr<tl_db::Db> abrir() {
  static const auto lista = base_migrada::leer_migraciones();
  EXPECT_TRUE(lista) << lista.error();
  sqlite3* c = nullptr;
  EXPECT_EQ(sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  EXPECT_TRUE(tl_db::ejecutar(c, "PRAGMA foreign_keys = ON"));
  auto bd = std::make_shared<tl_db::Db>(":memory:", c);
  if (lista) {
    auto r = base_migrada::subir(*bd, *lista, 0, static_cast<int>(lista->size()));
    EXPECT_TRUE(r) << r.error();
  }
  return bd;
}

// An agent row, as the front end creates it.
inline void crear_agente(tl_db::Db& bd, const std::string& id) {
  auto r = bd.ejecutar(
      "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, ?, 'claude', "
      "?, ?)",
      tl_db::Json::array({id, "Agente " + id, kAhora, kAhora}));
  ASSERT_TRUE(r) << r.error();
}

// An outbound message of the agent with its outbox row in 'sending', carrying the send
// id the daemon gave for it.
inline void crear_envio(tl_db::Db& bd, const std::string& agente, const std::string& id_envio) {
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
    auto r = bd.ejecutar(sentencias[i], params[i]);
    ASSERT_TRUE(r) << sentencias[i] << ": " << r.error();
  }
}

}  // namespace base_prueba
