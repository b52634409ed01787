// The bench of the turn suites: a private encrypted database with every migration of
// the schema applied, a private HOME with the event log in it, and rows shaped as
// intake leaves them (contacts, conversations, customer inbox rows) with ids and
// WhatsApp ids as long as real ones.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "herramientas/carpeta_temporal.h"
#include "herramientas/base_migrada.h"
#include "almacen/bitacora.h"
#include "tl_db/tl_db.h"

namespace banco_turnos {

using herramientas::CarpetaTemporal;
using herramientas::leer_todo;

using tl_db::Json;

inline constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";
inline constexpr const char* kAntes = "2026-12-15T20:00:00.000Z";

// A record id: the prefix and 24 hex digits, "5e1f" and n, so ids sort as their n.
inline std::string id_de(const std::string& prefijo, std::uint64_t n) {
  char hex[25];
  std::snprintf(hex, sizeof hex, "5e1f%020llx", static_cast<unsigned long long>(n));
  return prefijo + hex;
}

// A customer's WhatsApp id (28 characters).
inline std::string jid_de(std::uint64_t n) {
  char numero[14];
  std::snprintf(numero, sizeof numero, "549%010llu", static_cast<unsigned long long>(n));
  return std::string(numero) + "@s.whatsapp.net";
}

// A message event with a text body, as the daemon journals it.
inline std::string evento_texto(const std::string& id, const std::string& texto) {
  return Json{{"key", {{"remoteJid", "x@s.whatsapp.net"}, {"fromMe", false}, {"id", id}}},
              {"messageTimestamp", 1765832400},
              {"message", {{"conversation", texto}}}}
      .dump();
}

struct Banco {
  CarpetaTemporal home;
  std::optional<base_migrada::BaseTemporal> base;
  std::string agente = id_de("ag_", 1);
  int mensajes = 0;

  Banco() {
    ::setenv("HOME", home.ruta().c_str(), 1);
    EXPECT_TRUE(bitacora::fijar_carpeta(home / "log"));
    static const auto lista = base_migrada::leer_migraciones();
    if (!lista) {
      ADD_FAILURE() << lista.error();
      return;
    }
    auto b = base_migrada::base_completa(*lista, base_migrada::Motor::Cifrada);
    if (!b) {
      ADD_FAILURE() << b.error();
      return;
    }
    base.emplace(std::move(*b));
    ok("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', 'claude', ?2, ?2)",
       {agente, kAhora});
  }

  tl_db::Db& bd() const { return base->bd(); }

  void ok(const std::string& sql, const Json& params = Json::array()) const {
    auto r = bd().ejecutar(sql, params);
    ASSERT_TRUE(r) << sql << "\n→ " << r.error();
  }
  Json filas(const std::string& sql, const Json& params = Json::array()) const {
    auto r = bd().consultar(sql, params);
    EXPECT_TRUE(r) << sql << "\n→ " << (r ? "" : r.error());
    return r ? *r : Json::array();
  }

  // A contact with this WhatsApp id and its conversation with the agent.
  void conversacion(const std::string& cv, const std::string& jid, int automatic = 1) const {
    const std::string ct = "ct_" + cv.substr(3);
    ok("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)", {ct, jid, kAhora});
    ok("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, automatic, created_at, updated_at) "
       "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
       {cv, ct, agente, automatic, kAhora});
  }

  struct Fila {
    std::string id;
    std::string jid;
    std::string estado = "pending";
    int from_me = 0;
    Json provider_timestamp = nullptr;
    std::string payload = "{}";
    Json covered_by = nullptr;
    std::optional<std::string> agente = std::nullopt;  // the bench's agent when absent
  };

  // One inbox row; returns its rowid. A 'done' row gets the message it landed as
  // (in conversation `cv`).
  std::int64_t fila(const Fila& f, const std::string& cv = "") {
    Json mensaje = nullptr, procesada = nullptr;
    if (f.estado == "done") {
      mensaje = id_de("msg_", static_cast<std::uint64_t>(++mensajes));
      ok("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, orden, created_at, updated_at) "
         "VALUES (?1, ?2, ?3, 'inbound', ?4, ?5, ?5)",
         {mensaje, cv, f.agente.value_or(agente), mensajes, kAhora});
      procesada = kAhora;
    }
    auto r = bd().ejecutar(
        "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, from_me, payload, estado, "
        "last_error, mensaje_id, provider_timestamp, covered_by, processed_at, received_at, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?13, ?14)",
        {f.id, f.agente.value_or(agente), "wamid." + f.id, f.jid, f.from_me, f.payload, f.estado,
         f.estado == "failed" ? Json("falló") : Json(), mensaje, f.provider_timestamp, f.covered_by, procesada, kAhora,
         kAntes});
    EXPECT_TRUE(r) << r.error();
    return r ? r->ultimo_rowid : 0;
  }

  // The event log written so far.
  std::string bitacora() const { return leer_todo(home / "log" / "e7c_bitacora.log"); }
};

}  // namespace banco_turnos
