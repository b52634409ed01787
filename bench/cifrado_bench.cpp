// The cost of the codec: one write-heavy workload on the encrypted database, opened as
// the program opens its shared handle, beside the same workload on plain SQLite.
//
// The two handles differ in the codec alone. The encrypted one is `tl_db::abrir` with a
// key of 64 lowercase hex digits, as the program passes its master key (a passphrase:
// the key is derived from it; the opening is not timed): the encrypting VFS, the
// statement watch every keyed handle carries, and the `Db`'s rules (defensive mode, the
// authorizer, the value limit), WAL, foreign keys, temp_store = MEMORY, the program's
// busy timeout and page cache, and the engine's own synchronous level (the program sets
// none, and its handle refuses to change it). The plain one is SQLite's own VFS opened
// with those same settings and then made a `Db`, which gives it the same rules.
//
// Workload (per run, through the program's own calls): thousands of small transactions
// (`Db::transaccion`: an insert each, an update every tenth) on a table with an index;
// then, on a freshly opened handle (cold cache) whose page cache holds only a quarter of
// the database, indexed lookups and full scans (`Db::consultar`): pages keep leaving
// the cache and are read (and, encrypted, verified and decrypted) again. The two sides
// take turns in interleaved rounds (bench/rondas.h), each on fresh files; each phase
// and their sum is printed as minimum, median and maximum of both sides and of their
// ratio, pair by pair.
//
//   build/bench/bench_cifrado [transacciones] [rondas] [carpeta]
//
// The files go to a temporary folder in /dev/shm by default, so a commit's wait for the
// disk, the same on both sides, does not hide the codec's cost; give a folder on a disk
// to see what the program's commits cost there.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "herramientas/carpeta_temporal.h"
#include "rondas.h"
#include "tl_db/abrir.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;
using tl_db::Json;

// The shape of the program's master key.
constexpr const char* kClave = "8260cc504c6ea69d5ac1235e409404d305e2fbf7896d621da6ca70cab995cf1e";

[[noreturn]] void morir(const std::string& texto) {
  std::fprintf(stderr, "bench_cifrado: %s\n", texto.c_str());
  std::exit(1);
}

template <class R>
void exigir(const R& r, const char* donde) {
  if (!r) morir(std::string(donde) + ": " + r.error());
}

void exigir_sqlite(sqlite3* c, int rc, const char* donde) {
  if (rc != SQLITE_OK) morir(std::string(donde) + ": " + (c ? sqlite3_errmsg(c) : sqlite3_errstr(rc)));
}

// Plain SQLite with the settings `tl_db::abrir` gives the program's handle, then the
// `Db`'s own rules.
std::shared_ptr<tl_db::Db> abrir_plana(const std::string& ruta) {
  sqlite3* c = nullptr;
  exigir_sqlite(c, sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr),
                "open");
  sqlite3_extended_result_codes(c, 1);
  sqlite3_busy_timeout(c, static_cast<int>(tl_db::kBusyMs));
  const std::string pragmas = "PRAGMA temp_store = MEMORY; PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; "
                              "PRAGMA cache_size = -" + std::to_string(tl_db::kCacheKiB) + ";";
  exigir_sqlite(c, sqlite3_exec(c, pragmas.c_str(), nullptr, nullptr, nullptr), "pragmas");
  exigir_sqlite(c, sqlite3_exec(c, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), "schema");
  return std::make_shared<tl_db::Db>(ruta, c);
}

std::shared_ptr<tl_db::Db> abrir(const std::string& ruta, bool cifrada) {
  if (!cifrada) return abrir_plana(ruta);
  auto bd = tl_db::abrir(ruta, std::string_view(kClave));
  exigir(bd, "abrir");
  return *bd;
}

std::string clave_de(std::uint32_t n) { return "k" + std::to_string(n * 2654435761u % 1000003u); }

struct Tiempos {
  double escrituras = 0, lecturas = 0;
};

Tiempos una_vuelta(const std::string& ruta, bool cifrada, int transacciones) {
  for (const char* resto : {"", "-wal", "-shm"}) fs::remove(ruta + resto);
  auto bd = abrir(ruta, cifrada);
  exigir(bd->ejecutar("CREATE TABLE t(id INTEGER PRIMARY KEY, k TEXT, v TEXT, n INTEGER)"), "tabla");
  exigir(bd->ejecutar("CREATE INDEX t_k ON t(k)"), "índice");
  const tl_db::Dueno dueno = tl_db::dueno_del_hilo();
  std::mt19937 azar(7);
  const auto t0 = Reloj::now();
  for (int i = 0; i < transacciones; ++i) {
    const std::string k = clave_de(static_cast<std::uint32_t>(i));
    const std::string v(100 + azar() % 300, static_cast<char>('a' + i % 26));
    const std::optional<std::string> otra =
        i % 10 == 9 ? std::optional(clave_de(static_cast<std::uint32_t>(azar() % static_cast<unsigned>(i))))
                    : std::nullopt;
    auto hecho = bd->transaccion(dueno, [&](sqlite3* c) -> plataforma::Vacio {
      if (auto r = tl_db::ejecutar(c, "INSERT INTO t(k, v, n) VALUES (?1, ?2, 0)", Json::array({k, v})); !r)
        return plataforma::fallo(r.error());
      if (otra) {
        if (auto r = tl_db::ejecutar(c, "UPDATE t SET n = n + 1 WHERE k = ?1", Json::array({*otra})); !r)
          return plataforma::fallo(r.error());
      }
      return {};
    });
    exigir(hecho, "escritura");
  }
  const auto t1 = Reloj::now();
  bd.reset();

  bd = abrir(ruta, cifrada);  // cold cache, not timed
  auto paginas = bd->consultar("PRAGMA page_count");
  exigir(paginas, "page_count");
  const auto cache = std::max<long long>(16, (*paginas)[0]["page_count"].get<long long>() / 4);
  exigir(bd->ejecutar("PRAGMA cache_size = " + std::to_string(cache)), "cache_size");
  const auto t2 = Reloj::now();
  std::size_t total = 0;
  for (int i = 0; i < transacciones * 4; ++i) {
    const std::string k = clave_de(static_cast<std::uint32_t>(azar() % static_cast<unsigned>(transacciones)));
    auto filas = bd->consultar("SELECT v FROM t WHERE k = ?1", Json::array({k}));
    exigir(filas, "búsqueda");
    for (const auto& f : *filas) total += f["v"].get_ref<const std::string&>().size();
  }
  for (int i = 0; i < 10; ++i) {
    auto filas = bd->consultar("SELECT count(*) AS n, sum(length(v)) AS largo, sum(n) AS cambios FROM t");
    exigir(filas, "barrido");
    total += (*filas)[0]["largo"].get<std::size_t>();
  }
  const auto t3 = Reloj::now();
  bd.reset();
  if (total == 0) morir("la carga no leyó nada");
  return {std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t3 - t2).count()};
}

}  // namespace

int main(int argc, char** argv) {
  const int transacciones = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int vueltas = argc > 2 ? std::atoi(argv[2]) : 7;
  if (transacciones < 1 || vueltas < 1) morir("uso: bench_cifrado [transacciones] [rondas] [carpeta]");
  fs::path base = argc > 3 ? fs::path(argv[3]) : fs::path();
  if (base.empty() && fs::is_directory("/dev/shm")) base = "/dev/shm";
  if (!base.empty()) fs::create_directories(base);
  herramientas::CarpetaTemporal carpeta("tl-bench-cifrado", base);
  const std::string plana = (carpeta / "plana.db").string(), cifrada = (carpeta / "cifrada.db").string();

  // The synchronous level both handles run at: the engine's own.
  const auto sincronia = [&] {
    auto bd = abrir(cifrada, true);
    auto f = bd->consultar("PRAGMA synchronous");
    exigir(f, "synchronous");
    return (*f)[0]["synchronous"].get<int>();
  }();
  static const char* kNiveles[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
  std::printf("%d transacciones, %d búsquedas, 10 barridos; synchronous=%s; carpeta %s\n", transacciones,
              transacciones * 4, sincronia >= 0 && sincronia < 4 ? kNiveles[sincronia] : "?", carpeta.ruta().c_str());
  std::printf("cifrada: tl_db::abrir como el programa; en claro: el VFS de SQLite con los mismos ajustes y reglas\n\n");

  // One untimed run of each side, then the rounds.
  (void)una_vuelta(plana, false, transacciones);
  (void)una_vuelta(cifrada, true, transacciones);
  rondas::Pares escrituras, lecturas, total;
  for (int i = 0; i < vueltas; ++i) {
    Tiempos p, c;
    rondas::en_su_orden(
        i, [&] { c = una_vuelta(cifrada, true, transacciones); }, [&] { p = una_vuelta(plana, false, transacciones); });
    escrituras.anotar(c.escrituras, p.escrituras);
    lecturas.anotar(c.lecturas, p.lecturas);
    total.anotar(c.escrituras + c.lecturas, p.escrituras + p.lecturas);
  }
  // The goal (at most 1.5) is on the write-heavy phase; the reads with a cache smaller
  // than the database show the cost of verifying and decrypting.
  rondas::imprimir("escrituras", "cifrada", "en claro", escrituras, "s", 3, "(objetivo ≤ 1.50)");
  std::printf("\n");
  rondas::imprimir("lecturas, caché de 1/4 de la base", "cifrada", "en claro", lecturas, "s", 3);
  std::printf("\n");
  rondas::imprimir("las dos fases", "cifrada", "en claro", total, "s", 3);
  return 0;
}
