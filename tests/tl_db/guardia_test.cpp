// The shared handle's rules, which hold for every owner (the page's schema runs inside
// the back end's statements too), and the watch over the page's statements: its time
// and memory limits, and what the engine undoes when it interrupts one.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
  // About 100 MB of distinct values, kept in a table of the engine's own in memory.
  const std::string distintos =
      "SELECT count(*) AS n FROM (SELECT DISTINCT randomblob(1000) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
      "SELECT x + 1 FROM c WHERE x < 100000) SELECT x FROM c))";
  auto r = b.bd->consultar_como(tl_db::kDuenoPagina, distintos);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "next: la sentencia de la página pasó de 16 MiB de memoria del motor y se interrumpió; no cambió nada");
  EXPECT_LT(sqlite3_memory_used() - base, 24 << 20);
  // The same from the back end is not watched.
  auto propio = b.bd->consultar(distintos);
  ASSERT_TRUE(propio) << propio.error();
  EXPECT_EQ((*propio)[0]["n"], 100000);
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

// What the page keeps in the schema runs inside the back end's statements: the page
// creates no temporary object, and once the database reaches the program's version it
// creates and alters nothing more, whatever it writes into user_version afterwards.
// The back end's own statements, and the page's drops, are not limited.
TEST(EsquemaDeLaPagina, SeCierraCuandoLaBaseLlegaALaVersionDelPrograma) {
  Base b;
  b.bd->fijar_version_esquema(2);
  const tl_db::Dueno pagina = tl_db::kDuenoPagina;
  const std::string kCerrado =
      ": la página ya migró el esquema y no lo cambia fuera de sus migraciones; lo que creara o cambiara correría "
      "dentro de las sentencias del resto del programa";
  const std::string kTemporal =
      ": la página no crea objetos temporales; taparían las tablas del programa o correrían dentro de sus sentencias";
  auto falla = [&](const std::string& sql, const std::string& esperado) {
    auto r = b.bd->ejecutar_como(pagina, sql);
    ASSERT_FALSE(r) << sql;
    EXPECT_EQ(r.error(), "prepare: " + esperado) << sql;
  };
  // Temporary objects, whatever the version, however they are spelt.
  for (const auto& [sql, objeto] : std::vector<std::pair<std::string, std::string>>{
           {"CREATE TEMP TABLE t AS SELECT * FROM main.t WHERE 0", "CREATE TEMP TABLE t"},
           {"CREATE TEMPORARY TABLE x(v)", "CREATE TEMP TABLE x"},
           {"create table TEMP.\"t\" (v)", "CREATE TEMP TABLE t"},
           {"CREATE TEMP VIEW t AS SELECT 1 AS v", "CREATE TEMP VIEW t"},
           {"CREATE TEMP TRIGGER d AFTER INSERT ON main.t BEGIN SELECT 1; END", "CREATE TEMP TRIGGER d"},
           // A trigger the engine tells as one of main, written into the temporary schema.
           {"CREATE TRIGGER Temp.d AFTER INSERT ON main.t BEGIN SELECT 1; END", "CREATE TRIGGER d en temp"},
           {"/* a la sombra */ CREATE VIEW temp.t AS SELECT 1 AS v", "CREATE TEMP VIEW t"},
           {"CREATE VIRTUAL TABLE temp.f USING fts5(v)", "CREATE VIRTUAL TABLE temp f"},
       })
    ASSERT_NO_FATAL_FAILURE(falla(sql, objeto + kTemporal));

  // Open while the database is below the version, in a migration's transaction too.
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "CREATE TABLE m(v)"));
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "PRAGMA user_version = 1"));
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "BEGIN IMMEDIATE"));
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "PRAGMA user_version = 2"));
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "CREATE TRIGGER de_la_migracion AFTER INSERT ON m BEGIN SELECT 1; END"));
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "COMMIT"));

  // Closed from the page's first statement after that, for the handle's life.
  const std::string kVista = "CREATE VIEW lenta AS SELECT count(*) AS n FROM t a, t b, t c";
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    SCOPED_TRACE(vuelta);
    ASSERT_NO_FATAL_FAILURE(falla("CREATE TRIGGER d AFTER INSERT ON t BEGIN SELECT 1; END", "CREATE TRIGGER d" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla(kVista, "CREATE VIEW lenta" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla("CREATE TABLE n(v DEFAULT (zeroblob(200000000)))", "CREATE TABLE n" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla("CREATE INDEX i ON t(length(printf('%.*c', 100000000, 'x')))", "CREATE INDEX i" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla("ALTER TABLE t ADD COLUMN g AS (printf('%.*c', 200000000, 'x'))", "ALTER TABLE t" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla("ALTER TABLE t ADD COLUMN c INTEGER CHECK (length(zeroblob(250000000)) > 0)",
                                  "ALTER TABLE t" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla("ALTER TABLE t RENAME TO u", "ALTER TABLE t" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla("CREATE VIRTUAL TABLE f USING fts5(v)", "CREATE VIRTUAL TABLE f" + kCerrado));
    ASSERT_NO_FATAL_FAILURE(falla("CREATE TABLE IF NOT EXISTS t(v)", "CREATE TABLE t" + kCerrado));
    // Inside a transaction of its own, and after taking the version back down.
    ASSERT_TRUE(b.bd->ejecutar_como(pagina, "BEGIN IMMEDIATE"));
    ASSERT_NO_FATAL_FAILURE(falla("CREATE TABLE dentro(v)", "CREATE TABLE dentro" + kCerrado));
    ASSERT_TRUE(b.bd->ejecutar_como(pagina, "COMMIT"));
    ASSERT_TRUE(b.bd->ejecutar_como(pagina, "PRAGMA user_version = 0"));
  }
  // What the page may still do: read, write rows, drop.
  EXPECT_TRUE(b.bd->ejecutar_como(pagina, "INSERT INTO m VALUES (1)"));
  EXPECT_TRUE(b.bd->ejecutar_como(pagina, "DROP TRIGGER de_la_migracion"));
  EXPECT_TRUE(b.bd->ejecutar_como(pagina, "DROP TABLE m"));
  // The program's own statements are not the page's.
  EXPECT_TRUE(b.bd->ejecutar(kVista));
  EXPECT_TRUE(b.bd->ejecutar("CREATE TEMP TABLE propia(v)"));
  // Nothing the page tried is in the schema.
  auto objetos = b.bd->consultar(
      "SELECT group_concat(name, ',') AS n FROM (SELECT name FROM sqlite_schema UNION ALL SELECT name FROM "
      "sqlite_temp_schema ORDER BY name)");
  ASSERT_TRUE(objetos) << objetos.error();
  EXPECT_EQ((*objetos)[0]["n"], "lenta,propia,t");
}

// A handle the program never told its version, as the library's own users open it:
// the page's schema statements are not limited but for temporary objects.
TEST(EsquemaDeLaPagina, SinVersionSoloLosTemporalesSeRehusan) {
  Base b;
  ASSERT_TRUE(b.bd->ejecutar_como(tl_db::kDuenoPagina, "PRAGMA user_version = 99"));
  EXPECT_TRUE(b.bd->ejecutar_como(tl_db::kDuenoPagina, "CREATE TABLE x(v)"));
  EXPECT_FALSE(b.bd->ejecutar_como(tl_db::kDuenoPagina, "CREATE TEMP TABLE y(v)"));
}

// A transaction the page leaves open holds every other owner off only until it has gone
// its pause without a statement of the page: then it is rolled back, by whoever waits or
// by the page's own next statement, which is told instead of run; the statement after
// that runs as usual. Each way of opening one, and the page's reload forgetting the
// notice.
TEST(PausaDeLaPagina, UnaTransaccionQuietaSeDeshaceYLaPaginaSeEntera) {
  const tl_db::Dueno pagina = tl_db::kDuenoPagina;
  struct Caso {
    std::vector<std::string> abre;
    bool espera_otro;  // the back end is waiting for the gate meanwhile
  };
  const Caso casos[] = {
      {{"BEGIN IMMEDIATE", "INSERT INTO t VALUES ('de la página')"}, true},
      {{"BEGIN", "SELECT count(*) FROM t"}, true},
      {{"BEGIN EXCLUSIVE"}, true},
      {{"SAVEPOINT s1", "INSERT INTO t VALUES ('de la página')"}, true},
      {{"SAVEPOINT s1", "SAVEPOINT s2", "INSERT INTO t VALUES ('de la página')", "RELEASE s2"}, false},
      {{"BEGIN DEFERRED", "INSERT INTO t VALUES ('de la página')"}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.abre.front() + (c.espera_otro ? ", the back end waiting" : ", nobody waiting"));
    Base b;
    b.bd->fijar_limites_pagina({.pausa = 300ms});
    for (const std::string& sql : c.abre) {
      if (sql.starts_with("SELECT")) {
        auto r = b.bd->consultar_como(pagina, sql);
        ASSERT_TRUE(r) << sql << ": " << r.error();
      } else {
        auto r = b.bd->ejecutar_como(pagina, sql);
        ASSERT_TRUE(r) << sql << ": " << r.error();
      }
    }
    if (c.espera_otro) {
      // The back end gets in once the pause is over, with the page's write undone.
      auto otro = std::async(std::launch::async, [&] {
        auto escrito = b.bd->ejecutar("INSERT INTO t VALUES ('del programa')");
        return escrito ? b.filas() : -1;
      });
      ASSERT_EQ(otro.wait_for(30s), std::future_status::ready) << "the back end never got past the page's pause";
      EXPECT_EQ(otro.get(), 1);
    } else {
      // Nobody waits: the page's own next statement finds the pause over.
      std::this_thread::sleep_for(400ms);
    }
    auto siguiente = b.bd->ejecutar_como(pagina, "INSERT INTO t VALUES ('tras la pausa')");
    ASSERT_FALSE(siguiente);
    EXPECT_EQ(siguiente.error(),
              "la transacción de la página pasó 300 ms sin ninguna sentencia y se deshizo entera, para que el resto "
              "del programa no siguiera esperándola: no cambió nada y esta sentencia no se hizo; empezá la "
              "transacción de nuevo");
    // Told once; the page's statements go on outside any transaction.
    EXPECT_FALSE(b.bd->ejecutar_como(pagina, "COMMIT"));
    EXPECT_TRUE(b.bd->ejecutar_como(pagina, "INSERT INTO t VALUES ('de nuevo')"));
    EXPECT_EQ(b.filas(), c.espera_otro ? 2 : 1);
    auto de_la_pagina = b.bd->consultar("SELECT count(*) AS n FROM t WHERE v = 'de la página'");
    ASSERT_TRUE(de_la_pagina);
    EXPECT_EQ((*de_la_pagina)[0]["n"], 0);
  }

  // A reload forgets what the last page was owed.
  Base b;
  b.bd->fijar_limites_pagina({.pausa = 100ms});
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "BEGIN IMMEDIATE"));
  ASSERT_TRUE(b.bd->ejecutar("INSERT INTO t VALUES ('del programa')"));
  b.bd->nueva_pagina();
  EXPECT_TRUE(b.bd->ejecutar_como(pagina, "INSERT INTO t VALUES ('de la página nueva')"));
  EXPECT_EQ(b.filas(), 2);
}

// A transaction the page keeps working in is its own for as long as it takes: only the
// pause between its statements counts, and the back end waits for its COMMIT.
TEST(PausaDeLaPagina, LaPaginaQueSigueTrabajandoConservaSuTransaccion) {
  Base b;
  const tl_db::Dueno pagina = tl_db::kDuenoPagina;
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "BEGIN IMMEDIATE"));
  auto otro = std::async(std::launch::async, [&] {
    auto escrito = b.bd->ejecutar("INSERT INTO t VALUES ('del programa')");
    return escrito ? b.filas() : -1;
  });
  // Longer in all than the page's pause would allow one quiet stretch to be, and the
  // watch on the page's statements far above what each takes.
  b.bd->fijar_limites_pagina({.pausa = 2s});
  const auto desde = std::chrono::steady_clock::now();
  int escritas = 0;
  while (std::chrono::steady_clock::now() - desde < 3s) {
    ASSERT_TRUE(b.bd->ejecutar_como(pagina, "INSERT INTO t VALUES ('de la página')"));
    ++escritas;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(otro.wait_for(0s), std::future_status::timeout) << "the back end got into the page's transaction";
  ASSERT_TRUE(b.bd->ejecutar_como(pagina, "COMMIT"));
  EXPECT_EQ(otro.get(), escritas + 1);
}

// Reading the text of a statement is not watched: the page's are at most 1 MiB, refused
// longer before the guard or the engine reads them; the program's are its own.
TEST(Reglas, UnaSentenciaDeLaPaginaDeMasDeUnMiBNoSeLee) {
  Base b;
  const std::size_t tope = tl_db::kLargoMaximoSentenciaPagina;
  const std::string cabe = "SELECT 1 AS n /*" + std::string(tope - 18, 'x') + "*/";
  ASSERT_EQ(cabe.size(), tope);
  auto r = b.bd->consultar_como(tl_db::kDuenoPagina, cabe);
  ASSERT_TRUE(r) << r.error();
  for (const std::string& larga : {cabe + " ", "/*" + std::string(100u << 20, 'x') + "*/ SELECT 1",
                                   "SELECT 1" + std::string(2 * tope, ';')}) {
    auto no = b.bd->consultar_como(tl_db::kDuenoPagina, larga);
    ASSERT_FALSE(no);
    EXPECT_EQ(no.error(), "prepare: la sentencia de la página pasa de 1 MiB de texto y no se lee; los valores van "
                          "como parámetros");
  }
  EXPECT_TRUE(b.bd->consultar(cabe + " "));
}

}  // namespace
