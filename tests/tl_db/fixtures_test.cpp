// Files written by SQLCipher 4.6.1 open through our codec, WAL included.
#include <gtest/gtest.h>

#include "cifrado_comun.h"
#include "tl_db/abrir.h"

namespace {

using namespace prueba_cifrado;

TEST(Fixtures, RawkeyAbreConLaClaveCrudaYConLaClaveMasSal) {
  for (const char* clave : {kClaveCruda, kClaveCrudaConSal}) {
    Carpeta t;
    std::string ruta = copiar_fixture(t, "rawkey.db", false);
    Conexion c(ruta, clave);
    std::string error;
    EXPECT_EQ(c.filas("PRAGMA user_version", &error), "7") << error;
    EXPECT_EQ(c.filas("SELECT id, name, length(meta) FROM items ORDER BY id", &error),
              "1|alpha|7\n2|beta|NULL\n3|ñandú|6008")
        << error;
    EXPECT_EQ(c.filas("SELECT k, hex(v) FROM kv ORDER BY k", &error), "blob|00FF10EE\ntext|686F6C61");
    EXPECT_EQ(c.filas("PRAGMA integrity_check", &error), "ok") << error;
  }
}

TEST(Fixtures, ElWalDeSqlcipherSeLeeEntero) {
  Carpeta t;
  std::string ruta = copiar_fixture(t, "passphrase-wal.db", true);
  auto bd = tl_db::abrir(ruta, kFraseWal);
  ASSERT_TRUE(bd) << bd.error();
  auto uv = (*bd)->consultar("PRAGMA user_version");
  ASSERT_TRUE(uv) << uv.error();
  EXPECT_EQ((*uv)[0]["user_version"], 4);
  auto filas = (*bd)->consultar("SELECT id, name, length(meta) AS l FROM items ORDER BY id");
  ASSERT_TRUE(filas) << filas.error();
  EXPECT_EQ(filas->dump(),
            R"([{"id":1,"l":7,"name":"alpha"},{"id":2,"l":null,"name":"beta-2"},)"
            R"({"id":3,"l":7,"name":"gamma"},{"id":4,"l":7,"name":"delta"},)"
            R"({"id":5,"l":6008,"name":"ñandú"}])");
  auto ic = (*bd)->consultar("PRAGMA integrity_check");
  ASSERT_TRUE(ic);
  EXPECT_EQ((*ic)[0]["integrity_check"], "ok");
}

TEST(Fixtures, LaBaseSinSuWalMuestraElEstadoAnterior) {
  Carpeta t;
  std::string ruta = copiar_fixture(t, "passphrase-wal.db", false);
  Conexion c(ruta, std::string(kFraseWal));
  std::string error;
  EXPECT_EQ(c.filas("PRAGMA user_version", &error), "3") << error;
  EXPECT_EQ(c.filas("SELECT id, name FROM items ORDER BY id", &error), "1|alpha\n2|beta\n3|gamma");
}

TEST(Fixtures, ElDecodificadorDeLasPruebasLeeLoQueEscribioSqlcipher) {
  // The test decoder is checked against the real thing before it judges our files.
  Carpeta t;
  Informe r = verificar_base(copiar_fixture(t, "rawkey.db", false), kClaveCruda);
  EXPECT_TRUE(r.ok) << r.falla;
  EXPECT_EQ(r.paginas, 5u);
  const std::string ruta = copiar_fixture(t, "passphrase-wal.db", true);
  Informe b = verificar_base(ruta, kFraseWal);
  EXPECT_TRUE(b.ok) << b.falla;
  const auto base = leer_archivo(ruta);
  Informe w = verificar_wal(ruta + "-wal", kFraseWal, std::vector<unsigned char>(base.begin(), base.begin() + 16));
  EXPECT_TRUE(w.ok) << w.falla;
  EXPECT_EQ(w.marcos, 5u);
}

TEST(Fixtures, LasFormasEquivocadasDeLaClaveNoAbren) {
  struct Caso {
    const char* archivo;
    std::string clave;
  };
  const std::string cruda_como_frase = std::string(kClaveCruda).substr(2, 64);
  const std::string frase_como_cruda = "x'" + std::string(kFraseWal) + "'";
  for (const Caso& caso : {Caso{"rawkey.db", cruda_como_frase},
                           Caso{"passphrase-wal.db", frase_como_cruda}}) {
    Carpeta t;
    std::string ruta = copiar_fixture(t, caso.archivo, std::string(caso.archivo) != "rawkey.db");
    {
      Conexion c(ruta, caso.clave);
      std::string error;
      c.filas("SELECT count(*) FROM sqlite_schema", &error);
      EXPECT_EQ(error, "file is not a database") << caso.archivo;
    }
    auto bd = tl_db::abrir(ruta, caso.clave);
    ASSERT_FALSE(bd);
    EXPECT_EQ(bd.error(),
              ruta + " no abre con esta clave (¿base en claro sin migrar, o clave equivocada?)");
    // The failed opening left the vector intact: the right key still reads everything.
    const std::string buena =
        std::string(caso.archivo) == "rawkey.db" ? std::string(kClaveCruda) : std::string(kFraseWal);
    Conexion c(ruta, buena);
    std::string error;
    EXPECT_EQ(c.filas("SELECT count(*) FROM items", &error),
              std::string(caso.archivo) == "rawkey.db" ? "3" : "5")
        << error;
  }
}

}  // namespace
