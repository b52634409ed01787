// The shared handle's rules, which hold for every owner (the page's schema runs inside
// the back end's statements too), and the watch over the page's statements: its time
// and memory limits, and what the engine undoes when it interrupts one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "cifrado_comun.h"
#include "tl_db/abrir.h"

namespace {

using namespace prueba_cifrado;
using namespace std::chrono_literals;
using tl_db::Json;

const std::string kClave = "clave de la base compartida";

// A runaway: counts for ever.
const char* const kSinFin = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

struct Base {
  Carpeta t;
  std::shared_ptr<tl_db::Db> bd;
  Base() {
    auto r = tl_db::abrir(t / "base.db", kClave);
    EXPECT_TRUE(r) << r.error();
    bd = *r;
    EXPECT_TRUE(bd->ejecutar("CREATE TABLE t(v TEXT)"));
  }
  std::int64_t filas() {
    auto r = bd->consultar("SELECT count(*) AS n FROM t");
    return r ? (*r)[0]["n"].get<std::int64_t>() : -1;
  }
};

TEST(Reglas, ValenParaLaPaginaYParaElBackEnd) {
  Base b;
  // A view the page writes runs inside whoever reads it.
  ASSERT_TRUE(b.bd->ejecutar_como(tl_db::kDuenoPagina,
                                  "CREATE VIEW direcciones AS SELECT fts3_tokenizer('simple') AS p"));
  struct Caso {
    std::string sql, error;
  };
  const std::string fuera = b.t / "fuera.db";
  const Caso casos[] = {
      {"ATTACH '" + fuera + "' AS fuera", "ATTACH o VACUUM INTO '" + fuera + "': la base no se adjunta"},
      {"PRAGMA journal_mode = OFF", "PRAGMA journal_mode = OFF: no se cambia"},
      {"SELECT fts3_tokenizer('simple') AS p", "fts3_tokenizer(): no se admite"},
      // The engine itself already keeps the function out of views and triggers.
      {"SELECT p FROM direcciones", "unsafe use of fts3_tokenizer()"},
      {"SELECT load_extension('/usr/lib/x86_64-linux-gnu/libsqlite3.so.0') AS x", "load_extension(): no se admite"},
  };
  for (tl_db::Dueno dueno : {tl_db::kDuenoPagina, tl_db::dueno_del_hilo()}) {
    for (const Caso& c : casos) {
      auto r = b.bd->consultar_como(dueno, c.sql);
      ASSERT_FALSE(r) << dueno << " " << c.sql;
      EXPECT_NE(r.error().find(c.error), std::string::npos) << dueno << " " << r.error();
    }
    // Defensive mode: the schema is never edited by hand.
    auto a_mano = b.bd->ejecutar_como(dueno, "UPDATE sqlite_schema SET sql = 'x' WHERE name = 't'");
    ASSERT_FALSE(a_mano);
    EXPECT_NE(a_mano.error().find("may not be modified"), std::string::npos) << a_mano.error();
  }
  EXPECT_FALSE(fs::exists(fuera));
  auto modo = b.bd->consultar("PRAGMA journal_mode");
  ASSERT_TRUE(modo);
  EXPECT_EQ((*modo)[0]["journal_mode"], "wal");
}

// A pragma holds for the whole handle: the page sets only the few it needs, refused
// before anything runs, while the back end's own stay its business.
TEST(Reglas, LaPaginaSoloFijaLosPragmasQueNecesita) {
  Base b;
  const tl_db::Dueno pagina = tl_db::kDuenoPagina, propio = tl_db::dueno_del_hilo();
  auto valor = [&](const std::string& pragma) {
    auto r = b.bd->consultar("PRAGMA " + pragma);
    return r && !r->empty() ? (*r)[0].begin().value() : Json();
  };
  struct Caso {
    std::string sql;
    bool pasa;
    std::string pragma;  // read back afterwards
    Json antes;
  };
  const Caso casos[] = {
      {"PRAGMA count_changes = 1", false, "count_changes", 0},
      {"PRAGMA Query_Only = on", false, "query_only", 0},
      {"PRAGMA main.cache_size = 7", false, "cache_size", -tl_db::kCacheKiB},
      {"PRAGMA foreign_keys = OFF", false, "foreign_keys", 1},
      {"PRAGMA foreign_keys = 2", false, "foreign_keys", 1},
      {"PRAGMA user_version = 12", true, "user_version", 0},
      {"PRAGMA foreign_keys = yes", true, "foreign_keys", 1},
  };
  for (const Caso& c : casos) {
    for (bool consulta : {false, true}) {
      std::string error;
      if (consulta) {
        auto r = b.bd->consultar_texto_como(pagina, c.sql);
        if (!r) error = r.error();
      } else {
        auto r = b.bd->ejecutar_como(pagina, c.sql);
        if (!r) error = r.error();
      }
      if (c.pasa) {
        EXPECT_EQ(error, "") << c.sql;
        continue;
      }
      EXPECT_NE(error.find(": la página no lo cambia; rige para toda la conexión compartida"), std::string::npos)
          << c.sql << ": " << error;
      EXPECT_EQ(valor(c.pragma), c.antes) << c.sql;
    }
  }
  EXPECT_EQ(valor("user_version"), 12);
  // Reading any of them, and naming what a pragma reads or checks, is open to the page.
  for (const char* sql : {"PRAGMA count_changes", "PRAGMA table_info(t)", "SELECT * FROM pragma_index_list('t')",
                          "PRAGMA integrity_check(3)", "PRAGMA wal_checkpoint(PASSIVE)"}) {
    auto r = b.bd->consultar_texto_como(pagina, sql);
    EXPECT_TRUE(r) << sql << ": " << r.error();
  }
  // The back end sets them, also just after a statement of the page on the same thread;
  // the handle's safety ones stay fixed for it too.
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "SELECT 1 AS x WHERE 0"));
  for (const char* sql : {"PRAGMA cache_size = 7", "PRAGMA count_changes = 1", "PRAGMA count_changes = 0"})
    EXPECT_TRUE(b.bd->ejecutar_como(propio, sql)) << sql;
  EXPECT_EQ(valor("cache_size"), 7);
  auto fijo = b.bd->ejecutar_como(propio, "PRAGMA synchronous = OFF");
  ASSERT_FALSE(fijo);
  EXPECT_NE(fijo.error().find("PRAGMA synchronous = OFF: no se cambia"), std::string::npos) << fijo.error();
}

TEST(Vigilancia, SoloLaPaginaTieneLimiteDeTiempo) {
  Base b;
  b.bd->fijar_limites_pagina({.tiempo = 100ms});
  // About half a second of counting: the back end's statements run to the end.
  const char* largo =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) SELECT count(*) AS n FROM c";
  auto propio = b.bd->consultar(largo);
  ASSERT_TRUE(propio) << propio.error();
  EXPECT_EQ((*propio)[0]["n"], 3000000);

  const auto antes = std::chrono::steady_clock::now();
  auto pagina = b.bd->consultar_como(tl_db::kDuenoPagina, kSinFin);
  const auto tardo = std::chrono::steady_clock::now() - antes;
  ASSERT_FALSE(pagina);
  EXPECT_EQ(pagina.error(), "next: la sentencia de la página pasó de 100 ms y se interrumpió; no cambió nada");
  EXPECT_EQ(pagina.error().codigo(), SQLITE_INTERRUPT);
  EXPECT_LT(tardo, 1s);
  // The next statement of the page has its whole limit again.
  EXPECT_TRUE(b.bd->consultar_como(tl_db::kDuenoPagina, "SELECT 1"));
}

TEST(Vigilancia, LoQueSeDeshaceAlInterrumpir) {
  const std::string escribe_sin_fin =
      "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT 'y' FROM c";
  struct Caso {
    bool en_transaccion;
    std::string sql;
    std::string suerte;
    bool sigue_abierta;
  };
  const Caso casos[] = {
      {false, escribe_sin_fin, "; no cambió nada", false},
      {true, escribe_sin_fin, "; la transacción de la página se deshizo entera", false},
      {true, kSinFin, "; la transacción de la página sigue abierta", true},
  };
  for (const Caso& c : casos) {
    Base b;
    b.bd->fijar_limites_pagina({.tiempo = 100ms});
    const tl_db::Dueno pagina = tl_db::kDuenoPagina;
    if (c.en_transaccion) {
      ASSERT_TRUE(b.bd->ejecutar_como(pagina, "BEGIN IMMEDIATE"));
      ASSERT_TRUE(b.bd->ejecutar_como(pagina, "INSERT INTO t VALUES ('antes')"));
    }
    std::string error;
    if (c.sql.starts_with("INSERT")) {
      auto r = b.bd->ejecutar_como(pagina, c.sql);
      ASSERT_FALSE(r) << c.sql;
      error = r.error();
    } else {
      auto r = b.bd->consultar_como(pagina, c.sql);
      ASSERT_FALSE(r) << c.sql;
      error = r.error();
    }
    EXPECT_TRUE(error.ends_with("pasó de 100 ms y se interrumpió" + c.suerte)) << error;
    if (c.sigue_abierta) {
      // The gate is still the page's: the back end waits until it commits.
      auto otro = std::async(std::launch::async, [&] { return b.filas(); });
      EXPECT_EQ(otro.wait_for(200ms), std::future_status::timeout);
      ASSERT_TRUE(b.bd->ejecutar_como(pagina, "COMMIT"));
      EXPECT_EQ(otro.get(), 1);
    } else {
      // Nothing of it is left, and the gate is free at once.
      auto otro = std::async(std::launch::async, [&] { return b.filas(); });
      ASSERT_EQ(otro.wait_for(2s), std::future_status::ready);
      EXPECT_EQ(otro.get(), 0);
    }
  }
}

TEST(Vigilancia, UnaSentenciaQueLlenaLaMemoriaDelMotorSeCorta) {
  Base b;
  b.bd->fijar_limites_pagina({.memoria = 16 << 20});
  const auto base = sqlite3_memory_used();
  // About 100 MB of temporary table, which lives in memory.
  auto r = b.bd->ejecutar_como(tl_db::kDuenoPagina,
                               "CREATE TEMP TABLE g AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                               "WHERE x < 100000) SELECT randomblob(1000) AS b FROM c");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "execute: la sentencia de la página pasó de 16 MiB de memoria del motor y se interrumpió; no cambió nada");
  EXPECT_FALSE(b.bd->consultar_como(tl_db::kDuenoPagina, "SELECT count(*) FROM temp.g"));
  EXPECT_LT(sqlite3_memory_used() - base, 24 << 20);
  // The same from the back end is not watched.
  EXPECT_TRUE(b.bd->ejecutar("CREATE TEMP TABLE h AS SELECT randomblob(1000) AS b FROM (SELECT 1 UNION ALL SELECT 2)"));
}

// One step of the engine can allocate a whole value: a row of many large values is cut
// at the limit too, not only once the next look at the heap comes round.
TEST(Vigilancia, UnaFilaDeValoresGrandesNoPasaDelLimite) {
  Base b;
  b.bd->fijar_limites_pagina({.memoria = 32 << 20});
  const sqlite3_int64 duro = sqlite3_hard_heap_limit64(-1), blando = sqlite3_soft_heap_limit64(-1);
  const auto base = sqlite3_memory_used();
  sqlite3_memory_highwater(1);
  std::string sql = "SELECT 1 AS n";
  for (int i = 0; i < 8; ++i) sql += ", randomblob(24000000) AS b" + std::to_string(i);
  const std::string inserta =
      "INSERT INTO t SELECT randomblob(24000000) || randomblob(24000000) || randomblob(24000000) || "
      "randomblob(24000000)";
  for (bool consulta : {true, false}) {
    plataforma::Fallo error;
    if (consulta) {
      auto r = b.bd->consultar_texto_como(tl_db::kDuenoPagina, sql);
      ASSERT_FALSE(r);
      error = r.error();
    } else {
      auto r = b.bd->ejecutar_como(tl_db::kDuenoPagina, inserta);
      ASSERT_FALSE(r);
      error = r.error();
    }
    EXPECT_NE(error.find("la sentencia de la página pasó de 32 MiB de memoria del motor y se interrumpió; no "
                             "cambió nada"),
              std::string::npos)
        << error;
    EXPECT_LT(sqlite3_memory_highwater(1) - base, 40 << 20) << consulta;
  }
  EXPECT_EQ(b.filas(), 0);
  // The engine's own heap limits are as they were, and the back end is not watched.
  EXPECT_EQ(sqlite3_hard_heap_limit64(-1), duro);
  EXPECT_EQ(sqlite3_soft_heap_limit64(-1), blando);
  EXPECT_TRUE(b.bd->consultar_texto_como(tl_db::dueno_del_hilo(), "SELECT randomblob(24000000) AS a, randomblob(24000000) AS b"));
}

}  // namespace
