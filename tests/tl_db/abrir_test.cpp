// The opening of the encrypted database and the one-time conversion, with their texts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "cifrado_comun.h"
#include "tl_db/abrir.h"
#include "tl_db/conversion_prueba.h"

namespace {

using namespace prueba_cifrado;

const std::string kClave = "x'ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100'";
const char* const kNoAbre = " no abre con esta clave (¿base en claro sin migrar, o clave equivocada?)";

bool empieza_en_claro(const std::string& ruta) {
  auto d = leer_archivo(ruta);
  return d.size() >= 16 && std::string(d.begin(), d.begin() + 15) == "SQLite format 3";
}

// A plain database written by stock SQLite (default VFS).
struct Plana {
  sqlite3* c = nullptr;
  explicit Plana(const std::string& ruta) { sqlite3_open(ruta.c_str(), &c); }
  ~Plana() { sqlite3_close(c); }
  void exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
  }
};

TEST(Textos, CitarContextoYRutaTemporal) {
  EXPECT_EQ(tl_db::citar_literal("it's 'x'"), "it''s ''x''");
  EXPECT_EQ(tl_db::con_contexto("paso", "causa"), "paso: causa");
  struct Caso {
    const char* ruta;
    const char* temporal;
  };
  for (const Caso& c : {Caso{"/d/lunvare.db", "/d/lunvare.db.cifrando"},
                        Caso{"/d/base", "/d/base.db.cifrando"},
                        Caso{"/d/x.sqlite", "/d/x.db.cifrando"},
                        Caso{"/d.e/base", "/d.e/base.db.cifrando"},
                        Caso{"/d/.oculta", "/d/.oculta.db.cifrando"}})
    EXPECT_EQ(tl_db::ruta_temporal(c.ruta), c.temporal);
}

TEST(Abrir, UnArchivoQueFaltaSeCreaCifradoYListo) {
  Carpeta t;
  const std::string ruta = t / "nueva.db";
  auto nada = tl_db::migrar_a_cifrada(ruta, kClave);
  ASSERT_TRUE(nada) << nada.error();
  EXPECT_FALSE(nada->has_value());
  auto bd = tl_db::abrir(ruta, kClave);
  ASSERT_TRUE(bd) << bd.error();
  EXPECT_EQ((*bd)->ruta(), ruta);
  const std::pair<const char*, std::string> pragmas[] = {
      {"journal_mode", "\"wal\""}, {"temp_store", "2"}, {"foreign_keys", "1"},
      {"cache_size", std::to_string(-tl_db::kCacheKiB)}};
  for (const auto& [pragma, esperado] : pragmas) {
    auto r = (*bd)->consultar(std::string("PRAGMA ") + pragma);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)[0][pragma].dump(), esperado) << pragma;
  }
  ASSERT_TRUE((*bd)->ejecutar("CREATE TABLE t(x)"));
  bd->reset();
  EXPECT_FALSE(empieza_en_claro(ruta));
  EXPECT_TRUE(verificar_base(ruta, kClave).ok);
  // Reopened with its key it holds its table; with another it does not open.
  auto otra = tl_db::abrir(ruta, std::string_view("otra clave"));
  ASSERT_FALSE(otra);
  EXPECT_EQ(otra.error(), ruta + kNoAbre);
  auto de_nuevo = tl_db::abrir(ruta, kClave);
  ASSERT_TRUE(de_nuevo) << de_nuevo.error();
  EXPECT_EQ((*(*de_nuevo)->consultar("SELECT count(*) AS n FROM sqlite_schema"))[0]["n"], 1);
}

TEST(Abrir, LosFallosDeLaApertura) {
  Carpeta t;
  // A file shorter than 16 bytes: nothing to convert, and the key does not open it.
  const std::string corta = t / "corta.db";
  escribir_archivo(corta, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  auto nada = tl_db::migrar_a_cifrada(corta, kClave);
  ASSERT_TRUE(nada);
  EXPECT_FALSE(nada->has_value());
  auto r = tl_db::abrir(corta, kClave);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), corta + kNoAbre);
  EXPECT_EQ(leer_archivo(corta).size(), 10u);  // and it was left alone

  // A plain database read with a key fails the same way.
  const std::string plana = t / "plana.db";
  { Plana(plana).exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);"); }
  r = tl_db::abrir(plana, kClave);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), plana + kNoAbre);
  EXPECT_TRUE(empieza_en_claro(plana));

  // An engine that does not answer cipher_version (no codec under the handle).
  r = tl_db::abrir(":memory:", kClave);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "el binario no es SQLCipher (cipher_version=''): la clave no cifraría nada");

  // A folder that does not exist.
  r = tl_db::abrir(t / "no/existe.db", kClave);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "open: unable to open database file: " + (t / "no/existe.db").string());

  // A file that is not a loadable extension.
  const std::string falsa = t / "falsa.so";
  escribir_archivo(falsa, {'n', 'o'});
  r = tl_db::abrir(t / "ext.db", kClave, falsa);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("load_extension: ", 0), 0u) << r.error();
  EXPECT_GT(r.error().size(), std::string("load_extension: ").size());
}

TEST(Abrir, UnEsquemaDanadoNoSeTomaPorUnaClaveEquivocada) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  {
    auto bd = tl_db::abrir(ruta, kClave);
    ASSERT_TRUE(bd) << bd.error();
    ASSERT_TRUE((*bd)->ejecutar("CREATE TABLE t(x)"));
  }
  {
    // Edited by hand on a handle of its own, as no shared handle lets anybody do.
    Conexion c(ruta, kClave);
    ASSERT_EQ(c.exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE TABLE t(' WHERE name = 't';"),
              "");
  }
  auto r = tl_db::abrir(ruta, kClave);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind(ruta + " abre con esta clave pero está dañada: malformed database schema (t)", 0), 0u)
      << r.error();
  // Another key still reads as no database at all.
  r = tl_db::abrir(ruta, std::string_view("otra clave"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ruta + kNoAbre);
}

TEST(Abrir, UnaClaveConComillasYSinCifradoDebajo) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  auto bd = tl_db::abrir(ruta, std::string_view("it's a key"));
  ASSERT_TRUE(bd) << bd.error();
  ASSERT_TRUE((*bd)->ejecutar("CREATE TABLE t(x)"));
  bd->reset();
  EXPECT_TRUE(verificar_base(ruta, "it's a key").ok);
  // Without a key the steps of the key are skipped: a plain WAL database.
  auto plana = tl_db::abrir(t / "plana.db", std::nullopt);
  ASSERT_TRUE(plana) << plana.error();
  ASSERT_TRUE((*plana)->ejecutar("CREATE TABLE t(x)"));
  plana->reset();
  EXPECT_TRUE(empieza_en_claro(t / "plana.db"));
}

TEST(Abrir, VariosHilosAbrenALaVez) {
  // The first openings of the process register the codec from several threads at once.
  Carpeta t;
  std::vector<std::string> errores(8);
  std::vector<std::thread> hilos;
  for (std::size_t i = 0; i < errores.size(); ++i) {
    hilos.emplace_back([&, i] {
      const std::string ruta = t / ("h" + std::to_string(i) + ".db");
      auto bd = tl_db::abrir(ruta, kClave);
      if (!bd) {
        errores[i] = bd.error();
        return;
      }
      for (int k = 0; k < 20; ++k)
        if (auto r = (*bd)->ejecutar(k == 0 ? "CREATE TABLE t(x)" : "INSERT INTO t VALUES (1)"); !r)
          errores[i] = r.error();
      auto n = (*bd)->consultar("SELECT count(*) AS n FROM t");
      if (!n || (*n)[0]["n"] != 19) errores[i] = "cuenta";
    });
  }
  for (auto& h : hilos) h.join();
  for (const auto& e : errores) EXPECT_EQ(e, "");
  for (std::size_t i = 0; i < errores.size(); ++i)
    EXPECT_TRUE(verificar_base(t / ("h" + std::to_string(i) + ".db"), kClave).ok);
}

// A plain database at user version 7 with 12 tables, its last rows only in its WAL,
// in 1024-byte pages (the copy must come out in 4096-byte ones).
void crear_plana(const std::string& ruta) {
  Plana p(ruta);
  p.exec("PRAGMA page_size = 1024; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
  for (int i = 0; i < 12; ++i)
    p.exec("CREATE TABLE t" + std::to_string(i) + "(id INTEGER PRIMARY KEY, v TEXT);");
  p.exec("CREATE INDEX t0_v ON t0(v); CREATE VIEW vista AS SELECT * FROM t0;"
         "CREATE TRIGGER tr AFTER INSERT ON t1 BEGIN INSERT INTO t2(v) VALUES (new.v); END;"
         "PRAGMA wal_checkpoint(TRUNCATE);");
  p.exec("INSERT INTO t0(v) VALUES ('solo en el wal'), (printf('%.9000c', 'w'));"
         "INSERT INTO t1(v) VALUES ('disparo'); PRAGMA user_version = 7;");
  sqlite3_db_config(p.c, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

TEST(Conversion, UnaBasePlanaPasaACifradaSinDejarRestos) {
  Carpeta t;
  const std::string ruta = t / "lunvare.db";
  crear_plana(ruta);
  ASSERT_TRUE(fs::exists(ruta + "-wal"));
  // A copy left by an interrupted earlier attempt is deleted first.
  escribir_archivo(tl_db::ruta_temporal(ruta), {'b', 'a', 's', 'u', 'r', 'a'});
  auto r = tl_db::migrar_a_cifrada(ruta, kClave);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ(**r, (tl_db::Lectura{7, 12}));
  std::vector<std::string> nombres;
  for (const auto& e : fs::directory_iterator(t.ruta())) nombres.push_back(e.path().filename().string());
  EXPECT_EQ(nombres, std::vector<std::string>{"lunvare.db"});
  EXPECT_FALSE(empieza_en_claro(ruta));
  EXPECT_TRUE(verificar_base(ruta, kClave).ok);

  auto bd = tl_db::abrir(ruta, kClave);
  ASSERT_TRUE(bd) << bd.error();
  auto filas = (*bd)->consultar("SELECT v FROM vista ORDER BY id LIMIT 1");
  ASSERT_TRUE(filas) << filas.error();
  EXPECT_EQ((*filas)[0]["v"], "solo en el wal");
  auto disparo = (*bd)->consultar("SELECT v FROM t2");
  ASSERT_TRUE(disparo);
  EXPECT_EQ((*disparo)[0]["v"], "disparo");
  auto ic = (*bd)->consultar("PRAGMA integrity_check");
  EXPECT_EQ((*ic)[0]["integrity_check"], "ok");
  bd->reset();
  // Converted once: the next attempt has nothing to do.
  auto otra = tl_db::migrar_a_cifrada(ruta, kClave);
  ASSERT_TRUE(otra);
  EXPECT_FALSE(otra->has_value());
}

int renombrar_falla(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST(Conversion, SiElRenombradoFallaLaBasePlanaSigueSiendoLaBase) {
  Carpeta t;
  const std::string ruta = t / "lunvare.db";
  crear_plana(ruta);
  tl_db::prueba::renombrar = renombrar_falla;
  auto r = tl_db::migrar_a_cifrada(ruta, kClave);
  tl_db::prueba::renombrar = ::rename;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "migración: rename: " + std::string(std::strerror(EXDEV)));
  EXPECT_TRUE(empieza_en_claro(ruta));
  EXPECT_TRUE(fs::exists(tl_db::ruta_temporal(ruta)));
  {
    Plana p(ruta);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(p.c, "SELECT count(*) FROM t0", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 2);
    sqlite3_finalize(s);
  }
  // The next attempt replaces the leftover copy and converts.
  auto otra = tl_db::migrar_a_cifrada(ruta, kClave);
  ASSERT_TRUE(otra) << otra.error();
  ASSERT_TRUE(otra->has_value());
  EXPECT_FALSE(fs::exists(tl_db::ruta_temporal(ruta)));
  EXPECT_FALSE(empieza_en_claro(ruta));
}

// A plain database of about `megas` MB: rows of random text, with an index when asked,
// and `cache` as its suggested cache size (pages).
void crear_grande(const std::string& ruta, int megas, bool con_indice, int cache) {
  Plana p(ruta);
  p.exec("PRAGMA default_cache_size = " + std::to_string(cache) + ";"
         "CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT, v TEXT); PRAGMA user_version = 34;");
  if (con_indice) p.exec("CREATE INDEX t_k ON t(k);");
  p.exec("BEGIN; INSERT INTO t(k, v) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
         " WHERE i < " + std::to_string(megas * 1000) + ") SELECT hex(randomblob(8)), hex(randomblob(480))"
         " FROM n; COMMIT;");
}

// What the database holds, in one line (the same on the plain file and its copy).
std::string resumen(sqlite3* c) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(c,
                     "SELECT count(*) || '|' || sum(length(v)) || '|' || "
                     "sum(id * unicode(substr(v, 1 + id % 900, 1))) || '|' || "
                     "(SELECT group_concat(k, '') FROM (SELECT k FROM t ORDER BY k LIMIT 50)) FROM t",
                     -1, &s, nullptr);
  std::string r = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                                                : std::string("error: ") + sqlite3_errmsg(c);
  sqlite3_finalize(s);
  return r;
}

std::vector<std::string> nombres_en(const fs::path& carpeta) {
  std::vector<std::string> nombres;
  for (const auto& e : fs::directory_iterator(carpeta)) nombres.push_back(e.path().filename().string());
  std::sort(nombres.begin(), nombres.end());
  return nombres;
}

TEST(Conversion, BasesMayoresQueLaCacheSeConviertenEnteras) {
  struct Caso {
    int megas;
    int cache;  // the plain file's suggested cache, in pages
  };
  for (const Caso& caso : {Caso{1, 2000}, Caso{5, 2000}, Caso{50, 64}}) {
    SCOPED_TRACE(std::to_string(caso.megas) + " MB");
    Carpeta t;
    const std::string ruta = t / "lunvare.db";
    crear_grande(ruta, caso.megas, true, caso.cache);
    ASSERT_GT(fs::file_size(ruta), static_cast<std::uintmax_t>(caso.megas) * 1000 * 1000);
    std::string antes;
    {
      Plana p(ruta);
      antes = resumen(p.c);
    }
    auto r = tl_db::migrar_a_cifrada(ruta, kClave);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(r->has_value());
    EXPECT_EQ(**r, (tl_db::Lectura{34, 1}));
    EXPECT_EQ(nombres_en(t.ruta()), std::vector<std::string>{"lunvare.db"});
    Conexion c(ruta, kClave);
    EXPECT_EQ(resumen(c.c), antes);
    std::string error;
    EXPECT_EQ(c.filas("PRAGMA integrity_check", &error), "ok") << error;
  }
}

TEST(Conversion, UnaCopiaQueFallaAMitadNoDejaNada) {
  Carpeta t;
  const std::string ruta = t / "lunvare.db";
  crear_grande(ruta, 5, false, 2000);
  // Damage a page of the table in the second half: the copy fails after it has begun.
  auto datos = leer_archivo(ruta);
  const std::size_t pagina = datos.size() / 4096 * 3 / 4;
  std::fill(datos.begin() + static_cast<std::ptrdiff_t>(pagina * 4096),
            datos.begin() + static_cast<std::ptrdiff_t>((pagina + 1) * 4096), 0xff);
  escribir_archivo(ruta, datos);
  auto r = tl_db::migrar_a_cifrada(ruta, kClave);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "migración: sqlcipher_export falló: database disk image is malformed");
  EXPECT_EQ(nombres_en(t.ruta()), std::vector<std::string>{"lunvare.db"});
  EXPECT_TRUE(leer_archivo(ruta) == datos);
}

TEST(Conversion, ReleerLaCopiaConOtraClaveFallaSinMoverNada) {
  Carpeta t;
  const std::string ruta = t / "copia.db";
  { Conexion c(ruta, kClave); ASSERT_EQ(c.exec("CREATE TABLE t(x);"), ""); }
  auto bien = tl_db::releer_cifrada(ruta, kClave);
  ASSERT_TRUE(bien) << bien.error();
  EXPECT_EQ(*bien, (tl_db::Lectura{0, 1}));
  auto mal = tl_db::releer_cifrada(ruta, "otra");
  ASSERT_FALSE(mal);
  EXPECT_EQ(mal.error(), "migración: user_version de la cifrada: file is not a database");
}

}  // namespace
