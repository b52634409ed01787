// The codec under load: the same random statements on a plain and on an encrypted
// database give the same results, and a writer killed at random points never loses a
// committed transaction nor leaves a damaged file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "cifrado_comun.h"
#include "tl_db/abrir.h"

namespace {

using namespace prueba_cifrado;

const std::string kClave = "x'0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0'";

unsigned semilla() {
  const char* s = std::getenv("TL_SEMILLA");
  return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20261215u;
}

// One database under test: a handle on the default VFS (plain) or keyed on the codec.
struct Lado {
  std::string ruta;
  bool cifrada;
  sqlite3* c = nullptr;
  Lado(std::string r, bool cif) : ruta(std::move(r)), cifrada(cif) { abrir(); }
  ~Lado() { sqlite3_close_v2(c); }
  void abrir() {
    sqlite3_close_v2(c);
    c = nullptr;
    if (cifrada) {
      auto bd = tl_db::abrir(ruta, kClave);  // proves the opening each time too
      ASSERT_TRUE(bd) << bd.error();
      bd->reset();
      sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE, "tl_cifrado");
      exec("PRAGMA key = \"" + kClave + "\"; PRAGMA temp_store = MEMORY;");
    } else {
      sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
      exec("PRAGMA journal_mode = WAL;");
    }
    // Durability is not what is compared here: no waiting for the disk.
    exec("PRAGMA cache_size = 8; PRAGMA wal_autocheckpoint = 25; PRAGMA synchronous = OFF;");
  }
  // The statement's outcome: its rows, or its error, as text.
  std::string exec(const std::string& sql, const std::string& texto = {}) {
    std::string r;
    const char* resto = sql.c_str();
    while (*resto) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(c, resto, -1, &s, &resto) != SQLITE_OK) return "error";
      if (s == nullptr) break;
      if (sqlite3_bind_parameter_count(s) > 0)
        sqlite3_bind_text(s, 1, texto.data(), static_cast<int>(texto.size()), SQLITE_TRANSIENT);
      int rc;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
          const auto* t = sqlite3_column_text(s, i);
          r += t ? reinterpret_cast<const char*>(t) : "NULL";
          r += '|';
        }
        r += '\n';
      }
      sqlite3_finalize(s);
      if (rc != SQLITE_DONE) return r + "error";
    }
    return r;
  }
};

TEST(Diferencial, LaMismaSecuenciaDaLoMismoEnClaroYCifrada) {
  Carpeta t;
  Lado plana(t / "plana.db", false), cifrada(t / "cifrada.db", true);
  const unsigned s = semilla();
  SCOPED_TRACE("TL_SEMILLA=" + std::to_string(s));
  std::mt19937 azar(s);
  auto uno = [&](int n) { return static_cast<int>(azar() % static_cast<unsigned>(n)); };
  auto texto = [&] {
    const int largo = uno(4) == 0 ? uno(12000) : uno(300);  // a quarter overflow a page
    std::string v(static_cast<std::size_t>(largo), ' ');
    for (auto& ch : v) ch = static_cast<char>('a' + uno(26));
    return v;
  };
  auto ambos = [&](const std::string& sql, const std::string& valor = {}) {
    std::string a = plana.exec(sql, valor), b = cifrada.exec(sql, valor);
    ASSERT_EQ(a, b) << sql;
  };
  // A checkpoint's frame counts differ (80 reserved bytes per page make more pages):
  // only its success is compared.
  auto punto = [&](const std::string& sql) {
    ASSERT_EQ(plana.exec(sql).ends_with("error"), cifrada.exec(sql).ends_with("error")) << sql;
  };
  const std::string resumen =
      "SELECT count(*), total(length(v)), group_concat(id || ':' || substr(v, 1 + length(v) / 2, 8))"
      " FROM (SELECT * FROM t ORDER BY id);";
  ambos("CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT, v TEXT); CREATE INDEX t_k ON t(k);");
  for (int paso = 0; paso < 500 && !HasFatalFailure(); ++paso) {
    switch (uno(20)) {
      case 0: punto("PRAGMA wal_checkpoint(PASSIVE);"); break;
      case 1: punto("PRAGMA wal_checkpoint(TRUNCATE);"); break;
      case 2: ambos("VACUUM;"); break;
      case 3:
        plana.abrir();
        cifrada.abrir();
        break;
      case 4: ambos("DELETE FROM t WHERE id % 7 = " + std::to_string(uno(7)) + ";"); break;
      case 5: ambos(uno(2) ? "BEGIN;" : "COMMIT;"); break;
      case 6: ambos("ROLLBACK;"); break;
      case 7: ambos(resumen); break;
      case 8: case 9: case 10:
        ambos("UPDATE t SET v = ?1 WHERE id = " + std::to_string(uno(400)) + ";", texto());
        break;
      default:
        ambos("INSERT OR REPLACE INTO t(id, k, v) VALUES (" + std::to_string(uno(400)) + ", '" +
                  std::to_string(uno(50)) + "', ?1);",
              texto());
    }
  }
  ambos("COMMIT;");
  ambos(resumen);
  ambos("SELECT k, count(*) FROM t INDEXED BY t_k GROUP BY k;");
  EXPECT_EQ(cifrada.exec("PRAGMA integrity_check;"), "ok|\n");
  EXPECT_EQ(plana.exec("PRAGMA integrity_check;"), "ok|\n");
}

TEST(Diferencial, DosConexionesSeTurnanSobreElMismoWal) {
  // Each handle keeps its own cache of the checksum chain; the other one appends,
  // checkpoints and restarts the log under it.
  Carpeta t;
  const std::string ruta = t / "base.db";
  Lado a(ruta, true), b(ruta, true);
  ASSERT_EQ(a.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"), "");
  std::mt19937 azar(semilla());
  std::int64_t filas = 0, largo = 0;
  for (int paso = 0; paso < 300; ++paso) {
    Lado& quien = azar() % 2 ? a : b;
    switch (azar() % 8) {
      case 0: ASSERT_FALSE(quien.exec("PRAGMA wal_checkpoint(RESTART);").ends_with("error")); break;
      case 1: ASSERT_FALSE(quien.exec("PRAGMA wal_checkpoint(PASSIVE);").ends_with("error")); break;
      default: {
        const auto n = static_cast<std::size_t>(azar() % 6000);
        ASSERT_EQ(quien.exec("INSERT INTO t(v) VALUES (?1);", std::string(n, 'z')), "");
        ++filas;
        largo += static_cast<std::int64_t>(n);
      }
    }
    if (paso % 50 == 49) {
      // A crash now: the files as they are, recovered by a third handle.
      Carpeta copia;
      for (const auto& e : fs::directory_iterator(t.ruta()))
        if (e.path().extension() != ".db-shm") fs::copy_file(e.path(), copia.ruta() / e.path().filename());
      const auto base = leer_archivo(ruta);
      Informe w = verificar_wal(ruta + "-wal", kClave, std::vector<unsigned char>(base.begin(), base.begin() + 16));
      ASSERT_TRUE(w.ok) << w.falla;
      Lado r(copia / "base.db", true);
      ASSERT_EQ(r.exec("SELECT count(*), total(length(v)) FROM t; PRAGMA integrity_check;"),
                std::to_string(filas) + "|" + std::to_string(largo) + ".0|\nok|\n");
    }
  }
}

// What row `n` holds: its length and letter follow from n.
std::string carga(std::int64_t n) {
  return std::string(static_cast<std::size_t>(n * 977 % 9000), static_cast<char>('a' + n % 26));
}

[[noreturn]] void escritor(const std::string& ruta, int tubo, std::int64_t desde) {
  auto bd = tl_db::abrir(ruta, kClave);
  if (!bd) _exit(2);
  (void)(*bd)->ejecutar("PRAGMA wal_autocheckpoint = 20");
  for (std::int64_t n = desde;; ++n) {
    auto r = (*bd)->transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
      auto a = tl_db::ejecutar(c, "INSERT INTO t(seq, v) VALUES (?1, ?2)", {n, carga(n)});
      if (!a) return plataforma::fallo(a.error());
      if (n % 5 == 0) {  // now and then a transaction that touches many pages
        auto b = tl_db::ejecutar(c, "UPDATE t SET e = e + 1 WHERE seq % 13 = ?1", {n % 13});
        if (!b) return plataforma::fallo(b.error());
      }
      auto u = tl_db::ejecutar(c, "UPDATE cuenta SET n = ?1", {n});
      if (!u) return plataforma::fallo(u.error());
      return {};
    });
    if (!r) _exit(3);
    if (write(tubo, &n, sizeof n) != sizeof n) _exit(4);
  }
}

TEST(Caida, UnEscritorMatadoEnCualquierPuntoNoPierdeNadaConfirmado) {
  Carpeta t;
  const std::string ruta = t / "base.db";
  {
    auto bd = tl_db::abrir(ruta, kClave);
    ASSERT_TRUE(bd) << bd.error();
    ASSERT_TRUE((*bd)->ejecutar("CREATE TABLE t(seq INTEGER PRIMARY KEY, v TEXT, e INTEGER DEFAULT 0)"));
    ASSERT_TRUE((*bd)->ejecutar("CREATE INDEX t_v ON t(v)"));
    ASSERT_TRUE((*bd)->ejecutar("CREATE TABLE cuenta(n INTEGER)"));
    ASSERT_TRUE((*bd)->ejecutar("INSERT INTO cuenta VALUES (0)"));
  }
  std::mt19937 azar(semilla());
  std::int64_t confirmado = 0;
  for (int vuelta = 0; vuelta < 8; ++vuelta) {
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);
    pid_t hijo = fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      close(tubo[0]);
      escritor(ruta, tubo[1], confirmado + 1);
    }
    close(tubo[1]);
    // Once the writer has committed its first transaction, let it run a random while.
    std::int64_t n;
    ASSERT_EQ(read(tubo[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
    confirmado = n;
    usleep(static_cast<useconds_t>(azar() % 150000));
    kill(hijo, SIGKILL);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the writer stopped by itself: " << WEXITSTATUS(estado);
    while (read(tubo[0], &n, sizeof n) == sizeof n) confirmado = n;
    close(tubo[0]);

    Conexion c(ruta, kClave);
    std::string error;
    ASSERT_EQ(c.filas("PRAGMA integrity_check", &error), "ok") << error << " vuelta " << vuelta;
    std::string hay = c.filas("SELECT count(*), max(seq), (SELECT n FROM cuenta) FROM t", &error);
    ASSERT_EQ(error, "");
    const std::int64_t maximo = std::stoll(hay.substr(hay.find('|') + 1));
    ASSERT_GE(maximo, confirmado) << "vuelta " << vuelta;
    EXPECT_EQ(hay, std::to_string(maximo) + "|" + std::to_string(maximo) + "|" + std::to_string(maximo));
    std::int64_t largo = 0;
    for (std::int64_t k = 1; k <= maximo; ++k) largo += static_cast<std::int64_t>(carga(k).size());
    EXPECT_EQ(c.filas("SELECT sum(length(v)) FROM t", &error), std::to_string(largo));
    confirmado = maximo;  // a commit that landed before its acknowledgement counts too
  }
  EXPECT_GT(confirmado, 8);
}

}  // namespace
