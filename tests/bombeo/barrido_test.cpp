// The inbox sweep: its schedule, rescue, pruning, warning throttle and evidence file.
#include "bombeo/barrido.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "herramientas/base_prueba.h"

namespace {

using tl_db::Json;
namespace fs = std::filesystem;

constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";

struct Banco {
  std::shared_ptr<tl_db::Db> bd = base_prueba::abrir();
  fs::path carpeta = fs::temp_directory_path() / ("tl-barrido-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
  bombeo::EstadoBarrido estado;
  int filas = 0;

  Banco() {
    fs::remove_all(carpeta);
    base_prueba::crear_agente(*bd, "ag");
    base_prueba::crear_agente(*bd, "otro");
  }
  ~Banco() { fs::remove_all(carpeta); }

  std::string fila(const char* estado_fila, int attempts, const std::string& updated, const char* agente = "ag",
                   bool con_medio = false) {
    const std::string id = "in" + std::to_string(++filas);
    const bool hecho = std::string(estado_fila) == "done";
    if (hecho) {
      const std::string cv = "cv" + id, ct = "ct" + id, m = "m" + id;
      EXPECT_TRUE(bd->ejecutar("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES (?,?,?,?)",
                               {ct, ct + "@x", kAhora, kAhora}));
      EXPECT_TRUE(bd->ejecutar("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, "
                               "updated_at) VALUES (?,?,?,?,?)",
                               {cv, ct, agente, kAhora, kAhora}));
      EXPECT_TRUE(bd->ejecutar("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, orden, "
                               "created_at, updated_at) VALUES (?,?,?,'inbound',1,?,?)",
                               {m, cv, agente, kAhora, kAhora}));
    }
    auto r = bd->ejecutar(
        "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, estado, attempts, "
        "last_error, mensaje_id, processed_at, media_path, media_mime, media_size, media_sha256, received_at, "
        "created_at, updated_at) VALUES (?, ?, ?, 'j@x', '{}', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, agente, "ev" + id, estado_fila, attempts, std::string(estado_fila) == "failed" ? Json("x") : Json(),
         hecho ? Json("m" + id) : Json(), hecho || std::string(estado_fila) == "discarded" ? Json(kAhora) : Json(),
         con_medio ? Json("p") : Json(), con_medio ? Json("image/png") : Json(), con_medio ? Json(3) : Json(),
         con_medio ? Json(std::string(64, 'a')) : Json(), kAhora, kAhora, updated});
    EXPECT_TRUE(r) << r.error();
    return id;
  }
  Json leer(const std::string& id) {
    auto r = bd->consultar("SELECT estado, last_error FROM lunvare_inbox WHERE id = ?", {id});
    return r && r->size() == 1 ? (*r)[0] : Json();
  }
  bombeo::Barrido barrer(const char* ahora = kAhora) {
    return bombeo::barrer(estado, *bd, "ag", ahora, {carpeta, "token-de-esta-prueba"});
  }
  std::string archivo() {
    std::ifstream f(carpeta / bombeo::kArchivoBarrido);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST(Barrido, CalendarioDeLasLlamadas) {
  Banco b;
  std::vector<int> corridas, podas;
  for (int llamada = 1; llamada <= 66; ++llamada) {
    const auto antes = b.estado.barridos_sin_poda.load();
    if (b.barrer().corrio) corridas.push_back(llamada);
    if (llamada > 1 && b.estado.barridos_sin_poda.load() < antes) podas.push_back(llamada);
  }
  EXPECT_EQ(corridas, (std::vector<int>{1, 2, 23, 44, 65}));
  EXPECT_EQ(podas, std::vector<int>{2});
}

TEST(Barrido, ElDeArranqueRescataOAbandonaYEscribeElArchivo) {
  Banco b;
  const auto rescatada = b.fila("processing", 2, kAhora);
  const auto agotada = b.fila("processing", 5, kAhora);
  const auto ajena = b.fila("processing", 2, kAhora, "otro");
  const auto pendiente = b.fila("pending", 0, kAhora);
  auto r = b.barrer();
  ASSERT_TRUE(r.corrio);
  EXPECT_EQ(r.informe.rescatados, 1u);
  EXPECT_EQ(r.informe.abandonados, 1u);
  EXPECT_EQ(r.informe.fallidos, 1u);
  EXPECT_EQ(b.leer(rescatada), (Json{{"estado", "pending"}, {"last_error", bombeo::kUltimoErrorRescate}}));
  EXPECT_EQ(b.leer(agotada), (Json{{"estado", "failed"}, {"last_error", bombeo::kUltimoErrorAbandono}}));
  EXPECT_EQ(b.leer(ajena)["estado"], "processing");
  EXPECT_EQ(b.leer(pendiente)["last_error"], nullptr);
  EXPECT_EQ(b.archivo(), R"({"abandonados":1,"fallidos":1,"medios_conservados":0,"pid":)" +
                             std::to_string(::getpid()) + R"(,"podados":0,"rescatados":1})");
}

TEST(Barrido, ElDeArranqueDejaAmbiguosLosEnviosAMedias) {
  Banco b;
  base_prueba::crear_envio(*b.bd, "ag", "VIEJO");  // attempt started at 21:00:00
  base_prueba::crear_envio(*b.bd, "ag", "NUEVO");
  ASSERT_TRUE(b.bd->ejecutar("UPDATE lunvare_outbox SET attempt_started_at = '2026-12-15T21:00:09.000Z' "
                             "WHERE provider_message_id = 'NUEVO'"));
  b.barrer("2026-12-15T21:00:10.000Z");
  auto filas = b.bd->consultar("SELECT provider_message_id AS id, estado FROM lunvare_outbox ORDER BY id");
  ASSERT_TRUE(filas) << filas.error();
  EXPECT_EQ(*filas, Json::parse(R"([{"id":"NUEVO","estado":"sending"},{"id":"VIEJO","estado":"ambiguous"}])"));
}

TEST(Barrido, ElPeriodicoRespetaVeinteSegundosYPoda) {
  Banco b;
  b.barrer();  // start-up sweep on an empty inbox
  const auto reciente = b.fila("processing", 1, "2026-12-15T20:59:50.000Z");
  const auto vieja = b.fila("processing", 1, "2026-12-15T20:59:35.000Z");
  const auto hecha_vieja = b.fila("done", 1, "2026-12-07T21:00:00.000Z");
  const auto con_medio = b.fila("done", 1, "2026-12-07T21:00:00.000Z", "ag", true);
  const auto fallida = b.fila("failed", 5, "2026-11-01T21:00:00.000Z");
  fs::remove(b.carpeta / bombeo::kArchivoBarrido);
  auto r = b.barrer();  // call 2: periodic, with pruning
  ASSERT_TRUE(r.corrio);
  EXPECT_EQ(b.leer(reciente)["estado"], "processing");
  EXPECT_EQ(b.leer(vieja)["estado"], "pending");
  EXPECT_TRUE(b.leer(hecha_vieja).is_null());
  EXPECT_EQ(b.leer(con_medio)["estado"], "done");
  EXPECT_EQ(b.leer(fallida)["estado"], "failed");
  EXPECT_EQ(r.informe.podados, 1u);
  EXPECT_EQ(r.informe.medios_conservados, 1u);
  EXPECT_NE(b.archivo(), "");
  // A periodic sweep that changes nothing leaves the file as it was.
  fs::remove(b.carpeta / bombeo::kArchivoBarrido);
  for (int i = 3; i <= 23; ++i) b.barrer("2026-12-15T20:59:40.000Z");
  EXPECT_FALSE(fs::exists(b.carpeta / bombeo::kArchivoBarrido));
}

TEST(Barrido, ElLimitadorDejaUnaLineaPorVentana) {
  Banco b;
  struct Paso {
    const char* ahora;
    bool permite;
  };
  const Paso pasos[] = {{"2026-12-15T21:00:00.000Z", true},
                        {"2026-12-15T21:04:59.000Z", false},
                        {"2026-12-15T21:05:00.001Z", true},
                        {"2026-12-15T21:06:00.000Z", false}};
  for (const Paso& p : pasos) {
    auto r = bombeo::limitar_aviso(b.estado.ultimos_avisos, *b.bd, "inbox_fallidos", p.ahora, 300);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, p.permite) << p.ahora;
  }
  EXPECT_TRUE(*bombeo::limitar_aviso(b.estado.ultimos_avisos, *b.bd, "otra", "2026-12-15T21:06:00.000Z", 300));
  EXPECT_EQ(bombeo::hora_desplazada(*b.bd, "ayer", -20).error(), "barrido: `ayer` no es una fecha que la base entienda");
  EXPECT_EQ(*bombeo::hora_desplazada(*b.bd, kAhora, -20), "2026-12-15T20:59:40.000Z");
}

TEST(Barrido, SinTablaNoFallaYEscribeCeros) {
  Banco b;
  ASSERT_TRUE(b.bd->ejecutar("DROP TABLE lunvare_inbox_huerfano"));
  ASSERT_TRUE(b.bd->ejecutar("ALTER TABLE lunvare_inbox RENAME TO otra"));
  auto r = b.barrer();
  EXPECT_TRUE(r.corrio);
  EXPECT_EQ(r.informe.rescatados + r.informe.fallidos, 0u);
  EXPECT_NE(b.archivo().find("\"rescatados\":0"), std::string::npos);
}

}  // namespace
