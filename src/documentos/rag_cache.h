// rag (the resident vectors): the decoded chunk vectors of an agent, kept in memory
// between nearest-chunk searches, the change mark that tells when they went stale,
// and the score of a vector against a query.
//
// Owns:
//  * a process-wide table of decoded vectors (`cache_del_programa`), at most
//    `kCacheVectoresBytes` in all: about 4 KiB per chunk of 1,024 floats, so some
//    130,000 chunks; a library larger than that is searched in the database on every
//    query instead;
//  * on each database handle the mark is read through, the temporary (in-memory,
//    never written to the file) table `tl_rag_marca` and the nine temporary triggers
//    `tl_rag_vigia_*`: every insert, update or delete of `lunvare_documentos`,
//    `lunvare_documento_chunks` or `lunvare_documento_vectores` made through that
//    handle, whoever issues it (the indexer, the front end's statements, a foreign-key
//    cascade), sets a new random seal in that table.
//
// When vectors are stale: an entry is used only while the mark read inside the
// caller's transaction equals the mark it was built under. The mark is the seal, the
// handle's `PRAGMA data_version` (it changes whenever another connection commits
// anything) and `PRAGMA schema_version` (a table dropped or rebuilt: DROP TABLE fires
// no trigger and takes its temporary triggers with it). The seal is random rather than
// a count: a rolled-back write takes the seal back to an older value, which matches no
// entry built since. Missing triggers (a first use, or their creation rolled back with
// the caller's transaction) are created again with a new seal.
//
// Threads: every function is safe from any thread. The table's lock is held only to
// find, put or drop an entry; vectors are scored and read from the database outside
// it, through a shared pointer, so an entry dropped meanwhile lives until its last
// search ends.
//
// Failures: `marca_de_cambios` returns the database's text behind the failing step
// ("marca: …"); the search then goes on without the table.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace rag {

// A statement prepared on a handle the caller owns, finalized when it goes.
struct Sentencia {
  sqlite3_stmt* stmt = nullptr;
  Sentencia() = default;
  Sentencia(const Sentencia&) = delete;
  Sentencia& operator=(const Sentencia&) = delete;
  ~Sentencia() { sqlite3_finalize(stmt); }
};
// Prepares `sql` into `s`; a failure reads "{contexto}: prepare: {the engine's text}".
plataforma::Vacio preparar(sqlite3* conn, std::string_view sql, Sentencia& s, std::string_view contexto);

// The score of a stored vector `a` against the query `b`, both of `n` floats: their
// dot product in single precision, the products summed in 16 lanes (lane j sums the
// products of elements j, j + 16, j + 32, … in index order), and the lanes then added
// pairwise: lane j + 8 into lane j, then j + 4 into j, j + 2 into j, and 1 into 0.
// The same order on every machine and in every build (no fused multiply-add), so the
// resident and the database search give the same scores.
float puntos(const float* a, const float* b, std::size_t n);

// The budget of the process-wide table of decoded vectors.
inline constexpr std::size_t kCacheVectoresBytes = std::size_t{512} << 20;
// Rows of one block of decoded vectors (1 MiB at 1,024 floats).
inline constexpr std::size_t kFilasPorBloque = 256;

// What the chunk tables looked like to the handle's open transaction.
struct Marca {
  std::string sello;  // the 16 random bytes of `tl_rag_marca`
  std::int64_t version_datos = 0;
  std::int64_t version_esquema = 0;
  bool operator==(const Marca&) const = default;
};

// The mark seen by the handle's open transaction, creating the temporary table and
// triggers when any is missing. Run it only inside a transaction: the mark and the
// rows read after it must come from one snapshot.
plataforma::Resultado<Marca> marca_de_cambios(sqlite3* conn);

// The usable vectors of one agent for one query length (the rows of the search
// statement whose blob decodes to that many floats), in the statement's row order,
// with their chunk ids. Filled by one search, then only read while in the table; an
// entry that went stale may be emptied and filled again, keeping its memory (fresh
// pages are the dearest part of filling it).
class VectoresAgente {
 public:
  explicit VectoresAgente(std::size_t dim) : dim_(dim) {}
  std::size_t dim() const { return dim_; }
  std::size_t filas() const { return ids_.size(); }
  std::int64_t chunk(std::size_t fila) const { return ids_[fila]; }
  const float* vector(std::size_t fila) const {
    return bloques_[fila / kFilasPorBloque].get() + (fila % kFilasPorBloque) * dim_;
  }
  // The memory it holds, counted by whole blocks.
  std::size_t bytes() const;
  // What it would hold with one more row.
  std::size_t bytes_con_otra_fila() const;
  // Room for one more row: its floats are written at the pointer returned, in order.
  float* agregar(std::int64_t chunk);
  // No rows, the blocks kept for the next `agregar`s.
  void vaciar() { ids_.clear(); }
  // Frees the blocks past the last row.
  void recortar();

 private:
  bool bloque_nuevo() const { return ids_.size() % kFilasPorBloque == 0 && ids_.size() / kFilasPorBloque == bloques_.size(); }
  std::size_t dim_;
  std::vector<std::int64_t> ids_;
  std::vector<std::unique_ptr<float[]>> bloques_;
};

// A table of decoded vectors by agent and query length, each entry with the mark it
// was built under, within a budget of bytes; the least recently used entries leave
// first.
class CacheVectores {
 public:
  explicit CacheVectores(std::size_t bytes_maximos = kCacheVectoresBytes) : bytes_maximos_(bytes_maximos) {}
  CacheVectores(const CacheVectores&) = delete;
  CacheVectores& operator=(const CacheVectores&) = delete;

  std::size_t bytes_maximos() const { return bytes_maximos_; }
  std::size_t bytes_en_uso() const;
  // How many `buscar` found their entry current.
  std::uint64_t aciertos() const;

  // The entry of the agent and length when it was built under `marca`. An entry built
  // under another mark leaves the table; when no search holds it any more it is handed
  // back, emptied, in `vieja` (if given) to be filled again.
  std::shared_ptr<const VectoresAgente> buscar(const Marca& marca, std::string_view agente, std::size_t dim,
                                               std::shared_ptr<VectoresAgente>* vieja = nullptr);
  // Keeps `vectores` for the agent under `marca`, replacing its entry of that length
  // and dropping the least recently used others until it fits; one larger than the
  // whole budget is not kept.
  void guardar(const Marca& marca, std::string_view agente, std::shared_ptr<VectoresAgente> vectores);
  // Drops the agent's entry of that length.
  void olvidar(std::string_view agente, std::size_t dim);

 private:
  struct Entrada {
    std::string agente;
    std::size_t dim = 0;
    Marca marca;
    std::shared_ptr<VectoresAgente> vectores;
    std::uint64_t usada = 0;  // the value of `reloj_` at its last use
  };
  const std::size_t bytes_maximos_;
  mutable std::mutex mutex_;  // guards entradas_, bytes_, reloj_ and aciertos_
  std::vector<Entrada> entradas_;
  std::size_t bytes_ = 0;  // the sum of the entries' bytes()
  std::uint64_t reloj_ = 0;
  std::uint64_t aciertos_ = 0;
};

// The process's table, used by `consultar_vectores`.
CacheVectores& cache_del_programa();

}  // namespace rag
