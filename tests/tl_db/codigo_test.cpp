// The engine's result code travels beside the failure's text, so callers can tell one
// engine failure from another without reading the text.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "comun.h"
#include "tl_db/tl_db.h"

namespace {

using tl_db::Json;

TEST(CodigoDelMotor, CadaFallaDelMotorLlevaSuCodigo) {
  tl_db::Db bd(":memory:", abrir_en_memoria().release());
  ASSERT_TRUE(bd.ejecutar("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL)"));
  ASSERT_TRUE(bd.ejecutar("INSERT INTO t(id, v) VALUES (1, 'a')"));
  const struct {
    const char* sql;
    bool consulta;
    int codigo;
    const char* texto;  // part of the text, which keeps the engine's message
  } casos[] = {
      {"SELECT * FROM no_esta", true, SQLITE_ERROR, "no such table"},
      {"SELECT nada FROM t", true, SQLITE_ERROR, "no such column"},
      {"ROLLBACK", false, SQLITE_ERROR, "no transaction is active"},
      {"COMMIT", false, SQLITE_ERROR, "no transaction is active"},
      {"INSERT INTO t(id, v) VALUES (1, 'b')", false, SQLITE_CONSTRAINT, "UNIQUE"},
      {"INSERT INTO t(id, v) VALUES (2, NULL)", false, SQLITE_CONSTRAINT, "NOT NULL"},
      {"SELECT abs(-9223372036854775807 - 1)", true, SQLITE_ERROR, "integer overflow"},
  };
  for (const auto& c : casos) {
    plataforma::Fallo falla;
    if (c.consulta) {
      auto r = bd.consultar(c.sql);
      ASSERT_FALSE(r) << c.sql;
      falla = r.error();
    } else {
      auto r = bd.ejecutar(c.sql);
      ASSERT_FALSE(r) << c.sql;
      falla = r.error();
    }
    EXPECT_EQ(falla.codigo(), c.codigo) << c.sql << " → " << std::string(falla);
    EXPECT_NE(falla.find(c.texto), std::string::npos) << std::string(falla);
  }
}

TEST(CodigoDelMotor, LasFallasQueNoSonDelMotorNoLlevanCodigo) {
  tl_db::Db bd(":memory:", abrir_en_memoria().release());
  auto dos = bd.ejecutar("SELECT 1; SELECT 2");  // refused before the engine sees it
  ASSERT_FALSE(dos);
  EXPECT_EQ(dos.error().codigo(), 0);
  auto filas = bd.ejecutar("SELECT 1");  // a query through execute
  ASSERT_FALSE(filas);
  EXPECT_EQ(filas.error().codigo(), 0);
}

TEST(CodigoDelMotor, PasarLaFallaEnteraConservaElCodigo) {
  tl_db::Db bd(":memory:", abrir_en_memoria().release());
  auto r = bd.consultar("SELECT * FROM no_esta");
  ASSERT_FALSE(r);
  plataforma::Resultado<int> pasada = plataforma::fallo(r.error());
  EXPECT_EQ(pasada.error().codigo(), SQLITE_ERROR);
  auto con_paso = plataforma::con_paso(plataforma::Resultado<int>(pasada), "leer");
  EXPECT_EQ(con_paso.error().codigo(), SQLITE_ERROR);
  EXPECT_EQ(std::string(con_paso.error()), "leer: " + std::string(r.error()));
  // A new text built from the old one is a new failure, with no code.
  plataforma::Resultado<int> nueva = plataforma::fallo("otra: " + r.error());
  EXPECT_EQ(nueva.error().codigo(), 0);
}

TEST(CodigoDelMotor, FaltaTablaSoloCuandoElEsquemaNoLaTiene) {
  tl_db::Db bd(":memory:", abrir_en_memoria().release());
  ASSERT_TRUE(bd.ejecutar("CREATE TABLE t(id INTEGER PRIMARY KEY)"));
  const struct {
    const char* sql;
    const char* tabla;
    bool falta;
  } casos[] = {
      {"SELECT * FROM no_esta", "no_esta", true},
      {"SELECT nada FROM t", "t", false},  // same code, but the table is there
  };
  for (const auto& c : casos) {
    auto r = bd.consultar(c.sql);
    ASSERT_FALSE(r) << c.sql;
    EXPECT_EQ(tl_db::falta_tabla(bd, r.error(), c.tabla), c.falta) << c.sql;
  }
  // A failure that is not the engine's never reads as a missing table.
  EXPECT_FALSE(tl_db::falta_tabla(bd, plataforma::Fallo("no such table: no_esta"), "no_esta"));
  auto unica = bd.ejecutar("INSERT INTO t(id) VALUES (1), (1)");
  ASSERT_FALSE(unica);
  EXPECT_FALSE(tl_db::falta_tabla(bd, unica.error(), "no_esta"));
}

}  // namespace
