// The nearest-chunk search at library size: top-8 over N stored vectors of 1,024
// floats (default 100,000, about 400 MB of blobs) in the encrypted database, as a turn
// runs it (inside a transaction, through the process's table of resident vectors),
// beside a plain single-threaded scan of the same vectors held in memory (the same
// scores, the same best 8). Medians of the queries after the first; the first one
// reads every vector from the database and fills the table; so does the first query
// after a change to the agent's chunks, timed apart, which refills the memory the
// stale vectors held. A few queries without the table show what reading the database
// on every query costs.
//
//   build/bench/bench_rag [vectores] [consultas] [plana]
//
// With "plana" the database is a plain SQLite file, to tell the codec's share of the
// time from the engine's.
//
// The database is made in a temporary folder (TMPDIR) and removed at the end; its
// page cache is the application's (a few MB), so a query that reads the database reads
// and decrypts the pages again.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "documentos/rag_cache.h"
#include "documentos/rag_consulta.h"
#include "herramientas/base_migrada.h"

namespace {

using Reloj = std::chrono::steady_clock;
constexpr std::size_t kDim = 1024;
constexpr std::size_t kTrozosPorDocumento = 1000;

void exigir(bool ok, const std::string& que) {
  if (!ok) {
    std::fprintf(stderr, "%s\n", que.c_str());
    std::exit(1);
  }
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

// The in-memory reference: the chunk positions of the best 8.
std::vector<std::size_t> mejores_en_memoria(const std::vector<float>& todos, std::size_t n, const std::vector<float>& q) {
  std::vector<std::pair<float, std::size_t>> mejores;
  for (std::size_t i = 0; i < n; ++i) {
    const float suma = rag::puntos(todos.data() + i * kDim, q.data(), kDim);
    if (mejores.size() == 8 && !(suma > mejores.back().first)) continue;
    auto sitio = std::upper_bound(mejores.begin(), mejores.end(), suma,
                                  [](float p, const std::pair<float, std::size_t>& c) { return p > c.first; });
    mejores.insert(sitio, {suma, i});
    if (mejores.size() > 8) mejores.pop_back();
  }
  std::vector<std::size_t> r;
  for (const auto& m : mejores) r.push_back(m.second);
  return r;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const int consultas = argc > 2 ? std::atoi(argv[2]) : 21;
  const bool plana = argc > 3 && std::string(argv[3]) == "plana";
  exigir(n > 0 && consultas > 0, "uso: bench_rag [vectores] [consultas] [plana]");
  if (!std::getenv("TL_MIGRACIONES")) ::setenv("TL_MIGRACIONES", TL_MIGRACIONES_JSON, 1);
  auto lista = base_migrada::leer_migraciones();
  exigir(bool(lista), lista ? "" : lista.error());
  auto base = base_migrada::base_completa(*lista, plana ? base_migrada::Motor::Plana : base_migrada::Motor::Cifrada);
  exigir(bool(base), base ? "" : base.error());
  tl_db::Db& bd = base->bd();
  const std::string agente = "5b8c1e7d-9a2f-4c6e-8b0d-1f3a5c7e9b2d";
  const std::string ahora = "2026-12-15T21:00:00.000Z";
  exigir(bool(bd.ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', "
                          "'claude', ?2, ?2)",
                          tl_db::Json::array({agente, ahora}))),
         "agente");

  // The vectors, also kept in memory for the reference scan; stored in one write
  // transaction through prepared statements (the load is not what is measured).
  std::mt19937 g(20261215);
  std::vector<float> todos;
  todos.reserve(n * kDim);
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
  const double carga = std::chrono::duration<double>(Reloj::now() - antes_carga).count();
  exigir(bool(bd.consultar("PRAGMA wal_checkpoint(TRUNCATE)")), "checkpoint");

  // The chunk position a fragment's text names, as written at the load.
  const auto posicion = [](const rag::Fragmento& f) { return std::strtoull(f.texto.c_str() + 6, nullptr, 10); };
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
  const auto ms = [](Reloj::time_point desde, Reloj::time_point hasta) {
    return std::chrono::duration<double, std::milli>(hasta - desde).count();
  };

  rag::CacheVectores& cache = rag::cache_del_programa();
  std::vector<double> en_base, en_memoria, sin_cache;
  double primera = 0.0;
  for (int k = 0; k <= consultas; ++k) {
    const std::vector<float> q = al_azar(g);
    const auto t0 = Reloj::now();
    const auto r = buscar(q, &cache);
    const auto t1 = Reloj::now();
    const std::vector<std::size_t> ref = mejores_en_memoria(todos, n, q);
    const auto t2 = Reloj::now();
    comparar(r, ref);
    if (k == 0) {
      primera = ms(t0, t1);
      continue;
    }
    en_base.push_back(ms(t0, t1));
    en_memoria.push_back(ms(t1, t2));
  }
  // A change to the agent's chunks (one chunk's text edited): the next query reads the
  // database again, into the memory the stale vectors held.
  exigir(bool(bd.ejecutar("UPDATE lunvare_documento_chunks SET chunk_text = chunk_text || '' WHERE id = 1")), "cambio");
  double tras_cambio = 0.0;
  {
    const std::vector<float> q = al_azar(g);
    const auto t0 = Reloj::now();
    const auto r = buscar(q, &cache);
    tras_cambio = ms(t0, Reloj::now());
    comparar(r, mejores_en_memoria(todos, n, q));
  }
  for (int k = 0; k < std::min(consultas, 3); ++k) {
    const std::vector<float> q = al_azar(g);
    const auto t0 = Reloj::now();
    const auto r = buscar(q, nullptr);
    sin_cache.push_back(ms(t0, Reloj::now()));
    comparar(r, mejores_en_memoria(todos, n, q));
  }
  const double base_ms = mediana(en_base), memoria_ms = mediana(en_memoria);
  std::printf("%zu vectores de %zu floats (%.0f MB de blobs) en la base %s, cargados en %.1f s; %d consultas\n", n,
              kDim, static_cast<double>(n) * kDim * 4 / 1e6, plana ? "en claro" : "cifrada", carga, consultas);
  std::printf("primera consulta (lee la base y llena la tabla residente): %.1f ms\n", primera);
  std::printf("top-8 con los vectores residentes: mediana %.1f ms (objetivo <= 30 ms)\n", base_ms);
  std::printf("barrido en memoria, un hilo: mediana %.1f ms\n", memoria_ms);
  std::printf("cociente residente/memoria %.2f (objetivo <= 2.00)\n", base_ms / memoria_ms);
  std::printf("memoria de la tabla residente: %.1f MiB (tope %.0f MiB)\n",
              static_cast<double>(cache.bytes_en_uso()) / (1 << 20), static_cast<double>(cache.bytes_maximos()) / (1 << 20));
  std::printf("primera consulta tras un cambio de los trozos: %.1f ms\n", tras_cambio);
  std::printf("sin la tabla (cada consulta lee la base): mediana %.1f ms\n", mediana(sin_cache));
  if (distintos > 0) std::printf("ATENCIÓN: %d puestos distintos de la referencia\n", distintos);
  return distintos == 0 ? 0 : 1;
}
