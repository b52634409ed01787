#include <gtest/gtest.h>

#include <string>

#include "tl_db/tl_db.h"

namespace {

using namespace std::string_literals;

struct CasoGuarda {
  const char* nombre;
  std::string sql;
  bool pasa;
};

TEST(GuardaDeSentencia, TablaDeCasos) {
  const CasoGuarda casos[] = {
      {"sin punto y coma", "SELECT 1", true},
      {"punto y coma final", "SELECT 1;", true},
      {"punto y coma y blancos", "SELECT 1;  \n\t", true},
      {"dos sentencias", "SELECT 1; SELECT 2", false},
      {"doble punto y coma", "SELECT 1;;", false},
      {"comentario de línea tras el final", "SELECT 1; -- fin", false},
      {"en comillas simples", "SELECT 'a;b'", true},
      {"en comillas dobles", "SELECT \"a;b\" FROM t", true},
      {"en acentos graves", "SELECT `a;b` FROM t", true},
      {"comilla doblada", "SELECT 'it''s; fine'", true},
      {"en comentario de línea", "SELECT 1 -- a;b\n", true},
      {"tras comentario de línea", "SELECT 1 -- a\n; SELECT 2", false},
      {"en comentario de bloque", "SELECT /* a;b */ 1", true},
      {"/*/ no cierra el bloque", "SELECT /*/ ; */ 1", true},
      {"corchetes no son comillas", "SELECT [a;b] FROM t", false},
      {"comilla sin cerrar", "SELECT 'a; SELECT 2", true},
      {"trigger con cuerpo",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 1; DELETE FROM b; END", true},
      {"trigger con punto y coma final",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 1; END;", true},
      {"trigger temporal en minúsculas",
       "create temp trigger t after insert on a begin select 1; select 2; end", true},
      {"trigger TEMPORARY", "CREATE TEMPORARY TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END",
       true},
      {"trigger y otra sentencia",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2", false},
      {"trigger con END dentro de una palabra",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT backend; SELECT 1; END", true},
      {"END sin regla fuera de triggers", "SELECT 'END' ; SELECT 2 AS end", false},
      {"END como alias fuera de triggers", "SELECT 1 AS end; SELECT 2", false},
      {"cero y otra cosa detrás", "DELETE FROM t\0 WHERE id = 1"s, false},
      {"cero en comillas y más", "SELECT 'a\0b'"s, false},
      {"cero final", "SELECT 1\0"s, true},
      {"texto vacío", "", true},
      {"solo comentario", "-- nada", true},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(tl_db::una_sentencia(c.sql), c.pasa) << c.nombre << ": " << c.sql;
  }
}

TEST(GuardaDeSentencia, ElTextoCitaLosPrimeros80CaracteresRecortados) {
  auto r = tl_db::exigir_una_sentencia("  SELECT 1; SELECT 2  ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "una sentencia por llamada: el resto se descartaría en silencio → SELECT 1; SELECT 2");

  // 90 two-byte characters: the quote keeps 80 characters, not 80 bytes.
  std::string largo = "SELECT '";
  for (int i = 0; i < 90; ++i) largo += "ñ";
  largo += "'; SELECT 2";
  auto r2 = tl_db::exigir_una_sentencia(largo);
  ASSERT_FALSE(r2);
  std::string esperado = "SELECT '";
  for (int i = 0; i < 72; ++i) esperado += "ñ";
  EXPECT_EQ(r2.error(), "una sentencia por llamada: el resto se descartaría en silencio → " +
                            esperado);
}

TEST(Clasificadores, BeginYCierres) {
  struct {
    const char* sql;
    bool begin, cierra;
  } casos[] = {
      {"BEGIN", true, false},
      {"  begin exclusive", true, false},
      {"BEGIN IMMEDIATE", true, false},
      {"\n\tBegin Deferred", true, false},
      {"/* x */ BEGIN", false, false},
      {"COMMIT", false, true},
      {"commit transaction", false, true},
      {"END TRANSACTION", false, true},
      {" rollback to sp1", false, true},
      {"SELECT 1", false, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(tl_db::es_begin(c.sql), c.begin) << c.sql;
    EXPECT_EQ(tl_db::cierra_transaccion(c.sql), c.cierra) << c.sql;
  }
}

TEST(DuenoDelHilo, CadaHiloTieneElSuyoPorEncimaDe2a32) {
  tl_db::Dueno a = tl_db::dueno_del_hilo();
  EXPECT_EQ(a, tl_db::dueno_del_hilo());
  tl_db::Dueno b = 0;
  std::thread([&] { b = tl_db::dueno_del_hilo(); }).join();
  EXPECT_GE(a, tl_db::Dueno{1} << 32);
  EXPECT_GE(b, tl_db::Dueno{1} << 32);
  EXPECT_NE(a, b);
}

}  // namespace
