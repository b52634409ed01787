// What the codec leaves on disk: an independent decoder verifies every page and the WAL
// chain over ciphertext, no plaintext reaches any file, and a damaged page never reads
// as data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cifrado_comun.h"
#include "tl_db/abrir.h"

namespace {

using namespace prueba_cifrado;

const std::string kMarcador = "MARCADOR-EN-CLARO-7f3a";
const std::string kClave = "x'00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'";

bool contiene(const std::vector<unsigned char>& datos, const std::string& texto) {
  return std::search(datos.begin(), datos.end(), texto.begin(), texto.end()) != datos.end();
}

// Rows with the marker in a column, an index and overflow pages.
void llenar(Conexion& c, int filas) {
  ASSERT_EQ(c.exec("CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, etiqueta TEXT, cuerpo TEXT);"
                   "CREATE INDEX IF NOT EXISTS t_etiqueta ON t(etiqueta);"),
            "");
  for (int i = 0; i < filas; ++i) {
    std::string sql = "INSERT INTO t(etiqueta, cuerpo) VALUES ('" + kMarcador + std::to_string(i) +
                      "', '" + std::string(static_cast<std::size_t>(i % 7) * 1500, 'q') + kMarcador + "');";
    ASSERT_EQ(c.exec(sql), "");
  }
}

TEST(Formato, ElDecodificadorIndependienteVerificaBaseYWalSinTextoEnClaro) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  {
    auto bd = tl_db::abrir(ruta, kClave);
    ASSERT_TRUE(bd) << bd.error();
  }
  Conexion c(ruta, kClave);
  ASSERT_EQ(c.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"), "");
  llenar(c, 60);
  ASSERT_EQ(c.exec("PRAGMA wal_checkpoint(PASSIVE);"), "");
  llenar(c, 40);  // these stay in the WAL
  // A sort and a temporary table on the keyed handle stay in memory.
  ASSERT_EQ(c.exec("CREATE TEMP TABLE tt AS SELECT * FROM t ORDER BY cuerpo DESC;"), "");

  // The files as a crash would leave them, while the handle is still open.
  Carpeta copia;
  for (const auto& e : fs::directory_iterator(t.ruta())) {
    auto datos = leer_archivo(e.path().string());
    EXPECT_FALSE(contiene(datos, kMarcador)) << e.path();
    fs::copy_file(e.path(), copia.ruta() / e.path().filename());
  }
  const auto base = leer_archivo(ruta);
  Informe b = verificar_base(ruta, kClave);
  EXPECT_TRUE(b.ok) << b.falla;
  EXPECT_GT(b.paginas, 10u);
  Informe w = verificar_wal(ruta + "-wal", kClave, std::vector<unsigned char>(base.begin(), base.begin() + 16));
  EXPECT_TRUE(w.ok) << w.falla;
  EXPECT_GT(w.marcos, 10u);

  // The copy recovers its WAL: every row is there.
  Conexion r(copia / "base.db", kClave);
  std::string error;
  EXPECT_EQ(r.filas("SELECT count(*) FROM t", &error), "100") << error;
  EXPECT_EQ(r.filas("PRAGMA integrity_check", &error), "ok") << error;
}

TEST(Formato, UnaTransaccionQueDesbordaLaCacheReescribeLaCadenaDelWal) {
  // With a tiny cache the pager spills and rewrites frames of the open transaction;
  // SQLite then re-checksums them before the commit.
  Carpeta t;
  const std::string ruta = t / "base.db";
  Conexion c(ruta, kClave);
  ASSERT_EQ(c.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; PRAGMA cache_size = 5;"), "");
  ASSERT_EQ(c.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"), "");
  ASSERT_EQ(c.exec("BEGIN;"), "");
  for (int i = 0; i < 400; ++i)
    ASSERT_EQ(c.exec("INSERT INTO t(v) VALUES (printf('%.500c', 'a'));"), "");
  ASSERT_EQ(c.exec("UPDATE t SET v = v || 'b'; UPDATE t SET v = v || 'c'; COMMIT;"), "");
  ASSERT_EQ(c.exec("INSERT INTO t(v) VALUES ('fin');"), "");

  Carpeta copia;
  for (const auto& e : fs::directory_iterator(t.ruta()))
    fs::copy_file(e.path(), copia.ruta() / e.path().filename());
  const auto base = leer_archivo(ruta);
  Informe w = verificar_wal(ruta + "-wal", kClave, std::vector<unsigned char>(base.begin(), base.begin() + 16));
  EXPECT_TRUE(w.ok) << w.falla;
  Conexion r(copia / "base.db", kClave);
  std::string error;
  EXPECT_EQ(r.filas("SELECT count(*), sum(length(v)) FROM t", &error), "401|200803") << error;
  EXPECT_EQ(r.filas("PRAGMA integrity_check", &error), "ok") << error;
}

TEST(Formato, UnDiarioCalienteVerificaSobreCifradoYSeDeshace) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  Conexion c(ruta, kClave);
  llenar(c, 80);
  ASSERT_EQ(c.exec("PRAGMA synchronous = OFF; PRAGMA cache_size = 5; BEGIN;"
                   "UPDATE t SET cuerpo = 'cambio' || cuerpo, etiqueta = 'cambio' || etiqueta;"),
            "");
  // The file as a crash in the middle of the transaction leaves it: pages already
  // spilled into the database, their originals in the journal.
  ASSERT_TRUE(fs::exists(ruta + "-journal"));
  Carpeta copia;
  for (const auto& e : fs::directory_iterator(t.ruta()))
    fs::copy_file(e.path(), copia.ruta() / e.path().filename());
  const auto base = leer_archivo(ruta);
  EXPECT_FALSE(contiene(leer_archivo(ruta + "-journal"), kMarcador));
  Informe j = verificar_diario(ruta + "-journal", kClave, std::vector<unsigned char>(base.begin(), base.begin() + 16));
  EXPECT_TRUE(j.ok) << j.falla;
  EXPECT_GT(j.marcos, 10u);
  Conexion r(copia / "base.db", kClave);
  std::string error;
  EXPECT_EQ(r.filas("SELECT count(*), sum(etiqueta LIKE 'cambio%') FROM t", &error), "80|0") << error;
  EXPECT_EQ(r.filas("PRAGMA integrity_check", &error), "ok") << error;
  EXPECT_FALSE(fs::exists(copia / "base.db-journal"));
}

TEST(Formato, UnByteCambiadoEnCualquierPaginaEsUnErrorNuncaDatos) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  {
    Conexion c(ruta, kClave);
    llenar(c, 30);
  }
  const auto original = leer_archivo(ruta);
  const std::size_t paginas = original.size() / 4096;
  ASSERT_GT(paginas, 5u);
  for (std::size_t p = 0; p < paginas; ++p) {
    for (std::size_t dentro : {std::size_t{100}, std::size_t{4095}}) {  // content, HMAC
      auto danado = original;
      danado[p * 4096 + dentro] ^= 0x01;
      escribir_archivo(ruta, danado);
      Conexion c(ruta, kClave);
      std::string e1, e2;
      std::string todo = c.filas("SELECT etiqueta, cuerpo FROM t", &e1);
      std::string ic = c.filas("PRAGMA integrity_check", &e2);
      EXPECT_TRUE(!e1.empty() || !e2.empty() || ic != "ok") << "página " << p + 1;
      if (p == 0) {
        EXPECT_EQ(e1, "file is not a database");
      }
    }
  }
  escribir_archivo(ruta, original);
  Conexion c(ruta, kClave);
  std::string error;
  EXPECT_EQ(c.filas("SELECT count(*) FROM t", &error), "30") << error;
}

TEST(Formato, GuardasDelCodec) {
  Carpeta t;
  {
    // Without the 80 reserved bytes a page is never written.
    const std::string ruta = t / "sin_reserva.db";
    Conexion c(ruta, std::nullopt);
    ASSERT_EQ(c.exec("PRAGMA key = \"" + kClave + "\";"), "");
    EXPECT_NE(c.exec("CREATE TABLE t(x); INSERT INTO t VALUES ('" + kMarcador + "');"), "");
    EXPECT_FALSE(contiene(leer_archivo(ruta), kMarcador));
  }
  const std::string ruta = t / "base.db";
  Conexion c(ruta, kClave);
  ASSERT_EQ(c.exec("CREATE TABLE t(x);"), "");
  struct Caso {
    std::string sql;
    bool acepta;
  };
  for (const Caso& caso : std::initializer_list<Caso>{
           {"PRAGMA cipher_page_size = 1024;", false},
           {"PRAGMA cipher_kdf_iter = 1;", false},
           {"PRAGMA rekey = 'otra';", false},
           {"PRAGMA page_size = 1024;", false},
           {"PRAGMA page_size = 4096;", true},
           // Temporary files would hold plaintext: only memory is allowed.
           {"PRAGMA temp_store = FILE; CREATE TEMP TABLE tt(x); PRAGMA temp.cache_size = 2;"
            "INSERT INTO tt WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
            " WHERE i < 300) SELECT printf('%.3000c', 'z') FROM n;", false},
           {"DROP TABLE IF EXISTS temp.tt; PRAGMA temp_store = MEMORY; CREATE TEMP TABLE tt(x);",
            true},
           // mmap never hands out ciphertext: reads still decrypt.
           {"PRAGMA mmap_size = 1048576; INSERT INTO t SELECT x FROM t;", true},
       }) {
    EXPECT_EQ(c.exec(caso.sql).empty(), caso.acepta) << caso.sql;
  }
  std::string error;
  std::string version = c.filas("PRAGMA cipher_version", &error);
  EXPECT_NE(version.find('.'), std::string::npos);
  EXPECT_EQ(version.find("community"), std::string::npos);
  // A second key is refused, and the handle goes on writing under its own.
  EXPECT_EQ(c.filas("PRAGMA key = 'otra'", &error), "");
  EXPECT_EQ(error, "key: la base ya tiene su clave; no se cambia ni se da dos veces");
  ASSERT_EQ(c.exec("INSERT INTO t VALUES ('tras la segunda clave');"), "");
  EXPECT_TRUE(verificar_base(ruta, kClave).ok);
}

}  // namespace
