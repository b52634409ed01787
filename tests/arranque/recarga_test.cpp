#include "arranque/recarga.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "herramientas/carpeta_temporal.h"

namespace {

std::unique_ptr<tl_db::Db> abrir(const std::string& ruta) {
  sqlite3* c = nullptr;
  sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto bd = std::make_unique<tl_db::Db>(ruta, c);
  EXPECT_TRUE(bd->ejecutar("CREATE TABLE t (x INTEGER)").has_value());
  return bd;
}

// Regression: a reload while the page held a transaction left the gate closed and
// every back-end statement waiting for ever.
TEST(Recarga, LaTransaccionQueDejoLaPaginaSeDeshaceYLaPuertaSeAbre) {
  herramientas::CarpetaTemporal carpeta;
  auto bd = abrir(carpeta / "recarga-abierta.db");
  ASSERT_TRUE(bd->ejecutar_como(0, "BEGIN").has_value());
  ASSERT_TRUE(bd->ejecutar_como(0, "INSERT INTO t VALUES (1)").has_value());

  auto otro = std::async(std::launch::async, [&] { return bd->consultar("SELECT count(*) AS n FROM t"); });
  EXPECT_EQ(otro.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  auto r = lib::deshacer_transaccion_pagina(*bd);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(*r);
  auto filas = otro.get();
  ASSERT_TRUE(filas.has_value()) << filas.error();
  EXPECT_EQ((*filas)[0]["n"], 0);
}

TEST(Recarga, SinTransaccionAbiertaNoHayNadaQueDeshacer) {
  herramientas::CarpetaTemporal carpeta;
  auto bd = abrir(carpeta / "recarga-cerrada.db");
  ASSERT_TRUE(bd->ejecutar_como(0, "INSERT INTO t VALUES (1)").has_value());
  auto r = lib::deshacer_transaccion_pagina(*bd);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ((*bd->consultar("SELECT count(*) AS n FROM t"))[0]["n"], 1);
}

}  // namespace
