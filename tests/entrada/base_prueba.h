// A private database with the application's schema, for the intake suites.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "tl_db/tl_db.h"

namespace base_prueba {

inline constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";

// The schema's migrations as the front end runs them: an array of {id, name, sube,
// baja}, read from the file named by TL_MIGRACIONES.
inline const tl_db::Json& migraciones() {
  static const tl_db::Json lista = [] {
    const char* ruta = std::getenv("TL_MIGRACIONES");
#ifdef TL_MIGRACIONES_RUTA
    // The build's own export, for runs that do not pass the variable on.
    if (ruta == nullptr) ruta = TL_MIGRACIONES_RUTA;
#endif
    std::ifstream f(ruta != nullptr ? ruta : "");
    if (!f) return tl_db::Json();
    return tl_db::Json::parse(f, nullptr, false);
  }();
  return lista;
}

// A fresh private database with every migration applied, foreign keys on.
inline std::shared_ptr<tl_db::Db> abrir() {
  sqlite3* c = nullptr;
  EXPECT_EQ(sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  auto db = std::make_shared<tl_db::Db>(":memory:", c);
  EXPECT_TRUE(db->ejecutar("PRAGMA foreign_keys = ON"));
  const tl_db::Json& lista = migraciones();
  EXPECT_TRUE(lista.is_array() && !lista.empty())
      << "TL_MIGRACIONES does not name the exported migrations";
  if (!lista.is_array()) return db;
  for (const tl_db::Json& m : lista) {
    for (const tl_db::Json& sql : m.value("sube", tl_db::Json::array())) {
      auto r = db->ejecutar(sql.get<std::string>());
      EXPECT_TRUE(r) << m.value("name", "?") << ": " << r.error();
    }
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
