/*
 * Checks who may use one shared in-memory SQLite handle while some owner has a transaction open on
 * it. Owners are plain ids passed with each call, so the tests play the holder from the main
 * thread and put the rival on a std::async thread, whose future shows whether it is blocked. The
 * holder opens a transaction, the rival is seen waiting, then the holder closes it and the rival's
 * result is read. Later tests run bodies through transaccion, both nested in the holder's
 * transaction and on their own, and end with a body that throws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "comun.h"
#include "plataforma/hilo.h"
#include "tl_db/tl_db.h"

namespace {

using namespace std::chrono_literals;
using tl_db::Json;

constexpr tl_db::Dueno kA = 10, kB = 20, kC = 30;

std::shared_ptr<tl_db::Db> nueva_db() {
  auto bd = std::make_shared<tl_db::Db>(":memory:", abrir_en_memoria().release());
  EXPECT_TRUE(bd->ejecutar_como(kA, "PRAGMA foreign_keys = ON"));
  EXPECT_TRUE(bd->ejecutar_como(kA, "CREATE TABLE p(id INTEGER PRIMARY KEY)"));
  EXPECT_TRUE(bd->ejecutar_como(
      kA, "CREATE TABLE h(p INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)"));
  return bd;
}

// Starts B's query and reports whether it is still waiting after a moment.
struct Espera {
  // A future from std::async waits for its thread when destroyed, so the gate has to be released
  // before this goes out of scope.
  std::future<plataforma::Resultado<Json>> resultado;
  // Only looks, without taking the result, so it can be asked again before get(). A query that
  // gets in ends the wait early with false.
  bool sigue_esperando() { return resultado.wait_for(150ms) == std::future_status::timeout; }
};
// The explicit async policy matters: a deferred task would not start until get(), and wait_for
// would never report a timeout. The handle is captured by reference and must outlive the query.
Espera consulta_de_b(tl_db::Db& bd) {
  return {std::async(std::launch::async,
                     [&bd] { return bd.consultar_como(kB, "SELECT count(*) AS n FROM h"); })};
}

TEST(Puerta, OtroDuenoEsperaHastaQueElTitularCierra) {
  for (const char* cierre : {"COMMIT", "ROLLBACK", "END"}) {
    auto bd = nueva_db();
    ASSERT_TRUE(bd->ejecutar_como(kA, "BEGIN IMMEDIATE"));
    auto b = consulta_de_b(*bd);
    EXPECT_TRUE(b.sigue_esperando()) << cierre;
    // The holder itself is never kept out.
    EXPECT_TRUE(bd->ejecutar_como(kA, "INSERT INTO p VALUES (1)"));
    ASSERT_TRUE(bd->ejecutar_como(kA, cierre)) << cierre;
    auto r = b.resultado.get();
    ASSERT_TRUE(r) << cierre;
  }
}

// SQLite keeps the transaction open when a deferred constraint makes COMMIT fail. The rival
// therefore waits through the failed COMMIT and gets in only after ROLLBACK, which removes row 99,
// hence its count of 0.
TEST(Puerta, UnCommitFallidoQueDejaLaTransaccionAbiertaLaSigueTeniendo) {
  auto bd = nueva_db();
  ASSERT_TRUE(bd->ejecutar_como(kA, "BEGIN"));
  ASSERT_TRUE(bd->ejecutar_como(kA, "INSERT INTO h VALUES (99)"));  // no parent: deferred
  auto b = consulta_de_b(*bd);
  EXPECT_TRUE(b.sigue_esperando());
  auto commit = bd->ejecutar_como(kA, "COMMIT");
  ASSERT_FALSE(commit);
  EXPECT_EQ(commit.error(), "execute: FOREIGN KEY constraint failed");
  // The engine's transaction is still open: B would run inside it, so it waits on.
  EXPECT_TRUE(b.sigue_esperando());
  EXPECT_TRUE(bd->ejecutar_como(kA, "ROLLBACK"));
  auto r = b.resultado.get();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json::parse(R"([{"n":0}])"));
}

// A page's savepoints hold the gate as long as the handle has a transaction open, so
// a back-end write waits for them and is committed, whatever the page then discards.
TEST(Puerta, LosSavepointsDeOtroDuenoNoSeTraganLaEscrituraDelRunner) {
  // In SQLite an outermost SAVEPOINT opens a transaction by itself, and ROLLBACK TO undoes work
  // but leaves the savepoint standing, so RELEASE is still needed to close it. In the nested case,
  // RELEASE t folds t into s and the transaction stays open.
  struct Caso {
    const char* nombre;
    std::vector<const char*> apertura;
    std::vector<const char*> cierre;  // discards the page's own work
  } casos[] = {
      {"savepoint suelto", {"SAVEPOINT s"}, {"ROLLBACK TO s", "RELEASE s"}},
      {"savepoint anidado", {"SAVEPOINT s", "SAVEPOINT t", "RELEASE t"}, {"ROLLBACK TO s", "RELEASE s"}},
      {"rollback to dentro de un begin", {"BEGIN", "SAVEPOINT s", "ROLLBACK TO s"}, {"ROLLBACK"}},
  };
  for (const auto& c : casos) {
    auto bd = nueva_db();
    ASSERT_TRUE(bd->ejecutar_como(kA, "INSERT INTO p VALUES (1)"));
    for (const char* sql : c.apertura) ASSERT_TRUE(bd->ejecutar_como(kA, sql)) << c.nombre << ": " << sql;
    ASSERT_TRUE(bd->ejecutar_como(kA, "DELETE FROM p")) << c.nombre;
    // Fulfilled from inside the body, so a timeout means the body has not started, not merely that
    // it has not finished.
    std::promise<void> corrio;
    auto runner = std::async(std::launch::async, [&] {
      return bd->transaccion(kB, [&](sqlite3* h) -> plataforma::Resultado<int> {
        corrio.set_value();
        auto e = tl_db::ejecutar(h, "INSERT INTO p VALUES (2)");
        if (!e) return plataforma::fallo(e.error());
        return 2;
      });
    });
    EXPECT_EQ(corrio.get_future().wait_for(150ms), std::future_status::timeout)
        << c.nombre << ": the runner ran inside the other owner's transaction";
    for (const char* sql : c.cierre) ASSERT_TRUE(bd->ejecutar_como(kA, sql)) << c.nombre << ": " << sql;
    auto r = runner.get();
    ASSERT_TRUE(r) << c.nombre << ": " << r.error();
    // Row 1 is back because its DELETE was discarded, and row 2 was committed afterwards. Had the
    // runner written inside the other owner's transaction, the discard would have taken row 2 too.
    EXPECT_EQ(*bd->consultar_como(kC, "SELECT id FROM p ORDER BY id"), Json::parse(R"([{"id":1},{"id":2}])"))
        << c.nombre;
  }
}

TEST(Puerta, UnBeginFallidoDelTitularNoSueltaLaPuerta) {
  auto bd = nueva_db();
  ASSERT_TRUE(bd->ejecutar_como(kA, "BEGIN"));
  auto begin = bd->ejecutar_como(kA, "BEGIN");
  ASSERT_FALSE(begin);
  EXPECT_NE(begin.error().find("cannot start a transaction within a transaction"), std::string::npos);
  auto b = consulta_de_b(*bd);
  EXPECT_TRUE(b.sigue_esperando());
  EXPECT_TRUE(bd->ejecutar_como(kA, "COMMIT"));
  EXPECT_TRUE(b.resultado.get());
}

// The statement fails to compile, so no transaction starts and the rival gets through at once.
TEST(Puerta, UnBeginQueNoCompilaNoTomaLaPuerta) {
  auto bd = nueva_db();
  ASSERT_FALSE(bd->ejecutar_como(kA, "BEGIN NADA"));
  auto b = consulta_de_b(*bd);
  EXPECT_FALSE(b.sigue_esperando());
  EXPECT_TRUE(b.resultado.get());
}

TEST(Transaccion, DentroDeLaTransaccionDelTitularNiConfirmaNiDeshace) {
  auto bd = nueva_db();
  ASSERT_TRUE(bd->ejecutar_como(kA, "BEGIN"));
  auto r = bd->transaccion(kA, [](sqlite3* c) -> plataforma::Resultado<int> {
    auto e = tl_db::ejecutar(c, "INSERT INTO p VALUES (7)");
    if (!e) return plataforma::fallo(e.error());
    return 7;
  });
  ASSERT_TRUE(r);
  // A failing body must not roll back the holder's transaction: the count below is still 1, from
  // the earlier body.
  auto error = bd->transaccion(kA, [](sqlite3*) -> plataforma::Resultado<int> {
    return plataforma::fallo("cuerpo: no");
  });
  ASSERT_FALSE(error);
  // Still inside A's transaction, row present; A's ROLLBACK takes it away.
  EXPECT_EQ((*bd->consultar_como(kA, "SELECT count(*) AS n FROM p"))[0]["n"], 1);
  ASSERT_TRUE(bd->ejecutar_como(kA, "ROLLBACK"));
  EXPECT_EQ((*bd->consultar_como(kA, "SELECT count(*) AS n FROM p"))[0]["n"], 0);
}

TEST(Transaccion, ErrorDelCuerpoYErrorDeCommitNoDejanRastro) {
  auto bd = nueva_db();
  auto r = bd->transaccion(kB, [](sqlite3* c) -> plataforma::Resultado<int> {
    if (!tl_db::ejecutar(c, "INSERT INTO p VALUES (1)")) return plataforma::fallo("x");
    return plataforma::fallo("aterrizar fila 42: motivo exacto");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "aterrizar fila 42: motivo exacto");

  // Here the body succeeds and the COMMIT fails, as row 5 has no parent. The error carries a
  // COMMIT prefix, while a body's own error comes back word for word.
  auto c = bd->transaccion(kB, [](sqlite3* h) -> plataforma::Resultado<int> {
    if (!tl_db::ejecutar(h, "INSERT INTO h VALUES (5)")) return plataforma::fallo("x");
    return 1;
  });
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "COMMIT: FOREIGN KEY constraint failed");

  auto filas = bd->consultar_como(kB, "SELECT (SELECT count(*) FROM p) AS p, "
                                      "(SELECT count(*) FROM h) AS h");
  ASSERT_TRUE(filas);
  EXPECT_EQ(*filas, Json::parse(R"([{"h":0,"p":0}])"));
  // Autocommit again: a plain BEGIN works.
  EXPECT_TRUE(bd->ejecutar_como(kB, "BEGIN"));
  EXPECT_TRUE(bd->ejecutar_como(kB, "COMMIT"));
}

TEST(Transaccion, UnFalloDentroEnvenenaLaPuerta) {
  auto bd = nueva_db();
  ASSERT_TRUE(bd->ejecutar_como(kA, "BEGIN"));
  auto b = consulta_de_b(*bd);
  EXPECT_TRUE(b.sigue_esperando());

  std::atomic<bool> informado{false};
  // The hook captures a local by reference, so it is removed once the thread has been joined and
  // before the test returns.
  plataforma::instalar_gancho_fallo([&](std::string_view, std::string_view detalle) {
    if (detalle == "se rompió") informado = true;
  });
  plataforma::lanzar_hilo("prueba-veneno", [&] {
    bd->transaccion(kA, [](sqlite3*) -> plataforma::Resultado<int> {
      throw std::runtime_error("se rompió");
    });
  }).join();
  plataforma::instalar_gancho_fallo(nullptr);
  EXPECT_TRUE(informado);

  // The query already waiting and those that arrive later fail with different errors. The later
  // ones are refused whoever asks, even kA, whose BEGIN was still open.
  auto esperando = b.resultado.get();
  ASSERT_FALSE(esperando);
  EXPECT_EQ(esperando.error(), tl_db::kCondvarEnvenenada);
  for (tl_db::Dueno d : {kA, kB, tl_db::Dueno{0}}) {
    auto r = bd->consultar_como(d, "SELECT 1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), tl_db::kMutexEnvenenado);
  }
}

}  // namespace
