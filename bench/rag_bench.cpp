// The nearest-chunk search at library size: top-8 over N stored vectors of 1,024
// floats (default 100,000, about 400 MB of blobs) in the encrypted database, as a turn
// runs it (inside a transaction, through the process's table of resident vectors),
// each figure beside a reference measured the same way:
//
//  * The first query after a start: a fresh process opens the database as the program
//    does (the one-time conversion's check, then `tl_db::abrir` with a key of the
//    master key's shape) and answers one query, which reads every vector from the
//    database and fills the table; beside it, a fresh process that reads the same
//    vectors from a plain file of floats and scans them once on one thread (the first
//    query scores on one thread too, as it reads). Both are this program run again,
//    timed as whole processes (bench/proceso_entero.h); each also says how long its
//    two steps took inside.
//  * The queries after it, with the vectors resident, beside a scan of the same vectors
//    held in memory on as many threads as the search uses for that many rows
//    (`rag::hilos_de_busqueda`), with the same split and the same scores.
//  * A query without the table (each one reads the database, on one thread) beside the
//    scan in memory on one thread: what reading the database on every query costs.
//  * The first query after a change to the agent's chunks (one chunk's text edited),
//    which reads the database again into the memory the stale vectors held.
// The pairs take turns in interleaved rounds (bench/rondas.h) and are printed as
// minimum, median and maximum of both and of their ratio, pair by pair. Every answer
// is checked against the reference's best 8.
//
//   build/bench/bench_rag [vectores] [consultas] [arranques] [plana]
//
// With "plana" the database is a plain SQLite file, to tell the codec's share of the
// time from the engine's.
//
// The database is made in a temporary folder (TMPDIR) and removed at the end; its
// page cache is the application's, and a query that reads the database reads and
// decrypts its pages again.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "documentos/rag_cache.h"
#include "documentos/rag_consulta.h"
#include "herramientas/base_migrada.h"
#include "herramientas/carpeta_temporal.h"
#include "plataforma/proceso.h"
#include "proceso_entero.h"
#include "rondas.h"
#include "tl_db/abrir.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;
constexpr std::size_t kDim = 1024;
constexpr std::size_t kTrozosPorDocumento = 1000;
constexpr const char* kAgente = "5b8c1e7d-9a2f-4c6e-8b0d-1f3a5c7e9b2d";
// The shape of the program's master key.
constexpr const char* kClave = "3f9a1c7e5b2d8046a1e3c5b7d9f0a2c4e6b8d0f1a3c5e7b9d1f3a5c7e9b1d3f5";
constexpr const char* kModoPrograma = "--primera-del-programa";
constexpr const char* kModoReferencia = "--primera-de-referencia";

void exigir(bool ok, const std::string& que) {
  if (!ok) {
    std::fprintf(stderr, "bench_rag: %s\n", que.c_str());
    std::exit(1);
  }
}

double ms(Reloj::time_point desde, Reloj::time_point hasta) {
  return std::chrono::duration<double, std::milli>(hasta - desde).count();
}

std::vector<float> al_azar(std::mt19937& g) {
  std::normal_distribution<float> d;
  std::vector<float> v(kDim);
  float norma = 0.0f;
  for (float& x : v) {
    x = d(g);
    norma += x * x;
  }
  norma = std::sqrt(norma);
  for (float& x : v) x /= norma;
  return v;
}

// The query of a first query after a start: the same on both sides of a round.
std::vector<float> consulta_de(unsigned semilla) {
  std::mt19937 g(semilla);
  return al_azar(g);
}

// The in-memory reference: the chunk positions of the best 8 over `n` vectors, scored
// by `rag::puntos` on `hilos` threads, each a contiguous run of rows as the search
// splits them, best first (a higher score, then the earlier row).
std::vector<std::size_t> mejores_en_memoria(const float* todos, std::size_t n, const std::vector<float>& q,
                                            std::size_t hilos) {
  using Par = std::pair<float, std::size_t>;
  const auto antes = [](const Par& a, const Par& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; };
  std::vector<std::vector<Par>> partes(hilos);
  const auto tramo = [&](std::size_t k) {
    std::vector<Par>& mejores = partes[k];
    for (std::size_t i = n * k / hilos; i < n * (k + 1) / hilos; ++i) {
      const Par p{rag::puntos(todos + i * kDim, q.data(), kDim), i};
      if (mejores.size() == 8 && !antes(p, mejores.back())) continue;
      mejores.insert(std::upper_bound(mejores.begin(), mejores.end(), p, antes), p);
      if (mejores.size() > 8) mejores.pop_back();
    }
  };
  std::vector<std::thread> obreros;
  for (std::size_t k = 1; k < hilos; ++k) obreros.emplace_back(tramo, k);
  tramo(0);
  for (std::thread& t : obreros) t.join();
  std::vector<Par> todos_mejores;
  for (const auto& p : partes) todos_mejores.insert(todos_mejores.end(), p.begin(), p.end());
  std::sort(todos_mejores.begin(), todos_mejores.end(), antes);
  std::vector<std::size_t> r;
  for (std::size_t i = 0; i < std::min<std::size_t>(8, todos_mejores.size()); ++i) r.push_back(todos_mejores[i].second);
  return r;
}

// The chunk position a fragment's text names, as written at the load.
std::size_t posicion(const rag::Fragmento& f) { return std::strtoull(f.texto.c_str() + 6, nullptr, 10); }

// What a first query's process prints: its two steps' times, then the positions.
void informar(double paso1, double paso2, const std::vector<std::size_t>& posiciones) {
  std::printf("%.3f %.3f", paso1, paso2);
  for (std::size_t p : posiciones) std::printf(" %zu", p);
  std::printf("\n");
}

// The program's side of a first query after a start, in a process of its own.
int primera_del_programa(const std::string& ruta, bool plana, unsigned semilla) {
  const auto t0 = Reloj::now();
  std::optional<std::string_view> clave;
  if (!plana) {
    clave = kClave;
    auto m = tl_db::migrar_a_cifrada(ruta, kClave);
    exigir(bool(m), m ? "" : m.error());
  }
  auto abierta = tl_db::abrir(ruta, clave, std::nullopt, tl_db::kBusyMs);
  exigir(bool(abierta), abierta ? "" : abierta.error());
  const auto t1 = Reloj::now();
  const std::vector<float> q = consulta_de(semilla);
  auto r = (*abierta)->transaccion(tl_db::dueno_del_hilo(),
                                   [&](sqlite3* c) { return rag::consultar_vectores(c, kAgente, q); });
  const auto t2 = Reloj::now();
  exigir(r && *r && (*r)->size() == 8, r ? "menos de 8 fragmentos" : r.error());
  std::vector<std::size_t> posiciones;
  for (const auto& f : **r) posiciones.push_back(posicion(f));
  informar(ms(t0, t1), ms(t1, t2), posiciones);
  return 0;
}

// The reference's side: the vectors read from the plain file, then scanned once.
int primera_de_referencia(const std::string& ruta, unsigned semilla) {
  const auto t0 = Reloj::now();
  std::FILE* f = std::fopen(ruta.c_str(), "rb");
  exigir(f != nullptr, "no se pudo abrir " + ruta);
  const std::size_t bytes = fs::file_size(ruta);
  // Fresh memory, written once by the read, as the table's blocks are by the search.
  const auto todos = std::make_unique_for_overwrite<float[]>(bytes / sizeof(float));
  exigir(std::fread(todos.get(), 1, bytes, f) == bytes, "no se pudo leer " + ruta);
  std::fclose(f);
  const auto t1 = Reloj::now();
  const auto posiciones = mejores_en_memoria(todos.get(), bytes / sizeof(float) / kDim, consulta_de(semilla), 1);
  informar(ms(t0, t1), ms(t1, Reloj::now()), posiciones);
  return 0;
}

// One first query's process: its whole time, its two steps, and whether its best 8
// are the reference's.
struct Primera {
  double total = 0, paso1 = 0, paso2 = 0;
};
Primera correr_primera(const std::vector<std::string>& argumentos, const std::vector<std::size_t>& esperadas,
                       int& distintos) {
  plataforma::OpcionesProceso o;
  o.programa = plataforma::ruta_ejecutable().value_or("/proc/self/exe");
  o.argumentos = argumentos;
  auto c = banco::correr_entero(o, true);
  exigir(bool(c), c ? "" : c.error());
  exigir(c->codigo == 0, argumentos.front() + " falló: " + c->errores);
  Primera p;
  p.total = c->segundos * 1e3;
  std::istringstream in(c->salida);
  in >> p.paso1 >> p.paso2;
  for (std::size_t e : esperadas) {
    std::size_t v = 0;
    in >> v;
    if (!in || v != e) ++distintos;
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == kModoPrograma)
    return primera_del_programa(argv[2], std::string(argv[3]) == "plana", static_cast<unsigned>(std::atoi(argv[4])));
  if (argc == 4 && std::string(argv[1]) == kModoReferencia)
    return primera_de_referencia(argv[2], static_cast<unsigned>(std::atoi(argv[3])));

  std::vector<std::size_t> numeros;
  bool plana = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "plana") plana = true;
    else if (std::strtoull(a.c_str(), nullptr, 10) > 0) numeros.push_back(std::strtoull(a.c_str(), nullptr, 10));
    else exigir(false, "uso: bench_rag [vectores] [consultas] [arranques] [plana]");
  }
  const std::size_t n = numeros.size() > 0 ? numeros[0] : 100000;
  const int consultas = numeros.size() > 1 ? static_cast<int>(numeros[1]) : 21;
  const int arranques = numeros.size() > 2 ? static_cast<int>(numeros[2]) : 5;
  if (!std::getenv("TL_MIGRACIONES")) ::setenv("TL_MIGRACIONES", TL_MIGRACIONES_JSON, 1);
  auto lista = base_migrada::leer_migraciones();
  exigir(bool(lista), lista ? "" : lista.error());
  herramientas::CarpetaTemporal carpeta("tl-bench-rag");
  const std::string ruta = (carpeta / "lunvare.db").string(), ruta_vectores = (carpeta / "vectores.f32").string();
  auto abierta = tl_db::abrir(ruta, plana ? std::nullopt : std::optional<std::string_view>(kClave));
  exigir(bool(abierta), abierta ? "" : abierta.error());
  tl_db::Db& bd = **abierta;
  auto subida = base_migrada::subir(bd, *lista, 0, static_cast<int>(lista->size()));
  exigir(bool(subida), subida ? "" : subida.error());
  const std::string agente = kAgente;
  const std::string ahora = "2026-12-15T21:00:00.000Z";
  exigir(bool(bd.ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', "
                          "'claude', ?2, ?2)",
                          tl_db::Json::array({agente, ahora}))),
         "agente");

  // The vectors, also kept in memory for the reference scan and written to a plain file
  // for the reference's first query; stored in one write transaction through prepared
  // statements (the load is not what is measured).
  std::mt19937 g(20261215);
  std::vector<float> todos;
  todos.reserve(n * kDim);
  std::FILE* plano = std::fopen(ruta_vectores.c_str(), "wb");
  exigir(plano != nullptr, "no se pudo escribir " + ruta_vectores);
  const auto antes_carga = Reloj::now();
  auto cargado = bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
    sqlite3_stmt *doc = nullptr, *trozo = nullptr, *vec = nullptr;
    sqlite3_prepare_v2(c,
                       "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, "
                       "embedding_status, embedding_chunks, created_at, updated_at) VALUES (?1, ?2, ?3, 'x', "
                       "'text/plain', 1, 'pending', NULL, ?4, ?4)",
                       -1, &doc, nullptr);
    sqlite3_prepare_v2(c,
                       "INSERT INTO lunvare_documento_chunks (id, documento_id, chunk_index, chunk_text, created_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5)",
                       -1, &trozo, nullptr);
    sqlite3_prepare_v2(c,
                       "INSERT INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at) "
                       "VALUES (?1, 'bge-m3-int8-1024', 1024, ?2, ?3)",
                       -1, &vec, nullptr);
    std::string documento;
    for (std::size_t i = 0; i < n; ++i) {
      if (i % kTrozosPorDocumento == 0) {
        documento = "doc-" + std::to_string(i / kTrozosPorDocumento);
        const std::string nombre = documento + ".pdf";
        sqlite3_bind_text(doc, 1, documento.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(doc, 2, agente.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(doc, 3, nombre.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(doc, 4, ahora.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(doc) != SQLITE_DONE) return plataforma::fallo(sqlite3_errmsg(c));
        sqlite3_reset(doc);
      }
      const std::vector<float> v = al_azar(g);
      todos.insert(todos.end(), v.begin(), v.end());
      if (std::fwrite(v.data(), sizeof(float), kDim, plano) != kDim) return plataforma::fallo("escribir " + ruta_vectores);
      const std::string texto = "Trozo " + std::to_string(i) + " del documento " + documento + ".";
      sqlite3_bind_int64(trozo, 1, static_cast<sqlite3_int64>(i + 1));
      sqlite3_bind_text(trozo, 2, documento.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(trozo, 3, static_cast<sqlite3_int64>(i % kTrozosPorDocumento));
      sqlite3_bind_text(trozo, 4, texto.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(trozo, 5, ahora.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(trozo) != SQLITE_DONE) return plataforma::fallo(sqlite3_errmsg(c));
      sqlite3_reset(trozo);
      const std::vector<std::uint8_t> blob = rag::vector_a_blob(v);
      sqlite3_bind_int64(vec, 1, static_cast<sqlite3_int64>(i + 1));
      sqlite3_bind_blob(vec, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(vec, 3, ahora.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(vec) != SQLITE_DONE) return plataforma::fallo(sqlite3_errmsg(c));
      sqlite3_reset(vec);
    }
    sqlite3_finalize(doc);
    sqlite3_finalize(trozo);
    sqlite3_finalize(vec);
    auto r = tl_db::ejecutar(c, "UPDATE lunvare_documentos SET embedding_status = 'indexed', embedding_chunks = 1000");
    if (!r) return plataforma::fallo(r.error());
    return {};
  });
  exigir(bool(cargado), cargado ? "" : cargado.error());
  exigir(std::fclose(plano) == 0, "escribir " + ruta_vectores);
  const double carga = std::chrono::duration<double>(Reloj::now() - antes_carga).count();
  exigir(bool(bd.consultar("PRAGMA wal_checkpoint(TRUNCATE)")), "checkpoint");
  const std::size_t hilos = rag::hilos_de_busqueda(n);
  std::printf("%zu vectores de %zu floats (%.0f MB de blobs) en la base %s, cargados en %.1f s\n\n", n, kDim,
              static_cast<double>(n) * kDim * 4 / 1e6, plana ? "en claro" : "cifrada", carga);

  int distintos = 0;
  const auto comparar = [&](const std::vector<rag::Fragmento>& r, const std::vector<std::size_t>& ref) {
    for (std::size_t i = 0; i < 8; ++i)
      if (posicion(r[i]) != ref[i]) ++distintos;
  };
  const auto buscar = [&](const std::vector<float>& q, rag::CacheVectores* cache) {
    auto r = bd.transaccion(tl_db::dueno_del_hilo(),
                            [&](sqlite3* c) { return rag::consultar_vectores(c, agente, q, cache); });
    exigir(r && *r && (*r)->size() == 8, r ? "menos de 8 fragmentos" : r.error());
    return std::move(**r);
  };

  // The first query after a start, process beside process: one untimed run of each,
  // then the rounds, each on a query of its own.
  {
    rondas::Pares entera, pasos;
    std::vector<double> abrir_ms, consulta_ms, leer_ms, barrer_ms;
    for (int r = -1; r < arranques; ++r) {
      const unsigned semilla = 7000 + static_cast<unsigned>(r + 1);
      const std::vector<std::size_t> esperadas = mejores_en_memoria(todos.data(), n, consulta_de(semilla), 1);
      const std::vector<std::string> del_programa = {kModoPrograma, ruta, plana ? "plana" : "cifrada",
                                                     std::to_string(semilla)};
      const std::vector<std::string> de_referencia = {kModoReferencia, ruta_vectores, std::to_string(semilla)};
      Primera p, ref;
      rondas::en_su_orden(
          r < 0 ? 0 : r, [&] { p = correr_primera(del_programa, esperadas, distintos); },
          [&] { ref = correr_primera(de_referencia, esperadas, distintos); });
      if (r < 0) continue;
      entera.anotar(p.total, ref.total);
      pasos.anotar(p.paso2, ref.paso1 + ref.paso2);
      abrir_ms.push_back(p.paso1);
      consulta_ms.push_back(p.paso2);
      leer_ms.push_back(ref.paso1);
      barrer_ms.push_back(ref.paso2);
    }
    rondas::imprimir("primera consulta tras un arranque, proceso entero", "abrir la base y consultar",
                     "leer el archivo de vectores y barrer", entera, "ms", 1);
    rondas::fila("  abrir la base", rondas::resumir(abrir_ms), "ms", 1);
    rondas::fila("  la consulta (lee la base, llena la tabla)", rondas::resumir(consulta_ms), "ms", 1);
    rondas::fila("  leer el archivo", rondas::resumir(leer_ms), "ms", 1);
    rondas::fila("  barrer, un hilo", rondas::resumir(barrer_ms), "ms", 1);
    rondas::fila("  cociente consulta / leer y barrer", pasos.cociente(), "×", 2);
    std::printf("\n");
  }

  // In this process: the first query fills the table (untimed), then the rounds.
  rag::CacheVectores& cache = rag::cache_del_programa();
  {
    const std::vector<float> q = al_azar(g);
    comparar(buscar(q, &cache), mejores_en_memoria(todos.data(), n, q, 1));
  }
  // `vueltas` random queries, each answered by the program's search (through `tabla`,
  // or reading the database when null) and by a scan in memory on `hilos_suyos`
  // threads, in interleaved order, the answers compared.
  const auto medir = [&](int vueltas, rag::CacheVectores* tabla, std::size_t hilos_suyos) {
    rondas::Pares pares;
    for (int r = 0; r < vueltas; ++r) {
      const std::vector<float> q = al_azar(g);
      std::vector<rag::Fragmento> encontrados;
      std::vector<std::size_t> ref;
      double propio = 0, suyo = 0;
      const auto lado_propio = [&] {
        const auto t = Reloj::now();
        encontrados = buscar(q, tabla);
        propio = ms(t, Reloj::now());
      };
      const auto lado_suyo = [&] {
        const auto t = Reloj::now();
        ref = mejores_en_memoria(todos.data(), n, q, hilos_suyos);
        suyo = ms(t, Reloj::now());
      };
      rondas::en_su_orden(r, lado_propio, lado_suyo);
      comparar(encontrados, ref);
      pares.anotar(propio, suyo);
    }
    return pares;
  };
  const rondas::Pares residente = medir(consultas, &cache, hilos);
  const std::string con_hilos = std::to_string(hilos) + (hilos == 1 ? " hilo" : " hilos");
  rondas::imprimir("top-8 con los vectores residentes (" + con_hilos + " de cada lado)", "residentes, en la transacción",
                   "barrido en memoria", residente, "ms", 1, "(objetivo ≤ 2.00)");
  std::printf("  objetivo de la mediana residente: ≤ 30 ms (%.1f ms)\n", residente.propio().mediana);
  std::printf("  memoria de la tabla residente: %.1f MiB (tope %.0f MiB)\n\n",
              static_cast<double>(cache.bytes_en_uso()) / (1 << 20),
              static_cast<double>(cache.bytes_maximos()) / (1 << 20));

  // Without the table every query reads the database, on one thread.
  const rondas::Pares sin_tabla = medir(std::min(consultas, 3), nullptr, 1);
  rondas::imprimir("sin la tabla (cada consulta lee la base; 1 hilo de cada lado)", "leyendo la base",
                   "barrido en memoria", sin_tabla, "ms", 1);
  std::printf("\n");

  // A change to the agent's chunks (one chunk's text edited): the next query reads the
  // database again, into the memory the stale vectors held.
  std::vector<double> tras_cambio;
  for (int r = 0; r < std::min(consultas, 3); ++r) {
    exigir(bool(bd.ejecutar("UPDATE lunvare_documento_chunks SET chunk_text = chunk_text || '' WHERE id = 1")), "cambio");
    const std::vector<float> q = al_azar(g);
    const auto t = Reloj::now();
    const auto encontrados = buscar(q, &cache);
    tras_cambio.push_back(ms(t, Reloj::now()));
    comparar(encontrados, mejores_en_memoria(todos.data(), n, q, hilos));
  }
  rondas::encabezado("primera consulta tras un cambio de los trozos, " + std::to_string(tras_cambio.size()) + " veces");
  rondas::fila("lee la base y rellena la tabla", rondas::resumir(tras_cambio), "ms", 1);
  if (distintos > 0) std::printf("ATENCIÓN: %d puestos distintos de la referencia\n", distintos);
  return distintos == 0 ? 0 : 1;
}
