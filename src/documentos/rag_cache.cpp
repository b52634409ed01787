/*
 * Decides whether vectors held in memory still match the database, and keeps them within a byte
 * limit. `marca_de_cambios` builds a mark from a random seal, which temporary triggers renew on
 * this connection's row changes, and from two SQLite counters. `CacheVectores` files each
 * `VectoresAgente` under its agent and dimension with the mark passed to `guardar`, and `buscar`
 * returns it only for an equal mark. A different mark removes the entry, whose memory may go back
 * to the caller for refilling. The cache's table, byte total and use clock are shared between
 * threads under one mutex.
 */
#include "documentos/rag_cache.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "tl_db/tl_db.h"

namespace rag {

namespace {

// The tables whose rows the search reads, and the events that change them. The
// trigger names are made from these, never from outside input.
constexpr std::string_view kTablasVigiladas[] = {"lunvare_documentos", "lunvare_documento_chunks",
                                                 "lunvare_documento_vectores"};
constexpr std::string_view kSucesos[] = {"INSERT", "UPDATE", "DELETE"};
// Three tables by three events make 9 triggers; with the seal's table, `marca_de_cambios` expects
// 10 objects.
constexpr std::size_t kDisparadores = std::size(kTablasVigiladas) * std::size(kSucesos);
constexpr std::size_t kLargoSello = 16;

// Cuts the `lunvare_` prefix and lowers the event, so "lunvare_documentos" with "INSERT" gives
// "tl_rag_vigia_documentos_insert". The shift works for the letters A to Z only, and the leading
// "tl_rag_vigia_" must agree with the GLOB pattern in `marca_de_cambios`.
std::string nombre_disparador(std::string_view tabla, std::string_view suceso) {
  std::string nombre = "tl_rag_vigia_";
  nombre += tabla.substr(std::string_view("lunvare_").size());
  nombre += '_';
  for (char c : suceso) nombre += static_cast<char>(c - 'A' + 'a');
  return nombre;
}

plataforma::Vacio preparar(sqlite3* conn, std::string_view sql, Sentencia& s) {
  return rag::preparar(conn, sql, s, "marca");
}

plataforma::Vacio correr(sqlite3* conn, std::string_view sql) {
  Sentencia s;
  if (auto r = preparar(conn, sql, s); !r) return r;
  int rc;
  // A statement takes effect when stepped, not when prepared; rows it returns are discarded.
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return plataforma::fallo("marca: next: " + tl_db::mensaje_motor(conn, rc, sql));
  return {};
}

// The single integer of a one-row statement.
plataforma::Resultado<std::int64_t> entero(sqlite3* conn, std::string_view sql) {
  Sentencia s;
  if (auto r = preparar(conn, sql, s); !r) return plataforma::fallo(r.error());
  const int rc = sqlite3_step(s.stmt);
  if (rc != SQLITE_ROW) return plataforma::fallo("marca: next: " + tl_db::mensaje_motor(conn, rc, sql));
  return sqlite3_column_int64(s.stmt, 0);
}

// The seal, when the table holds exactly one of the right size.
plataforma::Resultado<std::optional<std::string>> sello(sqlite3* conn) {
  constexpr std::string_view sql = "SELECT sello FROM temp.tl_rag_marca";
  Sentencia s;
  if (auto r = preparar(conn, sql, s); !r) return plataforma::fallo(r.error());
  std::optional<std::string> visto;
  int filas = 0, rc;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    ++filas;
    if (sqlite3_column_type(s.stmt, 0) != SQLITE_BLOB ||
        static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 0)) != kLargoSello)
      continue;
    // Copied at once, because SQLite's blob pointer is good only until the next step.
    visto.emplace(static_cast<const char*>(sqlite3_column_blob(s.stmt, 0)), kLargoSello);
  }
  if (rc != SQLITE_DONE) return plataforma::fallo("marca: next: " + tl_db::mensaje_motor(conn, rc, sql));
  // Rows of the wrong type or size are counted too, so one good seal beside a bad row still gives
  // nothing, and the caller installs again.
  if (filas != 1) return std::optional<std::string>();
  return visto;
}

// The temporary table with a new seal, and every trigger made again.
plataforma::Vacio instalar(sqlite3* conn) {
  // All nine are dropped before any is created, since a partial set may be present and CREATE
  // TRIGGER fails on a name already in use.
  for (std::string_view tabla : kTablasVigiladas)
    for (std::string_view suceso : kSucesos)
      if (auto r = correr(conn, "DROP TRIGGER IF EXISTS temp." + nombre_disparador(tabla, suceso)); !r) return r;
  for (const char* sql : {"CREATE TEMP TABLE IF NOT EXISTS tl_rag_marca (sello BLOB NOT NULL)",
                          "DELETE FROM temp.tl_rag_marca", "INSERT INTO temp.tl_rag_marca (sello) VALUES (randomblob(16))"})
    if (auto r = correr(conn, sql); !r) return r;
  for (std::string_view tabla : kTablasVigiladas)
    for (std::string_view suceso : kSucesos) {
      std::string sql = "CREATE TEMP TRIGGER " + nombre_disparador(tabla, suceso) + " AFTER ";
      sql += suceso;
      sql += " ON main.";
      sql += tabla;
      // The seal's table is unqualified here because SQLite refuses a schema name on the table an
      // UPDATE inside a trigger modifies. Each changed row draws a new random seal, so the seal
      // tells that something changed, not how much.
      sql += " BEGIN UPDATE tl_rag_marca SET sello = randomblob(16); END";
      if (auto r = correr(conn, sql); !r) return r;
    }
  return {};
}

}  // namespace

plataforma::Vacio preparar(sqlite3* conn, std::string_view sql, Sentencia& s, std::string_view contexto) {
  // The length is passed because a `string_view` need not end in a null byte.
  const int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &s.stmt, nullptr);
  if (rc != SQLITE_OK)
    return plataforma::fallo(std::string(contexto) + ": prepare: " + tl_db::mensaje_motor(conn, rc, sql));
  return {};
}

float puntos(const float* a, const float* b, std::size_t n) {
  // Sixteen independent sums the compiler keeps in vector registers; the order of the
  // additions is fixed by the code, not by the target (the module is built without
  // floating-point contraction).
  typedef float Carriles __attribute__((vector_size(64)));
  Carriles suma = {};
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Carriles x, y;
    // Copying through memcpy lets `a` and `b` start at any float, without the 64-byte alignment
    // that a direct vector load would expect.
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    suma += x * y;
  }
  // The leftover products go into the first lanes: with n = 20, one full block is summed and
  // elements 16 to 19 join lanes 0 to 3.
  for (std::size_t j = 0; i + j < n; ++j) suma[j] += a[i + j] * b[i + j];
  // Folds the upper half onto the lower one, 16 lanes to 8, 4, 2 and 1, until lane 0 holds the
  // total. For n = 0 the result is 0.
  for (int ancho = 8; ancho >= 1; ancho /= 2)
    for (int j = 0; j < ancho; ++j) suma[j] += suma[j + ancho];
  return suma[0];
}

plataforma::Resultado<Marca> marca_de_cambios(sqlite3* conn) {
  auto hay = entero(conn,
                    "SELECT count(*) FROM temp.sqlite_master WHERE (type = 'trigger' AND name GLOB 'tl_rag_vigia_*') "
                    "OR (type = 'table' AND name = 'tl_rag_marca')");
  if (!hay) return plataforma::fallo(hay.error());
  std::optional<std::string> visto;
  // Any other count means a trigger or the table is missing, and a change could pass without
  // renewing the seal, so the old seal is not read and everything is installed again.
  if (*hay == static_cast<std::int64_t>(kDisparadores) + 1) {
    auto s = sello(conn);
    if (!s) return plataforma::fallo(s.error());
    visto = std::move(*s);
  }
  if (!visto) {
    if (auto r = instalar(conn); !r) return plataforma::fallo(r.error());
    auto s = sello(conn);
    if (!s) return plataforma::fallo(s.error());
    // Installation is tried once per call; a seal that still cannot be read is an error, not a
    // reason to loop.
    if (!*s) return plataforma::fallo("marca: la tabla de la marca no quedó con un sello");
    visto = std::move(*s);
  }
  // Temporary triggers fire only for this connection's own writes. `data_version` covers the other
  // side: it moves when another connection commits to the file, and not for this connection's
  // changes.
  auto datos = entero(conn, "PRAGMA main.data_version");
  if (!datos) return plataforma::fallo(datos.error());
  // Schema changes, such as dropping a table, fire no row triggers, so they are followed through
  // this counter.
  auto esquema = entero(conn, "PRAGMA main.schema_version");
  if (!esquema) return plataforma::fallo(esquema.error());
  return Marca{std::move(*visto), *datos, *esquema};
}

// Counts what is allocated, not what is filled: whole blocks and the id list's capacity.
std::size_t VectoresAgente::bytes() const {
  return bloques_.size() * kFilasPorBloque * dim_ * sizeof(float) + ids_.capacity() * sizeof(std::int64_t);
}

// Foresees the size after one more `agregar`, taking the id list to double when full: a full
// capacity of 4 adds 4 ids, and an empty list counts 1.
std::size_t VectoresAgente::bytes_con_otra_fila() const {
  return bytes() + (bloque_nuevo() ? kFilasPorBloque * dim_ * sizeof(float) : 0) +
         (ids_.size() == ids_.capacity() ? std::max<std::size_t>(ids_.capacity(), 1) * sizeof(std::int64_t) : 0);
}

// Returns the place for the new row's `dim_` floats, which are uninitialized in a fresh block and
// must be written by the caller. Later calls may move the list of blocks but not the blocks, so
// the pointer stays good while its block is kept.
float* VectoresAgente::agregar(std::int64_t chunk) {
  const std::size_t fila = ids_.size();
  if (bloque_nuevo()) bloques_.push_back(std::make_unique_for_overwrite<float[]>(kFilasPorBloque * dim_));
  ids_.push_back(chunk);
  return bloques_[fila / kFilasPorBloque].get() + (fila % kFilasPorBloque) * dim_;
}

void VectoresAgente::recortar() {
  // Rounds up, so a partly filled last block is kept, and no rows keep no blocks.
  bloques_.resize((ids_.size() + kFilasPorBloque - 1) / kFilasPorBloque);
  ids_.shrink_to_fit();
}

std::size_t CacheVectores::bytes_en_uso() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::uint64_t CacheVectores::aciertos() const {
  std::lock_guard lock(mutex_);
  return aciertos_;
}

std::shared_ptr<const VectoresAgente> CacheVectores::buscar(const Marca& marca, std::string_view agente,
                                                            std::size_t dim, std::shared_ptr<VectoresAgente>* vieja) {
  std::lock_guard lock(mutex_);
  for (auto it = entradas_.begin(); it != entradas_.end(); ++it) {
    if (it->agente != agente || it->dim != dim) continue;
    if (it->marca == marca) {
      it->usada = ++reloj_;
      ++aciertos_;
      return it->vectores;
    }
    // The size is computed again here, not remembered, so stored vectors must not change size
    // while in the table or the total would drift.
    bytes_ -= it->vectores->bytes();
    std::shared_ptr<VectoresAgente> fuera = std::move(it->vectores);
    entradas_.erase(it);
    // Out of the table and held by no search, nobody else can reach it.
    if (vieja && fuera.use_count() == 1) {
      fuera->vaciar();
      *vieja = std::move(fuera);
    }
    // Stops after the erase, which invalidated the iterator; `guardar` leaves at most one entry
    // per agent and dimension, so there is no other to look for.
    return nullptr;
  }
  return nullptr;
}

void CacheVectores::guardar(const Marca& marca, std::string_view agente, std::shared_ptr<VectoresAgente> vectores) {
  const std::size_t bytes = vectores->bytes();
  // Too big to fit even alone: nothing is stored and existing entries stay. This also guarantees
  // that the eviction loop below ends, at the latest with an empty table.
  if (bytes > bytes_maximos_) return;
  std::lock_guard lock(mutex_);
  // The entry being replaced leaves first, so its bytes don't push out other agents' entries.
  std::erase_if(entradas_, [&](const Entrada& e) {
    if (e.agente != agente || e.dim != vectores->dim()) return false;
    bytes_ -= e.vectores->bytes();
    return true;
  });
  while (bytes_ + bytes > bytes_maximos_) {
    // The smallest `usada` is the entry stored or found longest ago. With a limit of 100, 90 in
    // use and 30 arriving, entries leave until at most 70 remain.
    auto vieja = std::min_element(entradas_.begin(), entradas_.end(),
                                  [](const Entrada& a, const Entrada& b) { return a.usada < b.usada; });
    bytes_ -= vieja->vectores->bytes();
    entradas_.erase(vieja);
  }
  // Read before `vectores` is moved into the entry.
  const std::size_t dim = vectores->dim();
  entradas_.push_back({std::string(agente), dim, marca, std::move(vectores), ++reloj_});
  bytes_ += bytes;
}

// Drops the entry whatever its mark; a search that already holds the vectors keeps them alive
// through its own pointer.
void CacheVectores::olvidar(std::string_view agente, std::size_t dim) {
  std::lock_guard lock(mutex_);
  std::erase_if(entradas_, [&](const Entrada& e) {
    if (e.agente != agente || e.dim != dim) return false;
    bytes_ -= e.vectores->bytes();
    return true;
  });
}

CacheVectores& cache_del_programa() {
  // Never destroyed: a search still running on a detached thread at exit finds it.
  static CacheVectores* cache = new CacheVectores();
  return *cache;
}

}  // namespace rag
