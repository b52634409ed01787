// The key of an encrypted database and what it reaches: a wrong key over a hot journal,
// the key pragmas, files written from an encrypted database, temporary files, damage.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "cifrado_comun.h"
#include "tl_db/abrir.h"

namespace {

using namespace prueba_cifrado;

const std::string kClave = "x'5f4e3d2c1b0a69788796a5b4c3d2e1f05f4e3d2c1b0a69788796a5b4c3d2e1f0'";
const std::string kOtra = "x'aa4e3d2c1b0a69788796a5b4c3d2e1f05f4e3d2c1b0a69788796a5b4c3d2e1f0'";
const std::string kMarcador = "MARCADOR-QUE-NO-SALE-9c1d";
const char* const kNoAbre = " no abre con esta clave (¿base en claro sin migrar, o clave equivocada?)";

bool contiene(const std::vector<unsigned char>& datos, const std::string& texto) {
  return std::search(datos.begin(), datos.end(), texto.begin(), texto.end()) != datos.end();
}

// The first column of the first row, as text ("" when there is none).
std::string uno(tl_db::Db& bd, const std::string& sql) {
  auto r = bd.consultar(sql);
  if (!r) return "error: " + r.error();
  if (r->empty()) return "";
  const auto& v = r->front().begin().value();
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// A writer in DELETE mode, killed in the middle of a transaction that has already
// spilled changed pages into the database: their originals are only in the journal.
void dejar_diario_caliente(const std::string& ruta, int filas) {
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    close(tubo[0]);
    Conexion c(ruta, kClave);
    std::string e = c.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); BEGIN;");
    for (int i = 0; i < filas && e.empty(); ++i)
      e = c.exec("INSERT INTO t(v) VALUES (printf('%.700c', char(97 + " + std::to_string(i % 26) + ")));");
    if (e.empty()) e = c.exec("COMMIT; PRAGMA cache_size = 5; BEGIN; UPDATE t SET v = 'cambiada' || v;");
    if (!e.empty()) _exit(2);
    if (write(tubo[1], "x", 1) != 1) _exit(3);
    pause();
    _exit(4);
  }
  close(tubo[1]);
  char listo = 0;
  ASSERT_EQ(read(tubo[0], &listo, 1), 1) << "the writer failed before its transaction";
  close(tubo[0]);
  kill(hijo, SIGKILL);
  int estado = 0;
  waitpid(hijo, &estado, 0);
  ASSERT_TRUE(WIFSIGNALED(estado));
}

TEST(DiarioCaliente, UnaClaveEquivocadaNoLoReproduceNiLoBorra) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  constexpr int kFilas = 120;
  dejar_diario_caliente(ruta, kFilas);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(fs::exists(ruta + "-journal"));
  const auto diario = leer_archivo(ruta + "-journal");
  const auto base = leer_archivo(ruta);
  for (const std::string& equivocada : {kOtra, std::string("una frase equivocada")}) {
    auto mal = tl_db::abrir(ruta, equivocada);
    ASSERT_FALSE(mal);
    EXPECT_EQ(mal.error(), ruta + kNoAbre);
    ASSERT_TRUE(fs::exists(ruta + "-journal"));
    EXPECT_TRUE(leer_archivo(ruta + "-journal") == diario) << "the journal changed";
    EXPECT_TRUE(leer_archivo(ruta) == base) << "the database changed";
  }
  auto bd = tl_db::abrir(ruta, kClave);
  ASSERT_TRUE(bd) << bd.error();
  EXPECT_EQ(uno(**bd, "SELECT count(*) FROM t"), std::to_string(kFilas));
  EXPECT_EQ(uno(**bd, "SELECT count(*) FROM t WHERE v LIKE 'cambiada%' OR length(v) <> 700"), "0");
  EXPECT_EQ(uno(**bd, "PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(fs::exists(ruta + "-journal"));
}

TEST(Pragmas, LasOtrasFormasDeLaClaveSeRechazanConOSinClave) {
  Carpeta t;
  struct Lado {
    std::string nombre;
    std::optional<std::string> clave;
  };
  for (const Lado& lado : {Lado{"plana.db", std::nullopt}, Lado{"cifrada.db", kClave}}) {
    const std::string ruta = t / lado.nombre;
    {
      auto bd = tl_db::abrir(ruta, lado.clave);
      ASSERT_TRUE(bd) << bd.error();
      ASSERT_TRUE((*bd)->ejecutar("CREATE TABLE t(v TEXT)"));
      for (const std::string sql :
           {"PRAGMA hexkey = '00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'",
            "PRAGMA textkey = 'una frase'", "PRAGMA rekey = 'otra'", "PRAGMA hexrekey = '0011'",
            "PRAGMA main.textkey = 'una frase'", "PRAGMA cipher_compatibility = 3",
            "PRAGMA cipher_plaintext_header_size = 32"}) {
        auto por_consulta = (*bd)->consultar(sql);
        ASSERT_FALSE(por_consulta) << sql << " on " << lado.nombre;
        EXPECT_NE(por_consulta.error().find("no se admite"), std::string::npos) << por_consulta.error();
        auto por_ejecucion = (*bd)->ejecutar(sql);
        ASSERT_FALSE(por_ejecucion) << sql;
        EXPECT_NE(por_ejecucion.error().find("no se admite"), std::string::npos) << por_ejecucion.error();
      }
      // A second key on a keyed handle is refused by both roads; the handle keeps its own.
      if (lado.clave) {
        for (int via = 0; via < 2; ++via) {
          const std::string sql = "PRAGMA key = 'una segunda clave'";
          std::string error = via == 0 ? (*bd)->consultar(sql).error() : (*bd)->ejecutar(sql).error();
          EXPECT_NE(error.find("ya tiene su clave"), std::string::npos) << error;
        }
      }
      ASSERT_TRUE((*bd)->ejecutar("INSERT INTO t VALUES (?1)", {kMarcador}));
    }
    if (!lado.clave) continue;
    EXPECT_FALSE(contiene(leer_archivo(ruta), kMarcador));
    EXPECT_FALSE(contiene(leer_archivo(ruta + "-wal"), kMarcador));
    auto de_nuevo = tl_db::abrir(ruta, lado.clave);
    ASSERT_TRUE(de_nuevo) << de_nuevo.error();
    EXPECT_EQ(uno(**de_nuevo, "SELECT v FROM t"), kMarcador);
    de_nuevo->reset();
    EXPECT_TRUE(verificar_base(ruta, *lado.clave).ok);
    EXPECT_FALSE(tl_db::abrir(ruta, std::string_view("una segunda clave")));
  }
}

TEST(Adjuntas, LoQueSaleDeUnaBaseCifradaSaleCifrado) {
  // On a keyed handle that tl_db watches (the shared handle refuses attaching altogether),
  // whatever comes before the statement's own text.
  Carpeta t;
  const std::string ruta = t / "base.db";
  auto c = std::make_unique<Conexion>(ruta, kClave);
  ASSERT_EQ(c->exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('" + kMarcador + "-principal');"), "");
  struct Caso {
    std::string esquema, sql, clave;  // clave empty: refused
  };
  auto en = [&](const std::string& n) { return (t / (n + ".db")).string(); };
  const Caso casos[] = {
      {"x", "ATTACH '" + en("x") + "' AS x", kClave},
      {"y", "ATTACH DATABASE '" + en("y") + "' AS y KEY 'otra clave'", "otra clave"},
      {"u", "/* nota */ ATTACH '" + en("u") + "' AS u", kClave},
      {"v", "-- nota\nATTACH DATABASE '" + en("v") + "' AS v KEY 'otra clave'", "otra clave"},
      {"z", "ATTACH '" + en("z") + "' AS z KEY ''", ""},
      {"w", "-- nota\nATTACH '" + en("w") + "' AS w KEY ''", ""},
      {"q", "/* nota */ ATTACH '" + en("q") + "' AS q KEY ''", ""},
      {"p", "ATTACH '" + en("p") + "' AS key KEY ?1", ""},
  };
  for (const Caso& caso : casos) {
    const std::string archivo = en(caso.esquema);
    std::string error = c->exec(caso.sql);
    if (caso.clave.empty()) {
      EXPECT_NE(error, "") << caso.sql;
      EXPECT_FALSE(fs::exists(archivo) && fs::file_size(archivo) > 0) << caso.sql;
      continue;
    }
    ASSERT_EQ(error, "") << caso.sql;
    const std::string& e = caso.esquema;
    ASSERT_EQ(c->exec("CREATE TABLE " + e + ".a(v TEXT); INSERT INTO " + e + ".a SELECT v || '-" + e +
                      "' FROM t; DETACH " + e + ";"),
              "");
    Informe i = verificar_base(archivo, caso.clave);
    EXPECT_TRUE(i.ok) << archivo << ": " << i.falla;
  }
  const std::string copias[] = {t / "copia.db", t / "copia-linea.db", t / "copia-bloque.db"};
  ASSERT_EQ(c->exec("VACUUM INTO '" + copias[0] + "'"), "");
  ASSERT_EQ(c->exec("-- nota\nVACUUM INTO '" + copias[1] + "'"), "");
  ASSERT_EQ(c->exec("/* nota */ VACUUM INTO '" + copias[2] + "'"), "");
  c.reset();
  for (const auto& e : fs::directory_iterator(t.ruta()))
    EXPECT_FALSE(contiene(leer_archivo(e.path().string()), kMarcador)) << e.path();
  for (const std::string& copia : copias) {
    Informe i = verificar_base(copia, kClave);
    EXPECT_TRUE(i.ok) << copia << ": " << i.falla;
    auto otra = tl_db::abrir(copia, kClave);
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_EQ(uno(**otra, "SELECT v FROM t"), kMarcador + "-principal");
    EXPECT_EQ(uno(**otra, "PRAGMA integrity_check"), "ok");
  }
}

// A temporary table big enough for its own file when temp_store is FILE.
const char* const kTemporalEnArchivo =
    "PRAGMA temp_store = FILE; CREATE TEMP TABLE tt(x); PRAGMA temp.cache_size = 2;"
    "INSERT INTO tt WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
    " WHERE i < 300) SELECT printf('%.3000c', 'z') FROM n;";

TEST(Temporales, UnaConexionEnClaroLosConservaMientrasOtraCifradaEstaAbierta) {
  Carpeta t;
  Conexion plana(t / "plana.db", std::nullopt);
  // Refused to the keyed one whatever comes before the statement's own text.
  for (const char* antes : {"", "-- nota\n", "/* nota */ "}) {
    Conexion cifrada(t / "cifrada.db", kClave);
    ASSERT_EQ(cifrada.exec("CREATE TABLE IF NOT EXISTS t(x);"), "");
    EXPECT_EQ(plana.exec("DROP TABLE IF EXISTS temp.tt; " + std::string(kTemporalEnArchivo)), "");
    std::string sql = kTemporalEnArchivo;
    for (const char* sentencia : {"CREATE TEMP", "INSERT"}) sql.insert(sql.find(sentencia), antes);
    EXPECT_EQ(cifrada.exec(sql), "unable to open database file") << sql;
  }
}

TEST(Danos, CadaPaginaDanadaEsCorrupcionConSuNumero) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  {
    Conexion c(ruta, kClave);
    ASSERT_EQ(c.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"), "");
    for (int i = 0; i < 40; ++i)
      ASSERT_EQ(c.exec("INSERT INTO t(v) VALUES (printf('%.3000c', 'q'));"), "");
  }
  auto datos = leer_archivo(ruta);
  ASSERT_GT(datos.size() / 4096, 30u);
  for (std::size_t pagina : {std::size_t{7}, std::size_t{19}}) datos[(pagina - 1) * 4096 + 200] ^= 0x40;
  escribir_archivo(ruta, datos);
  Conexion c(ruta, kClave);
  std::string error;
  std::string informe = c.filas("PRAGMA integrity_check", &error);
  for (const char* pagina : {"Page 7: unable to get the page", "Page 19: unable to get the page"})
    EXPECT_NE(informe.find(pagina), std::string::npos) << informe;
  // Its later table scan meets the damage too: corruption, as on a damaged plain file.
  EXPECT_TRUE(error.empty() || error == "database disk image is malformed") << error;
  c.filas("SELECT sum(length(v)) FROM t", &error);
  EXPECT_EQ(error, "database disk image is malformed");
}

}  // namespace
