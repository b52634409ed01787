// The nearest-chunk search at library size: top-8 over N stored vectors of 1,024
// floats (default 100,000, about 400 MB of blobs) in the encrypted database, read and
// scored on every query as a turn does, beside a plain scan of the same vectors held
// in memory (dot products in the same order, the same best 8). Median of the queries.
//
//   build/bench/bench_rag [vectores] [consultas] [plana]
//
// With "plana" the database is a plain SQLite file, to tell the codec's share of the
// time from the engine's.
//
// The database is made in a temporary folder (TMPDIR) and removed at the end; its
// page cache is the application's (a few MB), so every query reads and decrypts the
// pages again.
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
    const float* v = todos.data() + i * kDim;
    float suma = 0.0f;
    for (std::size_t k = 0; k < kDim; ++k) suma += v[k] * q[k];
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
  tl_db::Db& db = base->db();
  const std::string agente = "5b8c1e7d-9a2f-4c6e-8b0d-1f3a5c7e9b2d";
  const std::string ahora = "2026-12-15T21:00:00.000Z";
  exigir(bool(db.ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', "
                          "'claude', ?2, ?2)",
                          tl_db::Json::array({agente, ahora}))),
         "agente");

  // The vectors, also kept in memory for the reference scan; stored in one write
  // transaction through prepared statements (the load is not what is measured).
  std::mt19937 g(20261215);
  std::vector<float> todos;
  todos.reserve(n * kDim);
  const auto antes_carga = Reloj::now();
  auto cargado = db.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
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
  exigir(bool(db.consultar("PRAGMA wal_checkpoint(TRUNCATE)")), "checkpoint");

  std::vector<double> en_base, en_memoria;
  int distintos = 0;
  for (int k = 0; k < consultas; ++k) {
    const std::vector<float> q = al_azar(g);
    const auto t0 = Reloj::now();
    auto r = db.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) { return rag::consultar_vectores(c, agente, q); });
    const auto t1 = Reloj::now();
    exigir(r && *r && (*r)->size() == 8, r ? "menos de 8 fragmentos" : r.error());
    const std::vector<std::size_t> ref = mejores_en_memoria(todos, n, q);
    const auto t2 = Reloj::now();
    en_base.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    en_memoria.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    for (std::size_t i = 0; i < 8; ++i)
      if ((**r)[i].texto.rfind("Trozo " + std::to_string(ref[i]) + " ", 0) != 0) ++distintos;
  }
  const double base_ms = mediana(en_base), memoria_ms = mediana(en_memoria);
  std::printf("%zu vectores de %zu floats (%.0f MB de blobs) en la base %s, cargados en %.1f s; %d consultas\n", n,
              kDim, static_cast<double>(n) * kDim * 4 / 1e6, plana ? "en claro" : "cifrada", carga, consultas);
  std::printf("top-8 en la base: mediana %.1f ms (objetivo <= 30 ms)\n", base_ms);
  std::printf("barrido en memoria: mediana %.1f ms\n", memoria_ms);
  std::printf("cociente base/memoria %.2f (objetivo <= 2.00)\n", base_ms / memoria_ms);
  if (distintos > 0) std::printf("ATENCIÓN: %d puestos distintos de la referencia\n", distintos);
  return distintos == 0 ? 0 : 1;
}
