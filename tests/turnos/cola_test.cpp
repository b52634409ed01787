// The turn queue, seeding from the inbox, and the start-up rescue of stale claims.
#include "turnos/cola.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "../entrada/base_prueba.h"
#include "turnos/orden.h"

namespace {

using base_prueba::kAhora;
using tl_db::Json;

cola::TurnoEnCola turno(const std::string& cv) { return {"ag", cv, cv + "@s.whatsapp.net"}; }

TEST(Cola, DuplicadosCapacidadYConversacionesEnCurso) {
  cola::EstadoCola e;
  EXPECT_EQ(e.registrar_turno(turno("a")), cola::EstadoCola::Aceptado);
  EXPECT_EQ(e.registrar_turno(turno("a")), cola::EstadoCola::Duplicado);
  auto [t, bandera] = e.tomar_siguiente();
  EXPECT_EQ(t.conversacion_id, "a");
  // Running but not queued: accepted again, and not handed out while it runs.
  EXPECT_EQ(e.registrar_turno(turno("a")), cola::EstadoCola::Aceptado);
  EXPECT_TRUE(e.cancelar_turno("a"));
  EXPECT_FALSE(e.cancelar_turno("a"));
  EXPECT_TRUE(bandera->load());
  EXPECT_EQ(e.en_curso(), std::vector<std::string>{"a"});
  auto espera = std::async(std::launch::async, [&e] { return e.tomar_siguiente().first.conversacion_id; });
  EXPECT_EQ(espera.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  e.terminar_turno(t);
  ASSERT_EQ(espera.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(espera.get(), "a");
  // One running ("a", taken again) plus 63 queued fill the 64 places.
  for (int i = 0; i < 63; ++i) EXPECT_EQ(e.registrar_turno(turno("c" + std::to_string(i))), cola::EstadoCola::Aceptado);
  EXPECT_EQ(e.registrar_turno(turno("lleno")), cola::EstadoCola::Rechazado);
}

struct Banco {
  std::shared_ptr<tl_db::Db> db = base_prueba::abrir();
  Banco() { base_prueba::crear_agente(*db, "ag"); }
  void conversacion(const std::string& cv, int automatic, const char* estado_fila, int from_me = 0) {
    const std::string ct = "ct_" + cv, jid = cv + "@s.whatsapp.net";
    ASSERT_TRUE(db->ejecutar("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES (?, ?, ?, ?)",
                             {ct, jid, kAhora, kAhora}));
    ASSERT_TRUE(db->ejecutar(
        "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, automatic, created_at, updated_at) "
        "VALUES (?, ?, 'ag', ?, ?, ?)",
        {cv, ct, automatic, kAhora, kAhora}));
    ASSERT_TRUE(db->ejecutar(
        "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, from_me, payload, estado, "
        "last_error, received_at, created_at, updated_at) VALUES (?, 'ag', ?, ?, ?, '{}', ?, 'x', ?, ?, ?)",
        {"in_" + cv, "ev_" + cv, jid, from_me, estado_fila, kAhora, kAhora, kAhora}));
  }
};

TEST(Sembrar, OfreceLasConversacionesAutomaticasConFilasSinCubrir) {
  Banco b;
  b.conversacion("cv1", 1, "pending");
  b.conversacion("cv2", 0, "pending");     // not automatic
  b.conversacion("cv3", 1, "failed");      // given up
  b.conversacion("cv4", 1, "pending", 1);  // the business's own
  b.conversacion("cv5", 1, "processing");
  cola::EstadoCola e;
  auto r = cola::sembrar(*b.db, "ag", e);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->encoladas, 2u);
  EXPECT_EQ(e.tomar_siguiente().first.conversacion_id, "cv1");
  auto otra = cola::sembrar(*b.db, "ag", e);
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra->ya_encoladas, 1u);  // cv5, still queued
  EXPECT_EQ(otra->encoladas, 1u);     // cv1, running and not queued
}

TEST(Sembrar, CancelaElTurnoDeUnaConversacionQueDejoDeSerAutomatica) {
  Banco b;
  b.conversacion("cv1", 1, "pending");
  cola::EstadoCola e;
  ASSERT_TRUE(cola::sembrar(*b.db, "ag", e));
  auto [t, bandera] = e.tomar_siguiente();
  ASSERT_TRUE(b.db->ejecutar("UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = 'cv1'"));
  auto r = cola::sembrar(*b.db, "ag", e);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->canceladas, 1u);
  EXPECT_EQ(r->encoladas, 0u);
  EXPECT_TRUE(bandera->load());
  ASSERT_TRUE(b.db->ejecutar("DROP TABLE lunvare_inbox_huerfano"));
  ASSERT_TRUE(b.db->ejecutar("ALTER TABLE lunvare_inbox RENAME TO otra"));
  auto falla = cola::sembrar(*b.db, "ag", e);
  ASSERT_FALSE(falla);
  EXPECT_EQ(falla.error().rfind("pendientes: ", 0), 0u) << falla.error();
}

TEST(Orden, RescatarLiberaSoloLasReclamacionesAjenas) {
  Banco b;
  b.conversacion("cv1", 1, "pending");
  b.conversacion("cv2", 1, "pending");
  const std::string yo = orden::dueno_proceso();
  ASSERT_EQ(yo.size(), 32u);
  EXPECT_EQ(orden::dueno_proceso(), yo);
  ASSERT_TRUE(b.db->ejecutar(
      "UPDATE lunvare_conversaciones SET agent_writing = 1, agent_writing_since = ?, agent_writing_owner = "
      "CASE id WHEN 'cv1' THEN ? ELSE 'otro proceso' END",
      {kAhora, yo}));
  auto r = orden::rescatar(*b.db, yo);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 1u);
  auto filas = b.db->consultar("SELECT id, agent_writing, agent_writing_owner FROM lunvare_conversaciones ORDER BY id");
  EXPECT_EQ(*filas, Json::parse(R"([{"id":"cv1","agent_writing":1,"agent_writing_owner":")" + yo +
                                R"("},{"id":"cv2","agent_writing":0,"agent_writing_owner":null}])"));
}

}  // namespace
