// The cost of the codec: one write-heavy workload on plain SQLite and through the
// encrypting VFS, and the ratio of the two times.
//
// Workload (per run): thousands of small transactions in WAL mode (an insert each, an
// update every tenth), on a table with an index; then, on a freshly opened handle
// (cold cache) whose page cache holds only a quarter of the database, indexed lookups
// and full scans: pages keep leaving the cache and are read (and, encrypted, verified
// and decrypted) again. The keyed opening (PBKDF2) is not timed. The sides take
// turns, five runs each; the best time of each counts.
//
//   build/bench/bench_cifrado [transacciones] [carpeta] [NORMAL|FULL]
//
// synchronous=NORMAL is the default: with FULL every commit waits for the disk and
// the figure measures the disk, not the codec.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

#include "tl_db/abrir.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

// A raw key: the page codec costs the same as with a passphrase, and the untimed
// openings stay short.
constexpr const char* kClave = "x'8260cc504c6ea69d5ac1235e409404d305e2fbf7896d621da6ca70cab995cf1e'";

void exigir(int rc, sqlite3* c, const char* donde) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", donde, sqlite3_errmsg(c));
    std::exit(1);
  }
}

sqlite3* abrir(const std::string& ruta, bool cifrada, const char* sincronia) {
  sqlite3* c = nullptr;
  if (cifrada) {
    auto bd = tl_db::abrir(ruta, std::string_view(kClave));
    if (!bd) {
      std::fprintf(stderr, "abrir: %s\n", bd.error().c_str());
      std::exit(1);
    }
    bd->reset();
    exigir(sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE, "tl_cifrado"), c, "open");
    exigir(sqlite3_exec(c, (std::string("PRAGMA key = \"") + kClave + "\"; PRAGMA temp_store = MEMORY;").c_str(),
                        nullptr, nullptr, nullptr),
           c, "key");
  } else {
    exigir(sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), c, "open");
  }
  exigir(sqlite3_exec(c, (std::string("PRAGMA journal_mode = WAL; PRAGMA synchronous = ") + sincronia + ";").c_str(),
                      nullptr, nullptr, nullptr),
         c, "pragmas");
  // Reading the schema is part of opening, not of the workload.
  exigir(sqlite3_exec(c, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), c, "schema");
  return c;
}

std::string clave_de(std::uint32_t n) { return "k" + std::to_string(n * 2654435761u % 1000003u); }

struct Tiempos {
  double escrituras = 1e9, lecturas = 1e9;
  double total() const { return escrituras + lecturas; }
};

Tiempos una_vuelta(const std::string& ruta, bool cifrada, int transacciones, const char* sincronia) {
  for (const char* resto : {"", "-wal", "-shm"}) fs::remove(ruta + resto);
  sqlite3* c = abrir(ruta, cifrada, sincronia);
  exigir(sqlite3_exec(c, "CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT, v TEXT, n INTEGER);"
                         "CREATE INDEX t_k ON t(k);",
                      nullptr, nullptr, nullptr),
         c, "schema");
  std::mt19937 azar(7);
  sqlite3_stmt *ins = nullptr, *upd = nullptr, *busca = nullptr, *barre = nullptr;
  auto t0 = Reloj::now();
  exigir(sqlite3_prepare_v2(c, "INSERT INTO t(k, v, n) VALUES (?1, ?2, 0)", -1, &ins, nullptr), c, "prep");
  exigir(sqlite3_prepare_v2(c, "UPDATE t SET n = n + 1 WHERE k = ?1", -1, &upd, nullptr), c, "prep");
  for (int i = 0; i < transacciones; ++i) {
    exigir(sqlite3_exec(c, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), c, "begin");
    std::string k = clave_de(static_cast<std::uint32_t>(i));
    std::string v(100 + azar() % 300, static_cast<char>('a' + i % 26));
    sqlite3_bind_text(ins, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, v.c_str(), -1, SQLITE_TRANSIENT);
    exigir(sqlite3_step(ins), c, "insert");
    sqlite3_reset(ins);
    if (i % 10 == 9) {
      std::string otra = clave_de(static_cast<std::uint32_t>(azar() % static_cast<unsigned>(i)));
      sqlite3_bind_text(upd, 1, otra.c_str(), -1, SQLITE_TRANSIENT);
      exigir(sqlite3_step(upd), c, "update");
      sqlite3_reset(upd);
    }
    exigir(sqlite3_exec(c, "COMMIT", nullptr, nullptr, nullptr), c, "commit");
  }
  sqlite3_finalize(ins);
  sqlite3_finalize(upd);
  auto t1 = Reloj::now();
  sqlite3_close_v2(c);

  c = abrir(ruta, cifrada, sincronia);  // cold cache, not timed
  {
    sqlite3_stmt* paginas = nullptr;
    exigir(sqlite3_prepare_v2(c, "PRAGMA page_count", -1, &paginas, nullptr), c, "prep");
    exigir(sqlite3_step(paginas), c, "page_count");
    const auto cache = std::max<sqlite3_int64>(16, sqlite3_column_int64(paginas, 0) / 4);
    sqlite3_finalize(paginas);
    exigir(sqlite3_exec(c, ("PRAGMA cache_size = " + std::to_string(cache)).c_str(), nullptr, nullptr, nullptr),
           c, "cache_size");
  }
  auto t2 = Reloj::now();
  exigir(sqlite3_prepare_v2(c, "SELECT v FROM t WHERE k = ?1", -1, &busca, nullptr), c, "prep");
  std::size_t total = 0;
  for (int i = 0; i < transacciones * 4; ++i) {
    std::string k = clave_de(static_cast<std::uint32_t>(azar() % static_cast<unsigned>(transacciones)));
    sqlite3_bind_text(busca, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(busca) == SQLITE_ROW) total += static_cast<std::size_t>(sqlite3_column_bytes(busca, 0));
    sqlite3_reset(busca);
  }
  exigir(sqlite3_prepare_v2(c, "SELECT count(*), sum(length(v)), sum(n) FROM t", -1, &barre, nullptr), c, "prep");
  for (int i = 0; i < 10; ++i) {
    exigir(sqlite3_step(barre), c, "scan");
    total += static_cast<std::size_t>(sqlite3_column_int64(barre, 1));
    sqlite3_reset(barre);
  }
  sqlite3_finalize(busca);
  sqlite3_finalize(barre);
  auto t3 = Reloj::now();
  sqlite3_close_v2(c);
  if (total == 0) std::exit(1);
  if (std::getenv("TL_BENCH_FASES"))
    std::printf("  %s escrituras %.3f s, lecturas %.3f s\n", cifrada ? "cifrada" : "en claro",
                std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t3 - t2).count());
  return {std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t3 - t2).count()};
}

double mejor(const std::string& ruta, bool cifrada, int transacciones, const char* sincronia) {
  double m = 1e9;
  for (int i = 0; i < 3; ++i) m = std::min(m, una_vuelta(ruta, cifrada, transacciones, sincronia).total());
  return m;
}

// The two sides take turns, so a slow spell of the machine hits both alike.
// The best time of each phase and of the whole run, for each side.
struct Mejores {
  Tiempos fases;
  double total = 1e9;
  void sumar(const Tiempos& t) {
    fases.escrituras = std::min(fases.escrituras, t.escrituras);
    fases.lecturas = std::min(fases.lecturas, t.lecturas);
    total = std::min(total, t.total());
  }
};

std::pair<Mejores, Mejores> alternando(const fs::path& carpeta, int transacciones, const char* sincronia) {
  Mejores plana, cifrada;
  for (int i = 0; i < 5; ++i) {
    plana.sumar(una_vuelta((carpeta / "plana.db").string(), false, transacciones, sincronia));
    cifrada.sumar(una_vuelta((carpeta / "cifrada.db").string(), true, transacciones, sincronia));
  }
  return {plana, cifrada};
}

}  // namespace

int main(int argc, char** argv) {
  const int transacciones = argc > 1 ? std::atoi(argv[1]) : 5000;
  fs::path carpeta = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tl_bench_cifrado";
  fs::create_directories(carpeta);
  std::printf("%d transacciones, búsquedas %d, 10 barridos; carpeta %s\n", transacciones, transacciones * 4,
              carpeta.c_str());
  const std::string modo = argc > 3 ? argv[3] : "NORMAL";
  for (const char* sincronia : {modo.c_str()}) {
    const char* solo = std::getenv("TL_BENCH_SOLO");
    if (solo) {
      std::printf("%.3f s\n", mejor((carpeta / "x.db").string(), std::string(solo) == "cifrada", transacciones, sincronia));
      return 0;
    }
    auto [plana, cifrada] = alternando(carpeta, transacciones, sincronia);
    std::printf("synchronous=%-6s  en claro %.3f s   cifrada %.3f s   cociente VFS/en claro %.2f\n", sincronia,
                plana.total, cifrada.total, cifrada.total / plana.total);
    // The goal (at most 1.5) is on the write-heavy phase; the reads with a cache smaller
    // than the database show the cost of verifying and decrypting.
    std::printf("  escrituras: en claro %.3f s   cifrada %.3f s   cociente %.2f (objetivo <= 1.50)\n",
                plana.fases.escrituras, cifrada.fases.escrituras, cifrada.fases.escrituras / plana.fases.escrituras);
    std::printf("  lecturas, caché de 1/4 de la base: en claro %.3f s   cifrada %.3f s   cociente %.2f\n",
                plana.fases.lecturas, cifrada.fases.lecturas, cifrada.fases.lecturas / plana.fases.lecturas);
  }
  fs::remove_all(carpeta);
  return 0;
}
