// The schema's migrations as a whole: every statement is one statement, the list
// goes up and back down to an empty database and up again, and the migrations that
// move data (the `orden` back-fill, the first channel epoch) and the triggers that
// keep state (epochs, the automatic-mode counter) do what they promise.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "herramientas/base_migrada.h"
#include "almacen/filas_prueba.h"
#include "tl_db/tl_db.h"

namespace {

using base_migrada::BaseTemporal;
using filas_prueba::contar;
using filas_prueba::esquema;
using filas_prueba::filas;
using filas_prueba::Json;
using filas_prueba::migraciones;
using filas_prueba::ok;
using filas_prueba::total;

// Throws because ASSERT cannot be used in a function that returns a value; the exception fails the
// calling test with the creation error.
BaseTemporal nueva_base() {
  auto base = BaseTemporal::crear();
  if (!base) throw std::runtime_error(base.error());
  return std::move(*base);
}

TEST(Migraciones, SonTreintaYCuatroYCadaSentenciaPasaLaGuarda) {
  // The count and the last name are fixed here, so adding a migration means updating both, and the
  // count in `ida_y_vuelta` too.
  ASSERT_EQ(total(), 34);
  EXPECT_EQ(migraciones().front().nombre, "001_bitacora");
  EXPECT_EQ(migraciones().back().nombre, "034_sesion");
  int triggers_con_cuerpo = 0;
  for (const auto& m : migraciones()) {
    EXPECT_FALSE(m.sube.empty()) << m.nombre;
    EXPECT_FALSE(m.baja.empty()) << m.nombre;
    // Ups and downs go through the same guard, since both are run one statement at a time.
    for (const auto* paso : {&m.sube, &m.baja})
      for (const std::string& sql : *paso) {
        auto r = tl_db::exigir_una_sentencia(sql);
        EXPECT_TRUE(r) << m.nombre << ": " << r.error();
        // Counts over both directions, so a down that creates a trigger again would raise the
        // number as well.
        if (sql.starts_with("CREATE TRIGGER") && sql.find(';') != std::string::npos)
          ++triggers_con_cuerpo;
      }
  }
  // The trigger bodies hold semicolons: the guard's trigger rule is what lets them by.
  EXPECT_EQ(triggers_con_cuerpo, 12);
}

// Climbs one migration at a time and keeps the schema at each height, then goes down comparing
// against those copies, and finally climbs again in one go. It takes the engine as a parameter so
// that both kinds of file follow the same path.
void ida_y_vuelta(base_migrada::Motor motor) {
  auto creada = BaseTemporal::crear(motor);
  ASSERT_TRUE(creada) << creada.error();
  BaseTemporal base = std::move(*creada);
  // A reference into `base`, which must stay alive for as long as `c` is used.
  tl_db::Db& c = base.bd();
  const int n = total();
  ASSERT_EQ(n, 34);

  // fotos[k]: the schema after migrations 1 … k.
  std::vector<Json> fotos{esquema(c)};
  // Starting from an empty schema makes the indexes line up: fotos[0] is before any migration and
  // fotos[34] after the last.
  ASSERT_TRUE(fotos[0].empty());
  for (int k = 1; k <= n; ++k) {
    // The two numbers are the height before and after, so k - 1 to k applies migration k alone.
    auto r = base_migrada::subir(c, migraciones(), k - 1, k);
    ASSERT_TRUE(r) << r.error();
    fotos.push_back(esquema(c));
  }

  std::set<std::string> tablas, triggers;
  // Every object of the final schema must carry one of the three prefixes. Tables and triggers are
  // also collected by name, while other kinds, such as indexes, are checked only by prefix.
  for (const Json& o : fotos[n]) {
    const std::string nombre = o["name"];
    EXPECT_TRUE(nombre.starts_with("lunvare_") || nombre.starts_with("ux_lunvare_") ||
                nombre.starts_with("ix_lunvare_"))
        << nombre;
    if (o["type"] == "table") tablas.insert(nombre);
    if (o["type"] == "trigger") triggers.insert(nombre);
  }
  // The sets are compared whole, so an extra table fails just as a missing one does.
  EXPECT_EQ(tablas, (std::set<std::string>{"lunvare_schema_migrations",
                                           "lunvare_agentes",
                                           "lunvare_persona",
                                           "lunvare_documentos",
                                           "lunvare_documento_chunks",
                                           "lunvare_contactos",
                                           "lunvare_conversaciones",
                                           "lunvare_mensajes",
                                           "lunvare_tags",
                                           "lunvare_conversacion_tags",
                                           "lunvare_handoff",
                                           "lunvare_inbox",
                                           "lunvare_outbox",
                                           "lunvare_agente_canvas",
                                           "lunvare_agente_config",
                                           "lunvare_agente_guards",
                                           "lunvare_canal",
                                           "lunvare_canal_epoca",
                                           "lunvare_inbox_huerfano",
                                           "lunvare_motor_cli",
                                           "lunvare_contexto_resumen",
                                           "lunvare_documento_vectores",
                                           "lunvare_cuenta",
                                           "lunvare_sesion"}));
  // These are twelve names, the same number as the trigger statements counted in the test above.
  EXPECT_EQ(
      triggers,
      (std::set<std::string>{
          "lunvare_mensajes_orden_obligatorio", "lunvare_mensajes_orden_congelado",
          "lunvare_conversaciones_automatic_barrera",
          "lunvare_conversaciones_automatic_seq_monotono", "lunvare_mensajes_adjunto_obligatorio",
          "lunvare_mensajes_adjunto_obligatorio_update", "lunvare_conversaciones_claim_coherente",
          "lunvare_conversaciones_claim_coherente_alta", "lunvare_inbox_cobertura_congelada",
          "lunvare_canal_epoca_alta", "lunvare_canal_epoca_relevo", "lunvare_canal_epoca_baja"}));

  // The downs run over a database with rows in every table; each one leaves exactly
  // the schema that was there before its up, stored texts included.
  filas_prueba::sembrar(c);
  for (int k = n; k >= 1; --k) {
    // Undoes migration k alone. For k = 34 the schema must match fotos[33], and for k = 1 the
    // empty fotos[0].
    auto r = base_migrada::bajar(c, migraciones(), k, k - 1);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(esquema(c), fotos[k - 1]) << "tras la baja de " << migraciones()[k - 1].nombre;
  }
  // Nothing may remain, not even lunvare_schema_migrations.
  EXPECT_TRUE(esquema(c).empty());

  // This time the whole range runs in a single call, over a file that has already been used, and
  // must give the same schema as the step-by-step climb.
  auto otra_vez = base_migrada::subir(c, migraciones(), 0, n);
  ASSERT_TRUE(otra_vez) << otra_vez.error();
  EXPECT_EQ(esquema(c), fotos[n]);
  // SQLite answers a sound file with the single row "ok"; foreign_key_check gives one row per
  // broken reference, so there an empty result is the good one.
  EXPECT_EQ(filas(c, "PRAGMA integrity_check"), Json::parse(R"([{"integrity_check":"ok"}])"));
  EXPECT_TRUE(filas(c, "PRAGMA foreign_key_check").empty());
}

// Through the encrypting engine, as the application runs it, and on a plain file.
TEST(Migraciones, SubenTodasBajanTodasYVuelvenASubir) {
  {
    // The trace adds the engine's name to any failure inside the shared function, and the braces
    // end it before the next engine. A failed ASSERT leaves only that function, so the plain run
    // still takes place.
    SCOPED_TRACE("cifrada");
    ida_y_vuelta(base_migrada::Motor::Cifrada);
  }
  {
    SCOPED_TRACE("plana");
    ida_y_vuelta(base_migrada::Motor::Plana);
  }
}

TEST(Migraciones, ElRellenoDeOrdenNumeraCadaConversacionPorFechaEId) {
  BaseTemporal base = nueva_base();
  tl_db::Db& c = base.bd();
  // Stops at height 20, before the back-fill, so the messages below can be stored without an
  // `orden`, as old rows were.
  ASSERT_TRUE(base_migrada::subir(c, migraciones(), 0, 20));
  const char* t1 = "2026-01-01T10:00:00.000Z";
  const char* t2 = "2026-01-01T11:00:00.000Z";
  // ?1 appears twice, so one bound value fills both created_at and updated_at.
  ok(c,
     "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('a1', 'Ana', "
     "'claude', ?1, ?1)",
     Json::array({t1}));
  ok(c,
     "INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct1', 'j1', ?1, "
     "?1), ('ct2', 'j2', ?1, ?1)",
     Json::array({t1}));
  ok(c,
     "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) "
     "VALUES ('cv1', 'ct1', 'a1', ?1, ?1), ('cv2', 'ct2', 'a1', ?1, ?1)",
     Json::array({t1}));
  // Inserted out of order on purpose: the ids do not follow the times.
  for (const auto& [id, conv, t] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"mb", "cv1", t2}, {"mz", "cv1", t1}, {"ma", "cv1", t2}, {"m0", "cv2", t2}})
    ok(c,
       "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, created_at, "
       "updated_at) VALUES (?, ?, 'a1', 'inbound', ?3, ?3)",
       Json::array({id, conv, t}));

  // The remaining migrations run over rows that already exist, which is what puts the back-fill to
  // work.
  auto r = base_migrada::subir(c, migraciones(), 20, total());
  ASSERT_TRUE(r) << r.error();
  // In cv1, mz is earliest and gets 1. ma and mb share a time, so the id decides: 2 and 3. The
  // numbering starts again at 1 for cv2. Neither insertion order nor id order alone would give
  // this result.
  EXPECT_EQ(filas(c, "SELECT id, orden FROM lunvare_mensajes ORDER BY conversacion_id, orden"),
            Json::parse(R"([{"id":"mz","orden":1},{"id":"ma","orden":2},{"id":"mb","orden":3},
                            {"id":"m0","orden":1}])"));
}

TEST(Migraciones, LaEpocaDeUnDuenoQueYaExisteSeAbreAlMigrar) {
  BaseTemporal base = nueva_base();
  tl_db::Db& c = base.bd();
  // Height 26 has the channel table but not yet its epochs, so the row below is stored without any
  // epoch being opened for it.
  ASSERT_TRUE(base_migrada::subir(c, migraciones(), 0, 26));
  ok(c,
     "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('a1', 'Ana', "
     "'claude', ?1, ?1)",
     Json::array({filas_prueba::kT}));
  // The two dates differ on purpose, so that the result tells which of them becomes the opening
  // date of the epoch.
  ok(c,
     "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) "
     "VALUES ('local', 'a1', '2026-01-01T00:00:00.000Z', '2026-02-02T00:00:00.000Z')");
  // Only migration 27 runs, so what is checked next is its work and not that of a later one.
  ASSERT_TRUE(base_migrada::subir(c, migraciones(), 26, 27));
  // The epoch opens with the channel's updated_at, 2 February, and not with its created_at.
  EXPECT_EQ(filas(c,
                  "SELECT epoca, agente_id, estado, abierta_en, seq_hasta, cerrada_en FROM "
                  "lunvare_canal_epoca"),
            Json::parse(R"([{"epoca":1,"agente_id":"a1","estado":"abierta",
                             "abierta_en":"2026-02-02T00:00:00.000Z","seq_hasta":null,"cerrada_en":null}])"));
  // The existing channel row also has to hold starting values: nothing confirmed and no handover
  // pending.
  EXPECT_EQ(
      filas(c, "SELECT seq_confirmado, agente_pendiente, relevo_pedido_en FROM lunvare_canal"),
      Json::parse(R"([{"seq_confirmado":0,"agente_pendiente":null,"relevo_pedido_en":null}])"));
}

TEST(Epocas, VincularRelevarYDesvincularLlevanLasEpocas) {
  BaseTemporal base = nueva_base();
  tl_db::Db& c = base.bd();
  ASSERT_TRUE(base_migrada::subir(c, migraciones(), 0, total()));
  ok(c,
     "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) "
     "VALUES ('a1', 'Ana', 'claude', ?1, ?1), ('a2', 'Beto', 'codex', ?1, ?1)",
     Json::array({filas_prueba::kT}));
  // Sorted by number, because the steps compare the whole list and its order counts.
  auto epocas = [&] {
    return filas(
        c, "SELECT epoca, agente_id, estado, abierta_en FROM lunvare_canal_epoca ORDER BY epoca");
  };
  struct Paso {
    const char* que;
    const char* sql;
    const char* epocas;
  };
  // Each step starts from what the previous one left, so their order matters. T1 to T5 are plain
  // marks that show which write dated each epoch: the handover written with T3 opens epoch 2 at
  // T3, and the later T4 changes nothing.
  const Paso pasos[] = {
      {"vincular a a1 abre la época 1",
       "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'a1', "
       "'T1', 'T1')",
       R"([{"epoca":1,"agente_id":"a1","estado":"abierta","abierta_en":"T1"}])"},
      {"pedir el relevo sin cambiar el dueño no abre nada",
       "UPDATE lunvare_canal SET agente_pendiente = 'a2', relevo_pedido_en = 'T2', updated_at = "
       "'T2'",
       R"([{"epoca":1,"agente_id":"a1","estado":"abierta","abierta_en":"T1"}])"},
      {"el relevo a a2 deja la 1 por cerrar y abre la 2",
       "UPDATE lunvare_canal SET agente_id = 'a2', agente_pendiente = NULL, updated_at = 'T3'",
       R"([{"epoca":1,"agente_id":"a1","estado":"por_cerrar","abierta_en":"T1"},
           {"epoca":2,"agente_id":"a2","estado":"abierta","abierta_en":"T3"}])"},
      {"escribir el mismo dueño no abre nada",
       "UPDATE lunvare_canal SET agente_id = 'a2', updated_at = 'T4'",
       R"([{"epoca":1,"agente_id":"a1","estado":"por_cerrar","abierta_en":"T1"},
           {"epoca":2,"agente_id":"a2","estado":"abierta","abierta_en":"T3"}])"},
      {"desvincular no deja ninguna abierta", "DELETE FROM lunvare_canal WHERE id = 'local'",
       R"([{"epoca":1,"agente_id":"a1","estado":"por_cerrar","abierta_en":"T1"},
           {"epoca":2,"agente_id":"a2","estado":"por_cerrar","abierta_en":"T3"}])"},
      {"volver a vincular abre una época nueva, sin reusar números",
       "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'a1', "
       "'T5', 'T5')",
       R"([{"epoca":1,"agente_id":"a1","estado":"por_cerrar","abierta_en":"T1"},
           {"epoca":2,"agente_id":"a2","estado":"por_cerrar","abierta_en":"T3"},
           {"epoca":3,"agente_id":"a1","estado":"abierta","abierta_en":"T5"}])"},
  };
  for (const Paso& p : pasos) {
    ok(c, p.sql);
    // The full table is compared after each step, so a change to an older epoch is noticed too.
    EXPECT_EQ(epocas(), Json::parse(p.epocas)) << p.que;
  }
}

TEST(Conversaciones, AutomaticSeqCuentaCadaCambioDeModoYNoBaja) {
  BaseTemporal base = nueva_base();
  tl_db::Db& c = base.bd();
  ASSERT_TRUE(base_migrada::subir(c, migraciones(), 0, total()));
  filas_prueba::sembrar(c);
  // Read again from the database on each call, because triggers change the value and not the
  // statements themselves.
  auto seq = [&] {
    return contar(c, "SELECT automatic_seq AS n FROM lunvare_conversaciones WHERE id = 'cv1'");
  };
  struct Paso {
    const char* sql;
    std::int64_t seq;
  };
  // The counter follows real changes only: 1 to 0 gives 1, writing 0 again or touching `seen`
  // leaves it at 1, and going back to 1 gives 2.
  const Paso pasos[] = {
      {"UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = 'cv1'", 1},
      {"UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = 'cv1'", 1},
      {"UPDATE lunvare_conversaciones SET seen = 1 WHERE id = 'cv1'", 1},
      {"UPDATE lunvare_conversaciones SET automatic = 1 WHERE id = 'cv1'", 2},
  };
  for (const Paso& p : pasos) {
    ok(c, p.sql);
    EXPECT_EQ(seq(), p.seq) << p.sql;
  }
  // The other conversation stays at 0, so the trigger counts only for the row that changed.
  EXPECT_EQ(contar(c, "SELECT automatic_seq AS n FROM lunvare_conversaciones WHERE id = 'cv2'"), 0);
  // The counter is at 2 here, so writing 1 lowers it and the statement must be refused.
  auto bajar = c.ejecutar("UPDATE lunvare_conversaciones SET automatic_seq = 1 WHERE id = 'cv1'");
  ASSERT_FALSE(bajar);
  // Looks for the text inside the error, so whatever surrounds the trigger's message does not
  // matter.
  EXPECT_NE(
      bajar.error().find("lunvare_conversaciones.automatic_seq es monotono: bajarlo devolveria "
                         "vigencia a un trabajo ya cancelado"),
      std::string::npos)
      << bajar.error();
  // The refused update has left the value as it was.
  EXPECT_EQ(seq(), 2);
}

TEST(Agentes, BorrarUnAgenteBorraEnCascadaLoSuyoYNadaMas) {
  BaseTemporal base = nueva_base();
  tl_db::Db& c = base.bd();
  ASSERT_TRUE(base_migrada::subir(c, migraciones(), 0, total()));
  filas_prueba::sembrar(c);
  // A single delete on the parent; everything checked below follows from the schema's own cascades
  // and triggers.
  ok(c, "DELETE FROM lunvare_agentes WHERE id = 'a1'");

  // Every table that belongs to an agent: nothing of a1 is left, a2's rows stay.
  const char* por_agente[] = {
      "lunvare_persona",         "lunvare_documentos",    "lunvare_conversaciones",
      "lunvare_mensajes",        "lunvare_tags",          "lunvare_conversacion_tags",
      "lunvare_handoff",         "lunvare_inbox",         "lunvare_outbox",
      "lunvare_agente_canvas",   "lunvare_agente_config", "lunvare_agente_guards",
      "lunvare_contexto_resumen"};
  for (const char* tabla : por_agente) {
    // A table name cannot be bound as a parameter, so it is joined into the text from the fixed
    // list above; the agent id is bound.
    const std::string sql =
        std::string("SELECT count(*) AS n FROM ") + tabla + " WHERE agente_id = ?";
    EXPECT_EQ(contar(c, sql, Json::array({"a1"})), 0) << tabla;
    // Without this check, a cascade that emptied the whole table would pass the one for a1.
    EXPECT_GT(contar(c, sql, Json::array({"a2"})), 0) << tabla;
  }
  // Chunks and vectors go with a1's document.
  EXPECT_EQ(filas(c, "SELECT id FROM lunvare_documento_chunks"), Json::parse(R"([{"id":2}])"));
  EXPECT_EQ(filas(c, "SELECT chunk_id FROM lunvare_documento_vectores"),
            Json::parse(R"([{"chunk_id":2}])"));
  // The channel row of a1 is gone and its epoch is no longer open; epochs themselves,
  // orphaned events and the shared contact outlive the agent.
  EXPECT_EQ(contar(c, "SELECT count(*) AS n FROM lunvare_canal"), 0);
  // The epoch keeps the id of an agent that no longer exists, and deleting the channel row moved
  // it to por_cerrar, as unlinking does in the epochs test.
  EXPECT_EQ(filas(c, "SELECT agente_id, estado FROM lunvare_canal_epoca"),
            Json::parse(R"([{"agente_id":"a1","estado":"por_cerrar"}])"));
  EXPECT_EQ(contar(c, "SELECT count(*) AS n FROM lunvare_inbox_huerfano"), 1);
  EXPECT_EQ(contar(c, "SELECT count(*) AS n FROM lunvare_contactos"), 1);
  // An empty answer shows that no surviving row points at something the delete removed.
  EXPECT_TRUE(filas(c, "PRAGMA foreign_key_check").empty());
}

}  // namespace
