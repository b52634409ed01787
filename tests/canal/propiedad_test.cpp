// Channel ownership: the owner resolution, the epochs and their crediting, the orphan
// quarantine, the seal, the watermark and hand-overs, on a migrated database.
#include "canal/propiedad.h"
#include "canal/clave_evento.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "herramientas/base_prueba.h"

namespace {

using base_prueba::kAhora;
using tl_db::Json;

constexpr const char* kLuego = "2026-12-15T22:00:00.000Z";

void ok(tl_db::Db& db, const std::string& sql, const Json& params = Json::array()) {
  auto r = db.ejecutar(sql, params);
  ASSERT_TRUE(r) << sql << ": " << r.error();
}

Json filas(tl_db::Db& db, const std::string& sql, const Json& params = Json::array()) {
  auto r = db.consultar(sql, params);
  EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error());
  return r ? *r : Json::array();
}

void vincular(tl_db::Db& db, const std::string& agente) {
  ok(db, "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)",
     Json::array({agente, kAhora, kAhora}));
}
void cambiar_dueno(tl_db::Db& db, const std::string& agente) {
  ok(db, "UPDATE lunvare_canal SET agente_id = ?, updated_at = ?", Json::array({agente, kLuego}));
}

Json epocas(tl_db::Db& db) {
  return filas(db, "SELECT agente_id, seq_hasta, estado FROM lunvare_canal_epoca ORDER BY epoca");
}

struct Canal : ::testing::Test {
  std::shared_ptr<tl_db::Db> db = base_prueba::abrir();
  void SetUp() override {
    for (const char* a : {"A", "B", "C"}) base_prueba::crear_agente(*db, a);
  }
};

TEST_F(Canal, ElDuenoSeResuelveOFallaConSuTexto) {
  EXPECT_EQ(canal::resolver_vinculo(*db).error(), "sin canal vinculado");
  vincular(*db, "A");
  EXPECT_EQ(*canal::resolver_vinculo(*db), "A");
  ok(*db, "UPDATE lunvare_agentes SET deleted_at = ? WHERE id = 'A'", Json::array({kAhora}));
  EXPECT_EQ(canal::resolver_vinculo(*db).error(), "el agente vinculado no está disponible: A");
  ok(*db, "UPDATE lunvare_agentes SET deleted_at = NULL, is_active = 0 WHERE id = 'A'");
  EXPECT_EQ(canal::resolver_vinculo(*db).error(), "el agente vinculado no está disponible: A");
  // A requested hand-over does not change the owner until it is applied.
  ok(*db, "UPDATE lunvare_agentes SET is_active = 1 WHERE id = 'A'");
  ok(*db, "UPDATE lunvare_canal SET agente_pendiente = 'B'");
  EXPECT_EQ(*canal::resolver_vinculo(*db), "A");
}

// A damaged file: no schema constraint keeps the link to one row.
TEST(CanalDanado, DosFilasDeVinculoSonAmbiguasYSinTablaNoHayEsquema) {
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &c), SQLITE_OK);
  tl_db::Db db(":memory:", c);
  EXPECT_EQ(canal::resolver_vinculo(db).error(), "sin esquema todavía");
  EXPECT_TRUE(canal::cargar_epocas(db, "A")->cerradas.empty());
  EXPECT_FALSE(*canal::leer_relevo(db));
  ok(db, "CREATE TABLE lunvare_canal (agente_id TEXT)");
  ok(db, "INSERT INTO lunvare_canal VALUES ('A'), ('B'), (NULL)");
  EXPECT_EQ(canal::resolver_vinculo(db).error(), "vínculo de canal ambiguo: 2 filas");
  EXPECT_TRUE(canal::resolver_vinculo(db).error().starts_with("vínculo de canal ambiguo"));
}

// Epochs [A closed at 10, B waiting to be sealed, C open], current agent C.
TEST_F(Canal, LosRegistrosSeAcreditanALaEpocaQueLosEscribio) {
  vincular(*db, "A");
  cambiar_dueno(*db, "B");
  ASSERT_EQ(*canal::sellar_epoca(*db, 10, kLuego), 1u);
  cambiar_dueno(*db, "C");
  auto e = canal::cargar_epocas(*db, "C");
  ASSERT_TRUE(e) << e.error();
  ASSERT_EQ(e->cerradas.size(), 2u);
  EXPECT_EQ(e->cerradas[0].seq_hasta, std::optional<std::uint64_t>(10));
  EXPECT_FALSE(e->cerradas[1].seq_hasta);
  EXPECT_TRUE(e->agentes_ausentes.empty());

  const std::string actual = "C";
  const struct {
    canal::EpocasCanal epocas;
    std::uint64_t seq;
    std::string dueno;
  } casos[] = {
      {*e, 1, "A"},
      {*e, 7, "A"},
      {*e, 10, "A"},  // the bound is inclusive
      {*e, 11, "B"},
      {*e, 12, "B"},
      {*e, UINT64_MAX, "B"},  // an unsealed epoch takes everything beyond the bounds
      {{{{10, "A"}, {20, "B"}}, {}}, 15, "B"},
      {{{{10, "A"}, {20, "B"}}, {}}, 21, "C"},  // past every bound: the current agent
      {{{{10, "A"}}, {}}, 0, "A"},
      {{}, 5, "C"},                                     // no epochs at all
      {{{{std::nullopt, "A"}, {5, "B"}}, {}}, 3, "A"},  // the first qualifying entry wins
  };
  for (const auto& c : casos) EXPECT_EQ(canal::dueno_de(c.epocas, c.seq, actual), c.dueno) << c.seq;

  // The batch with highest seq 15 seals B at 15, or at the watermark when that is higher.
  ok(*db, "UPDATE lunvare_canal SET seq_confirmado = 12");
  EXPECT_EQ(*canal::sellar_epoca(*db, 15, kLuego), 1u);
  EXPECT_EQ(epocas(*db)[1], (Json{{"agente_id", "B"}, {"seq_hasta", 15}, {"estado", "cerrada"}}));
  EXPECT_EQ(*canal::sellar_epoca(*db, 99, kLuego), 0u);  // a sealed epoch never changes again
  EXPECT_EQ(epocas(*db)[1]["seq_hasta"], 15);
}

TEST_F(Canal, ElSelloNoBajaDeLaMarcaNiDeLosLimitesPrevios) {
  vincular(*db, "A");
  cambiar_dueno(*db, "B");
  ASSERT_EQ(*canal::sellar_epoca(*db, 30, kLuego), 1u);
  cambiar_dueno(*db, "C");
  // An empty batch seals with 0: the earlier bound 30 holds.
  ASSERT_EQ(*canal::sellar_epoca(*db, 0, kLuego), 1u);
  EXPECT_EQ(epocas(*db)[1]["seq_hasta"], 30);
  cambiar_dueno(*db, "A");
  ASSERT_TRUE(canal::subir_marca(*db, 40));
  ASSERT_EQ(*canal::sellar_epoca(*db, 0, kLuego), 1u);
  EXPECT_EQ(epocas(*db)[2]["seq_hasta"], 40);
}

TEST_F(Canal, LaMarcaDeAguaSoloSube) {
  vincular(*db, "A");
  const struct { std::uint64_t seq, queda; } pasos[] = {{0, 0}, {5, 5}, {3, 5}, {5, 5}, {9, 9}, {0, 9}};
  for (const auto& p : pasos) {
    ASSERT_TRUE(canal::subir_marca(*db, p.seq));
    EXPECT_EQ(filas(*db, "SELECT seq_confirmado FROM lunvare_canal")[0]["seq_confirmado"], p.queda) << p.seq;
  }
}

TEST_F(Canal, LasEpocasIncoherentesDetienenLaCarga) {
  vincular(*db, "A");
  EXPECT_EQ(canal::cargar_epocas(*db, "B").error(),
            "el dueño corriente no es el de la época abierta: B vs. A");
  // Two open epochs (the unique index dropped, as in a damaged file).
  ok(*db, "DROP INDEX ux_lunvare_canal_epoca_abierta");
  ok(*db, "INSERT INTO lunvare_canal_epoca (agente_id, estado, abierta_en) VALUES ('B', 'abierta', ?)",
     Json::array({kAhora}));
  EXPECT_EQ(canal::cargar_epocas(*db, "A").error(),
            "el diario del canal tiene más de una época abierta: 2 filas");
}

TEST_F(Canal, UnHuerfanoSeGuardaUnaSolaVez) {
  vincular(*db, "A");
  cambiar_dueno(*db, "B");
  ok(*db, "DELETE FROM lunvare_agentes WHERE id = 'A'");
  auto e = canal::cargar_epocas(*db, "B");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->agentes_ausentes, std::vector<std::string>{"A"});
  EXPECT_TRUE(canal::ausente(*e, "A"));
  EXPECT_FALSE(canal::ausente(*e, "B"));

  const Json record = {{"key", {{"id", "WA1"}, {"remoteJid", "549@s.whatsapp.net"}}},
                       {"message", {{"conversation", "hola"}}}};
  EXPECT_TRUE(*canal::poner_en_cuarentena(*db, "A", 4, "notify", record, kAhora));
  EXPECT_FALSE(*canal::poner_en_cuarentena(*db, "A", 4, "notify", record, kLuego));
  EXPECT_FALSE(*canal::poner_en_cuarentena(*db, "A", 9, "notify", record, kLuego));
  Json h = filas(
      *db, "SELECT agente_id, seq, clave, tipo, payload, motivo, recibido_en FROM lunvare_inbox_huerfano");
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0], (Json{{"agente_id", "A"},
                        {"seq", 4},
                        {"clave", "WA1"},
                        {"tipo", "notify"},
                        {"payload", record.dump()},
                        {"motivo", "el agente de la época ya no existe"},
                        {"recibido_en", kAhora}}));
  // A record without a WhatsApp id is keyed by its digest, the same each time.
  const Json sin_id = {{"message", {{"conversation", "sin id"}}}};
  EXPECT_TRUE(*canal::poner_en_cuarentena(*db, "A", 5, "notify", sin_id, kAhora));
  EXPECT_FALSE(*canal::poner_en_cuarentena(*db, "A", 5, "notify", sin_id, kAhora));
  EXPECT_EQ(filas(*db, "SELECT count(*) AS n FROM lunvare_inbox_huerfano")[0]["n"], 2);
  // A media record without `key.id` is keyed within the epoch's agent too, like any other.
  const Json medio = {{"medio", {{"archivo", "m.bin"}, {"bytes", 3}}}};
  EXPECT_TRUE(*canal::poner_en_cuarentena(*db, "A", 6, "medio", medio, kAhora));
  EXPECT_EQ(filas(*db, "SELECT clave FROM lunvare_inbox_huerfano WHERE seq = 6")[0]["clave"],
            canal::clave_evento(medio, "A"));
}

TEST_F(Canal, ElRelevoCierraLaEpocaYAbreLaDelNuevoAgente) {
  vincular(*db, "A");
  EXPECT_FALSE(*canal::aplicar_relevo(*db, 5, kLuego));  // nothing requested
  ok(*db, "UPDATE lunvare_canal SET agente_pendiente = 'B', relevo_pedido_en = ?", Json::array({kAhora}));
  EXPECT_EQ(**canal::leer_relevo(*db), (canal::Relevo{"A", "B"}));

  // The target is deactivated: nothing happens and the request stays.
  ok(*db, "UPDATE lunvare_agentes SET is_active = 0 WHERE id = 'B'");
  EXPECT_FALSE(*canal::aplicar_relevo(*db, 5, kLuego));
  EXPECT_EQ(**canal::leer_relevo(*db), (canal::Relevo{"A", "B"}));
  EXPECT_EQ(epocas(*db).size(), 1u);

  ok(*db, "UPDATE lunvare_agentes SET is_active = 1 WHERE id = 'B'");
  auto hecho = canal::aplicar_relevo(*db, 5, kLuego);
  ASSERT_TRUE(hecho) << hecho.error();
  EXPECT_EQ(**hecho, (canal::Relevo{"A", "B"}));
  EXPECT_EQ(*canal::resolver_vinculo(*db), "B");
  EXPECT_FALSE(*canal::leer_relevo(*db));
  EXPECT_EQ(epocas(*db), (Json{{{"agente_id", "A"}, {"seq_hasta", 5}, {"estado", "cerrada"}},
                               {{"agente_id", "B"}, {"seq_hasta", nullptr}, {"estado", "abierta"}}}));
  EXPECT_EQ(
      filas(*db, "SELECT abierta_en FROM lunvare_canal_epoca WHERE estado = 'abierta'")[0]["abierta_en"],
      kLuego);
  EXPECT_EQ(filas(*db, "SELECT relevo_pedido_en FROM lunvare_canal")[0]["relevo_pedido_en"], nullptr);
  auto e = canal::cargar_epocas(*db, "B");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(canal::dueno_de(*e, 5, "B"), "A");
  EXPECT_EQ(canal::dueno_de(*e, 6, "B"), "B");
}

// A removal then a new link: the first batch still goes to the previous agent's epoch,
// and its seal fixes that epoch's bound.
TEST_F(Canal, TrasQuitarYVolverAVincularElPrimerLoteEsDelAnterior) {
  vincular(*db, "A");
  ok(*db, "DELETE FROM lunvare_canal");
  vincular(*db, "B");
  auto e = canal::cargar_epocas(*db, "B");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(canal::dueno_de(*e, 8, "B"), "A");
  ASSERT_EQ(*canal::sellar_epoca(*db, 8, kLuego), 1u);
  e = canal::cargar_epocas(*db, "B");
  EXPECT_EQ(canal::dueno_de(*e, 8, "B"), "A");
  EXPECT_EQ(canal::dueno_de(*e, 9, "B"), "B");
}

}  // namespace
