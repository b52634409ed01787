#include <gtest/gtest.h>

#include <vector>

#include "comun.h"
#include "tl_db/tl_db.h"

namespace {

using namespace std::string_literals;

using tl_db::Json;

TEST(Valores, ParametrosSeEnlazanSegunSuTipo) {
  auto c = abrir_en_memoria();
  struct {
    const char* json;
    const char* tipo;
    const char* citado;
  } casos[] = {
      {"true", "integer", "1"},
      {"false", "integer", "0"},
      {"null", "null", "NULL"},
      {"1.5", "real", "1.5"},
      {"-7", "integer", "-7"},
      {"9223372036854775807", "integer", "9223372036854775807"},
      {"9223372036854775808", "real", "9.2233720368547758078e+18"},
      {"18446744073709551615", "real", "1.84467440737095516156e+19"},
      {"1e400000", "real", nullptr},  // the reader holds it as a double (infinite)
      {"\"hola\"", "text", "'hola'"},
      {"[1,2,3]", "blob", "X'010203'"},
      {"[]", "blob", "X''"},
      {"[1,300]", "text", "'[1,300]'"},
      {"[1,-1]", "text", "'[1,-1]'"},
      {"[1.0]", "text", "'[1.0]'"},
      {"{\"b\":1,\"a\":[true,null]}", "text", "'{\"a\":[true,null],\"b\":1}'"},
  };
  for (const auto& caso : casos) {
    Json p = Json::array({Json::parse(caso.json, nullptr, false)});
    if (p[0].is_discarded()) continue;
    auto r = tl_db::consultar(c.get(), "SELECT typeof(?1) AS t, quote(?1) AS q", p);
    ASSERT_TRUE(r) << caso.json << ": " << r.error();
    EXPECT_EQ((*r)[0]["t"], caso.tipo) << caso.json;
    if (caso.citado) {
      EXPECT_EQ((*r)[0]["q"], caso.citado) << caso.json;
    }
  }
}

TEST(Valores, FilasVuelvenComoJson) {
  auto c = abrir_en_memoria();
  struct {
    const char* sql;
    const char* esperado;
  } casos[] = {
      {"SELECT x'00ff10' AS b", R"([{"b":[0,255,16]}])"},
      {"SELECT x'' AS b", R"([{"b":[]}])"},
      {"SELECT 1 AS x, 2 AS x", R"([{"x":2}])"},
      {"SELECT 1 AS b, 2 AS a", R"([{"a":2,"b":1}])"},
      {"SELECT 9e999 AS inf, -9e999 AS ninf", R"([{"inf":null,"ninf":null}])"},
      {"SELECT 2.5 AS r, NULL AS n, 'ñ' AS t", R"([{"n":null,"r":2.5,"t":"ñ"}])"},
      {"SELECT CAST(x'61ff62' AS TEXT) AS t", R"([{"t":"a\ufffdb"}])"},
      {"SELECT CAST(x'e282' AS TEXT) AS t", R"([{"t":"\ufffd"}])"},
      {"SELECT 1 WHERE 0", "[]"},
  };
  for (const auto& caso : casos) {
    auto r = tl_db::consultar(c.get(), caso.sql);
    ASSERT_TRUE(r) << caso.sql << ": " << r.error();
    EXPECT_EQ(*r, Json::parse(caso.esperado)) << caso.sql;
    EXPECT_EQ(r->dump(), Json::parse(caso.esperado).dump()) << "orden de claves: " << caso.sql;
  }
}

TEST(Valores, ElTextoDeLasFilasEsElQueDaSuJson) {
  // The reply written straight as text is, byte for byte, the dump of the rows.
  auto c = abrir_en_memoria();
  const char* casos[] = {
      "SELECT x'00ff10' AS b, x'' AS v, zeroblob(3) AS z",
      "SELECT 1 AS b, 2 AS a, 3 AS b",
      "SELECT 1 AS 'Z', 2 AS 'a', 3 AS 'ñ', 4 AS '_', 5 AS '', 6 AS \"q\"\"uote\"",
      "SELECT 'a\"b\\c' AS t, char(1, 8, 9, 10, 12, 13, 31, 127, 34, 92) AS c, 'ñ€😀' AS u",
      "SELECT CAST(x'61ff62' AS TEXT) AS t, CAST(x'e282' AS TEXT) AS u, char(233) || CAST(x'c3' AS TEXT) AS v",
      "SELECT 0.1 AS a, 100.0 AS b, 1e100 AS c, -0.0 AS d, 1.5e-7 AS e, 9007199254740993.0 AS f, 9e999 AS g",
      "SELECT -9223372036854775808 AS m, 9223372036854775807 AS x, 0 AS z, NULL AS n",
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5) SELECT x, x * 0.5 AS h FROM c",
      "SELECT 1 WHERE 0",
      "  -- nada\n",
  };
  for (const char* sql : casos) {
    auto dom = tl_db::consultar(c.get(), sql);
    auto texto = tl_db::consultar_texto(c.get(), sql);
    ASSERT_TRUE(dom && texto) << sql;
    EXPECT_EQ(texto->json, dom->dump()) << sql;
  }
  auto mal = tl_db::consultar_texto(c.get(), "SELECT * FROM no_hay");
  ASSERT_FALSE(mal);
  EXPECT_EQ(std::string(mal.error()), "prepare: no such table: no_hay");
}

TEST(Valores, BlobEscritoComoArregloVuelveIgualYObjetoComoTexto) {
  auto c = abrir_en_memoria();
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "CREATE TABLE t(b BLOB, o TEXT, v INTEGER)"));
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "INSERT INTO t VALUES (?, ?, ?)",
                              Json::parse(R"([[0,1,255], {"z":1,"a":"x"}, true])")));
  auto r = tl_db::consultar(c.get(), "SELECT b, o, v FROM t");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json::parse(R"([{"b":[0,1,255],"o":"{\"a\":\"x\",\"z\":1}","v":1}])"));
}

TEST(Ejecutar, ErroresConSusTextos) {
  auto c = abrir_en_memoria();
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "CREATE TABLE t(k TEXT PRIMARY KEY)"));
  struct {
    const char* sql;
    const char* params;
    const char* prefijo;  // the error starts with this
  } casos[] = {
      {"SELECT 1", "[]", "execute: Execute returned results - did you mean to call query?"},
      {"INSERT INTO t VALUES (?)", "[]",
       "execute: Wrong number of parameters passed to query. Got 0, needed 1"},
      {"INSERT INTO t VALUES (?)", "[1,2,3,4]",
       "execute: Wrong number of parameters passed to query. Got 2, needed 1"},
      {"SELECT * FROM nada", "[]", "prepare: no such table: nada"},
      {"SELEC 1", "[]", "prepare: near \"SELEC\": syntax error in SELEC 1 at offset 0"},
      {"SELECT 1; SELECT 2", "[]", "una sentencia por llamada: "},
  };
  for (const auto& caso : casos) {
    auto r = tl_db::ejecutar(c.get(), caso.sql, Json::parse(caso.params));
    ASSERT_FALSE(r) << caso.sql;
    EXPECT_EQ(r.error().rfind(caso.prefijo, 0), 0u) << caso.sql << " → " << r.error();
  }
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "INSERT INTO t VALUES ('a')"));
  auto dup = tl_db::ejecutar(c.get(), "INSERT INTO t VALUES ('a')");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), "execute: UNIQUE constraint failed: t.k");

  auto q = tl_db::consultar(c.get(), "SELECT ?", Json::parse("[]"));
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error(), "query: Wrong number of parameters passed to query. Got 0, needed 1");
}

TEST(Ejecutar, UnCeroEnMedioDelTextoNoCorreSoloLaPrimeraMitad) {
  auto c = abrir_en_memoria();
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "CREATE TABLE t(k TEXT)"));
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "INSERT INTO t VALUES ('a'), ('b')"));
  const std::string sql = "DELETE FROM t\0 WHERE k = 'a'"s;
  auto r = tl_db::ejecutar(c.get(), sql);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("una sentencia por llamada: el resto se descartaría en silencio → DELETE FROM t"))
      << r.error();
  EXPECT_FALSE(tl_db::consultar(c.get(), "SELECT k FROM t\0 WHERE 0"s));
  EXPECT_EQ(*tl_db::consultar(c.get(), "SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":2}])"));
}

TEST(Limites, UnValorOUnaRespuestaEnormeEsUnErrorYNoAgotaLaMemoria) {
  // On the shared handle the engine itself refuses a value past the cap, in a reply
  // and in a write.
  tl_db::Db bd(":memory:", abrir_en_memoria().release());
  auto cero = bd.consultar("SELECT zeroblob(1000000000) AS b");
  ASSERT_FALSE(cero);
  EXPECT_EQ(cero.error(), "next: string or blob too big");
  ASSERT_TRUE(bd.ejecutar("CREATE TABLE t(b BLOB)"));
  auto escrito = bd.ejecutar("INSERT INTO t VALUES (zeroblob(300000000))");
  ASSERT_FALSE(escrito);
  EXPECT_EQ(escrito.error(), "execute: string or blob too big");

  // A value the engine allows but whose JSON text would pass the reply cap, and many
  // rows that pass it together (300 rows of 1 MB), are refused before they are built.
  auto c = abrir_en_memoria();
  for (const char* sql :
       {"SELECT zeroblob(100000000) AS b",
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300) "
        "SELECT i, hex(zeroblob(500000)) AS t FROM c"}) {
    auto r = tl_db::consultar(c.get(), sql);
    ASSERT_FALSE(r) << sql;
    EXPECT_EQ(r.error(), tl_db::kRespuestaDemasiadoGrande) << sql;
  }
  // Just under the cap still answers.
  auto r = tl_db::consultar(c.get(), "SELECT zeroblob(1000000) AS b, hex(zeroblob(50000000)) AS t");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)[0]["b"].size(), 1000000u);
}

TEST(Ejecutar, CambiosYRowidDelManejador) {
  auto c = abrir_en_memoria();
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "CREATE TABLE t(x)"));
  auto ins = tl_db::ejecutar(c.get(), "INSERT INTO t VALUES (1), (2)");
  ASSERT_TRUE(ins);
  EXPECT_EQ(ins->cambios, 2u);
  EXPECT_EQ(ins->ultimo_rowid, 2);
  // A CREATE reports the change count of the last earlier INSERT, UPDATE or DELETE.
  auto crear = tl_db::ejecutar(c.get(), "CREATE TABLE u(y)");
  ASSERT_TRUE(crear);
  EXPECT_EQ(crear->cambios, 2u);
  // Text that prepares to nothing does nothing and reports the same.
  auto vacio = tl_db::ejecutar(c.get(), "  -- nada\n");
  ASSERT_TRUE(vacio);
  EXPECT_EQ(vacio->cambios, 2u);
  auto q = tl_db::consultar(c.get(), "/* nada */");
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->empty());
}

// The table t holding the one row x = 1, inside a transaction left open or outside one.
void una_fila(sqlite3* c, bool en_transaccion) {
  ASSERT_TRUE(tl_db::ejecutar(c, "CREATE TABLE t(x)"));
  ASSERT_TRUE(tl_db::ejecutar(c, "INSERT INTO t VALUES (1)"));
  if (en_transaccion) {
    ASSERT_TRUE(tl_db::ejecutar(c, "BEGIN"));
  }
}

// What a refused statement leaves of una_fila: the one row, and the transaction as it was.
void como_antes(sqlite3* c, bool en_transaccion, const char* sql) {
  EXPECT_EQ(*tl_db::consultar(c, "SELECT x FROM t"), Json::parse(R"([{"x":1}])")) << sql;
  EXPECT_EQ(sqlite3_get_autocommit(c) == 0, en_transaccion) << sql;
}

TEST(Ejecutar, UnaSentenciaRechazadaPorSusFilasNoCambiaNada) {
  // Inside a transaction and outside one: the rows it wrote by its first row go with the
  // refusal, the transaction stays as it was, and the counts are the ones before it.
  for (bool en_transaccion : {false, true}) {
    auto c = abrir_en_memoria();
    ASSERT_NO_FATAL_FAILURE(una_fila(c.get(), en_transaccion));
    for (const char* sql : {"INSERT INTO t VALUES (2), (3) RETURNING x", "UPDATE t SET x = 9 RETURNING x",
                            "DELETE FROM t RETURNING x"}) {
      auto r = tl_db::ejecutar(c.get(), sql);
      ASSERT_FALSE(r) << sql;
      EXPECT_EQ(r.error(), "execute: Execute returned results - did you mean to call query?");
      como_antes(c.get(), en_transaccion, sql);
    }
    // One that answers no row is kept, as any other statement.
    auto nada = tl_db::ejecutar(c.get(), "UPDATE t SET x = 2 WHERE x > 5 RETURNING x");
    ASSERT_TRUE(nada) << nada.error();
    EXPECT_EQ(nada->cambios, 0u);
    auto ins = tl_db::ejecutar(c.get(), "INSERT INTO t SELECT 7 WHERE 0 RETURNING x");
    ASSERT_TRUE(ins) << ins.error();
    EXPECT_EQ(ins->ultimo_rowid, 1);
    if (en_transaccion) {
      ASSERT_TRUE(tl_db::ejecutar(c.get(), "COMMIT"));
    }
  }
}

TEST(Consultar, UnaConsultaQueEscribeYSeRechazaPorSuRespuestaNoCambiaNada) {
  // The engine has done all of a RETURNING statement's writing by its first row; a
  // reply past the cap (one value whose text alone would pass it) takes the writing
  // with it, by both roads, outside a transaction and inside one (which stays open).
  for (bool en_transaccion : {false, true}) {
    auto c = abrir_en_memoria();
    ASSERT_NO_FATAL_FAILURE(una_fila(c.get(), en_transaccion));
    std::vector<const char*> sentencias = {"DELETE FROM t RETURNING zeroblob(140000000) AS b"};
    if (!en_transaccion) {
      sentencias.push_back("INSERT INTO t VALUES (2) RETURNING zeroblob(140000000) AS b");
      sentencias.push_back("UPDATE t SET x = 9 RETURNING zeroblob(140000000) AS b");
    }
    for (const char* sql : sentencias) {
      for (bool como_texto : {false, true}) {
        plataforma::Fallo error;
        if (como_texto) {
          auto r = tl_db::consultar_texto(c.get(), sql);
          ASSERT_FALSE(r) << sql;
          error = r.error();
        } else {
          auto r = tl_db::consultar(c.get(), sql);
          ASSERT_FALSE(r) << sql;
          error = r.error();
        }
        EXPECT_EQ(error, tl_db::kRespuestaDemasiadoGrande) << sql;
        como_antes(c.get(), en_transaccion, sql);
        EXPECT_EQ(sqlite3_last_insert_rowid(c.get()), 1) << sql;
      }
    }
    // One whose reply is answered keeps its writing.
    auto ins = tl_db::consultar_texto(c.get(), "INSERT INTO t VALUES (5) RETURNING x");
    ASSERT_TRUE(ins) << ins.error();
    EXPECT_EQ(ins->json, R"([{"x":5}])");
    EXPECT_EQ(sqlite3_last_insert_rowid(c.get()), 2);
    auto borradas = tl_db::consultar(c.get(), "DELETE FROM t WHERE x = 1 RETURNING x");
    ASSERT_TRUE(borradas) << borradas.error();
    EXPECT_EQ(*borradas, Json::parse(R"([{"x":1}])"));
    EXPECT_EQ(sqlite3_get_autocommit(c.get()) == 0, en_transaccion);
    if (en_transaccion) {
      ASSERT_TRUE(tl_db::ejecutar(c.get(), "COMMIT"));
    }
    EXPECT_EQ(*tl_db::consultar(c.get(), "SELECT x FROM t"), Json::parse(R"([{"x":5}])"));
  }
}

// `agotar(v)` answers v (a text, or a zeroblob of v bytes for a number) and then holds
// the engine's heap where it is, so the copy the engine makes when the value is read
// out of the row (a text's closing zero, a zeroblob's bytes) cannot be allocated.
void agotar(sqlite3_context* ctx, int, sqlite3_value** v) {
  if (sqlite3_value_type(v[0]) == SQLITE_TEXT) {
    sqlite3_result_text64(ctx, reinterpret_cast<const char*>(sqlite3_value_text(v[0])),
                          static_cast<sqlite3_uint64>(sqlite3_value_bytes(v[0])), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    sqlite3_result_zeroblob64(ctx, static_cast<sqlite3_uint64>(sqlite3_value_int64(v[0])));
  }
  sqlite3_hard_heap_limit64(sqlite3_memory_used());
}

TEST(Limites, UnValorQueElMotorNoLlegaAEntregarEsFaltaDeMemoria) {
  const sqlite3_int64 duro = sqlite3_hard_heap_limit64(-1), blando = sqlite3_soft_heap_limit64(-1);
  auto c = abrir_en_memoria();
  ASSERT_EQ(sqlite3_create_function(c.get(), "agotar", 1, SQLITE_UTF8, nullptr, agotar, nullptr, nullptr), SQLITE_OK);
  // A text whose closing zero needs more than the engine allocated for it, long enough
  // that reading its length from nowhere would run off the mapped memory.
  for (const char* sql : {"SELECT agotar(printf('%.200000008c', 'x')) AS v", "SELECT agotar(100000) AS v"}) {
    for (bool como_texto : {false, true}) {
      plataforma::Fallo error;
      if (como_texto) {
        auto r = tl_db::consultar_texto(c.get(), sql);
        error = r ? plataforma::Fallo("answered " + r->json.substr(0, 40)) : r.error();
      } else {
        auto r = tl_db::consultar(c.get(), sql);
        error = r ? plataforma::Fallo("answered " + r->dump().substr(0, 40)) : r.error();
      }
      sqlite3_hard_heap_limit64(duro);
      sqlite3_soft_heap_limit64(blando);
      EXPECT_EQ(error, "next: out of memory") << sql << " " << como_texto;
      EXPECT_EQ(error.codigo(), SQLITE_NOMEM) << sql << " " << como_texto;
    }
  }
  // Within the heap the same values answer whole.
  auto r = tl_db::consultar(c.get(), "SELECT printf('%.100008c', 'x') AS t, zeroblob(100000) AS b");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)[0]["t"].get<std::string>().size(), 100008u);
  EXPECT_EQ((*r)[0]["b"].size(), 100000u);
}

TEST(Ejecutar, ElMotorRechazaUnaSegundaSentenciaQueLaGuardaDejaPasar) {
  auto c = abrir_en_memoria();
  // A later END (of a CASE) lets the guard pass a trigger followed by another
  // statement; the engine's own check refuses it.
  ASSERT_TRUE(tl_db::ejecutar(c.get(), "CREATE TABLE a(x)"));
  auto r2 = tl_db::ejecutar(
      c.get(), "CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT CASE WHEN 1 THEN 2 END");
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), "prepare: Multiple statements provided");
}

}  // namespace
