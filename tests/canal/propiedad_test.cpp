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

void ok(tl_db::Db& bd, const std::string& sql, const Json& params = Json::array()) {
  auto r = bd.ejecutar(sql, params);
  ASSERT_TRUE(r) << sql << ": " << r.error();
}

Json filas(tl_db::Db& bd, const std::string& sql, const Json& params = Json::array()) {
  auto r = bd.consultar(sql, params);
  EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error());
  return r ? *r : Json::array();
}

void vincular(tl_db::Db& bd, const std::string& agente) {
  ok(bd, "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)",
     Json::array({agente, kAhora, kAhora}));
}
void cambiar_dueno(tl_db::Db& bd, const std::string& agente) {
  ok(bd, "UPDATE lunvare_canal SET agente_id = ?, updated_at = ?", Json::array({agente, kLuego}));
}

Json epocas(tl_db::Db& bd) {
  return filas(bd, "SELECT agente_id, seq_hasta, estado FROM lunvare_canal_epoca ORDER BY epoca");
}

struct Canal : ::testing::Test {
  std::shared_ptr<tl_db::Db> bd = base_prueba::abrir();
  void SetUp() override {
    for (const char* a : {"A", "B", "C"}) base_prueba::crear_agente(*bd, a);
  }
};

TEST_F(Canal, ElDuenoSeResuelveOFallaConSuTexto) {
  EXPECT_EQ(canal::resolver_vinculo(*bd).error(), "sin canal vinculado");
  vincular(*bd, "A");
  EXPECT_EQ(*canal::resolver_vinculo(*bd), "A");
  ok(*bd, "UPDATE lunvare_agentes SET deleted_at = ? WHERE id = 'A'", Json::array({kAhora}));
  EXPECT_EQ(canal::resolver_vinculo(*bd).error(), "el agente vinculado no está disponible: A");
  ok(*bd, "UPDATE lunvare_agentes SET deleted_at = NULL, is_active = 0 WHERE id = 'A'");
  EXPECT_EQ(canal::resolver_vinculo(*bd).error(), "el agente vinculado no está disponible: A");
  // A requested hand-over does not change the owner until it is applied.
  ok(*bd, "UPDATE lunvare_agentes SET is_active = 1 WHERE id = 'A'");
  ok(*bd, "UPDATE lunvare_canal SET agente_pendiente = 'B'");
  EXPECT_EQ(*canal::resolver_vinculo(*bd), "A");
}

// A damaged file: no schema constraint keeps the link to one row.
TEST(CanalDanado, DosFilasDeVinculoSonAmbiguasYSinTablaNoHayEsquema) {
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &c), SQLITE_OK);
  tl_db::Db bd(":memory:", c);
  EXPECT_EQ(canal::resolver_vinculo(bd).error(), "sin esquema todavía");
  EXPECT_TRUE(canal::cargar_epocas(bd, "A")->cerradas.empty());
  EXPECT_FALSE(*canal::leer_relevo(bd));
  ok(bd, "CREATE TABLE lunvare_canal (agente_id TEXT)");
  ok(bd, "INSERT INTO lunvare_canal VALUES ('A'), ('B'), (NULL)");
  EXPECT_EQ(canal::resolver_vinculo(bd).error(), "vínculo de canal ambiguo: 2 filas");
  EXPECT_TRUE(canal::resolver_vinculo(bd).error().starts_with("vínculo de canal ambiguo"));
}

// Epochs [A closed at 10, B waiting to be sealed, C open], current agent C.
TEST_F(Canal, LosRegistrosSeAcreditanALaEpocaQueLosEscribio) {
  vincular(*bd, "A");
  cambiar_dueno(*bd, "B");
  ASSERT_EQ(*canal::sellar_epoca(*bd, 10, kLuego), 1u);
  cambiar_dueno(*bd, "C");
  auto e = canal::cargar_epocas(*bd, "C");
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
  ok(*bd, "UPDATE lunvare_canal SET seq_confirmado = 12");
  EXPECT_EQ(*canal::sellar_epoca(*bd, 15, kLuego), 1u);
  EXPECT_EQ(epocas(*bd)[1], (Json{{"agente_id", "B"}, {"seq_hasta", 15}, {"estado", "cerrada"}}));
  EXPECT_EQ(*canal::sellar_epoca(*bd, 99, kLuego), 0u);  // a sealed epoch never changes again
  EXPECT_EQ(epocas(*bd)[1]["seq_hasta"], 15);
}

TEST_F(Canal, ElSelloNoBajaDeLaMarcaNiDeLosLimitesPrevios) {
  vincular(*bd, "A");
  cambiar_dueno(*bd, "B");
  ASSERT_EQ(*canal::sellar_epoca(*bd, 30, kLuego), 1u);
  cambiar_dueno(*bd, "C");
  // An empty batch seals with 0: the earlier bound 30 holds.
  ASSERT_EQ(*canal::sellar_epoca(*bd, 0, kLuego), 1u);
  EXPECT_EQ(epocas(*bd)[1]["seq_hasta"], 30);
  cambiar_dueno(*bd, "A");
  ASSERT_TRUE(canal::subir_marca(*bd, 40));
  ASSERT_EQ(*canal::sellar_epoca(*bd, 0, kLuego), 1u);
  EXPECT_EQ(epocas(*bd)[2]["seq_hasta"], 40);
}

TEST_F(Canal, LaMarcaDeAguaSoloSube) {
  vincular(*bd, "A");
  const struct { std::uint64_t seq, queda; } pasos[] = {{0, 0}, {5, 5}, {3, 5}, {5, 5}, {9, 9}, {0, 9}};
  for (const auto& p : pasos) {
    ASSERT_TRUE(canal::subir_marca(*bd, p.seq));
    EXPECT_EQ(filas(*bd, "SELECT seq_confirmado FROM lunvare_canal")[0]["seq_confirmado"], p.queda) << p.seq;
  }
}

TEST_F(Canal, LasEpocasIncoherentesDetienenLaCarga) {
  vincular(*bd, "A");
  EXPECT_EQ(canal::cargar_epocas(*bd, "B").error(),
            "el dueño corriente no es el de la época abierta: B vs. A");
  // Two open epochs (the unique index dropped, as in a damaged file).
  ok(*bd, "DROP INDEX ux_lunvare_canal_epoca_abierta");
  ok(*bd, "INSERT INTO lunvare_canal_epoca (agente_id, estado, abierta_en) VALUES ('B', 'abierta', ?)",
     Json::array({kAhora}));
  EXPECT_EQ(canal::cargar_epocas(*bd, "A").error(),
            "el diario del canal tiene más de una época abierta: 2 filas");
}

TEST_F(Canal, UnHuerfanoSeGuardaUnaSolaVez) {
  vincular(*bd, "A");
  cambiar_dueno(*bd, "B");
  ok(*bd, "DELETE FROM lunvare_agentes WHERE id = 'A'");
  auto e = canal::cargar_epocas(*bd, "B");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->agentes_ausentes, std::vector<std::string>{"A"});
  EXPECT_TRUE(canal::ausente(*e, "A"));
  EXPECT_FALSE(canal::ausente(*e, "B"));

  const Json record = {{"key", {{"id", "WA1"}, {"remoteJid", "549@s.whatsapp.net"}}},
                       {"message", {{"conversation", "hola"}}}};
  EXPECT_TRUE(*canal::poner_en_cuarentena(*bd, "A", 4, "notify", record, kAhora));
  EXPECT_FALSE(*canal::poner_en_cuarentena(*bd, "A", 4, "notify", record, kLuego));
  EXPECT_FALSE(*canal::poner_en_cuarentena(*bd, "A", 9, "notify", record, kLuego));
  Json h = filas(
      *bd, "SELECT agente_id, seq, clave, tipo, payload, motivo, recibido_en FROM lunvare_inbox_huerfano");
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
  EXPECT_TRUE(*canal::poner_en_cuarentena(*bd, "A", 5, "notify", sin_id, kAhora));
  EXPECT_FALSE(*canal::poner_en_cuarentena(*bd, "A", 5, "notify", sin_id, kAhora));
  EXPECT_EQ(filas(*bd, "SELECT count(*) AS n FROM lunvare_inbox_huerfano")[0]["n"], 2);
  // A media record without `key.id` is keyed within the epoch's agent too, like any other.
  const Json medio = {{"medio", {{"archivo", "m.bin"}, {"bytes", 3}}}};
  EXPECT_TRUE(*canal::poner_en_cuarentena(*bd, "A", 6, "medio", medio, kAhora));
  EXPECT_EQ(filas(*bd, "SELECT clave FROM lunvare_inbox_huerfano WHERE seq = 6")[0]["clave"],
            canal::clave_evento(medio, "A"));
  // A kind the daemon gave as the empty text is a message event, and kept as one.
  const Json sin_tipo = {{"key", {{"id", "WA7"}}}, {"message", {{"conversation", "sin tipo"}}}};
  EXPECT_TRUE(*canal::poner_en_cuarentena(*bd, "A", 7, "", sin_tipo, kAhora));
  EXPECT_EQ(filas(*bd, "SELECT tipo FROM lunvare_inbox_huerfano WHERE seq = 7")[0]["tipo"], "notify");
}

TEST_F(Canal, UnRegistroApartadoGuardaSuMotivoYNoChocaConOtroDelMismoMensaje) {
  vincular(*bd, "A");
  const Json evento = {{"key", {{"id", "3EB0C767D26A1D2B5F8A"}}}, {"message", {{"conversation", "hola"}}}};
  const Json medio = {{"key", {{"id", "3EB0C767D26A1D2B5F8A"}}}};
  EXPECT_TRUE(*canal::apartar_registro(*bd, "A", 11, "notify", evento, "evento 11: uno", kAhora));
  EXPECT_TRUE(*canal::apartar_registro(*bd, "A", 12, "medio", medio, "medio 12: otro", kAhora));
  // Read again: nothing more.
  EXPECT_FALSE(*canal::apartar_registro(*bd, "A", 12, "medio", medio, "medio 12: otro", kLuego));
  EXPECT_EQ(filas(*bd, "SELECT seq, clave, tipo, payload, motivo FROM lunvare_inbox_huerfano ORDER BY seq"),
            (Json{{{"seq", 11}, {"clave", "11:3EB0C767D26A1D2B5F8A"}, {"tipo", "notify"}, {"payload", evento.dump()},
                   {"motivo", "evento 11: uno"}},
                  {{"seq", 12}, {"clave", "12:3EB0C767D26A1D2B5F8A"}, {"tipo", "medio"}, {"payload", medio.dump()},
                   {"motivo", "medio 12: otro"}}}));
  ok(*bd, "CREATE TRIGGER lleno BEFORE INSERT ON lunvare_inbox_huerfano BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
  auto r = canal::apartar_registro(*bd, "A", 13, "notify", evento, "evento 13: uno", kAhora);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("apartar 13 de A: ")) << r.error();
  EXPECT_FALSE(r.error().definitivo());
}

TEST_F(Canal, ElRelevoCierraLaEpocaYAbreLaDelNuevoAgente) {
  vincular(*bd, "A");
  EXPECT_FALSE(*canal::aplicar_relevo(*bd, 5, kLuego));  // nothing requested
  ok(*bd, "UPDATE lunvare_canal SET agente_pendiente = 'B', relevo_pedido_en = ?", Json::array({kAhora}));
  EXPECT_EQ(**canal::leer_relevo(*bd), (canal::Relevo{"A", "B"}));

  // The target is deactivated: nothing happens and the request stays.
  ok(*bd, "UPDATE lunvare_agentes SET is_active = 0 WHERE id = 'B'");
  EXPECT_FALSE(*canal::aplicar_relevo(*bd, 5, kLuego));
  EXPECT_EQ(**canal::leer_relevo(*bd), (canal::Relevo{"A", "B"}));
  EXPECT_EQ(epocas(*bd).size(), 1u);

  ok(*bd, "UPDATE lunvare_agentes SET is_active = 1 WHERE id = 'B'");
  auto hecho = canal::aplicar_relevo(*bd, 5, kLuego);
  ASSERT_TRUE(hecho) << hecho.error();
  EXPECT_EQ(**hecho, (canal::Relevo{"A", "B"}));
  EXPECT_EQ(*canal::resolver_vinculo(*bd), "B");
  EXPECT_FALSE(*canal::leer_relevo(*bd));
  EXPECT_EQ(epocas(*bd), (Json{{{"agente_id", "A"}, {"seq_hasta", 5}, {"estado", "cerrada"}},
                               {{"agente_id", "B"}, {"seq_hasta", nullptr}, {"estado", "abierta"}}}));
  EXPECT_EQ(
      filas(*bd, "SELECT abierta_en FROM lunvare_canal_epoca WHERE estado = 'abierta'")[0]["abierta_en"],
      kLuego);
  EXPECT_EQ(filas(*bd, "SELECT relevo_pedido_en FROM lunvare_canal")[0]["relevo_pedido_en"], nullptr);
  auto e = canal::cargar_epocas(*bd, "B");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(canal::dueno_de(*e, 5, "B"), "A");
  EXPECT_EQ(canal::dueno_de(*e, 6, "B"), "B");
}

// A removal then a new link: the first batch still goes to the previous agent's epoch,
// and its seal fixes that epoch's bound.
TEST_F(Canal, TrasQuitarYVolverAVincularElPrimerLoteEsDelAnterior) {
  vincular(*bd, "A");
  ok(*bd, "DELETE FROM lunvare_canal");
  vincular(*bd, "B");
  auto e = canal::cargar_epocas(*bd, "B");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(canal::dueno_de(*e, 8, "B"), "A");
  ASSERT_EQ(*canal::sellar_epoca(*bd, 8, kLuego), 1u);
  e = canal::cargar_epocas(*bd, "B");
  EXPECT_EQ(canal::dueno_de(*e, 8, "B"), "A");
  EXPECT_EQ(canal::dueno_de(*e, 9, "B"), "B");
}

}  // namespace
