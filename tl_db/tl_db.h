// tl_db: the only road to the application's single database.
//
// It runs one SQL statement per call, with parameters as a JSON array and rows as
// JSON objects, and puts one gate in front of the one shared SQLite handle:
//
//  * Owners. Every statement is issued on behalf of an owner id. The front end's
//    database commands act as owner 0; each back-end thread gets its own id from
//    `dueno_del_hilo` (never 0, never reused).
//  * The gate. A statement after which the handle has a transaction open (BEGIN,
//    SAVEPOINT, or anything run inside one: sqlite3_get_autocommit) makes its owner the
//    holder; every other owner then waits (without a time limit, but for the page's
//    pauses below) until a statement of the holder leaves the handle with no
//    transaction open (COMMIT, ROLLBACK, END, the RELEASE of the outermost savepoint,
//    or a failure the engine rolled back). A COMMIT
//    that fails and leaves the transaction open keeps the gate held, and a ROLLBACK TO
//    frees nothing: nobody else ever runs inside another owner's transaction.
//  * Limits. A single value is capped at `kLargoMaximoValor` bytes (SQLITE_LIMIT_LENGTH
//    on the shared handle) and the rows of one query at `kLargoMaximoRespuesta` bytes
//    counted as their JSON text, so no statement can make the process run out of
//    memory; the text of one statement of the page at `kLargoMaximoSentenciaPagina`.
//  * The page's SQL. The front end sends SQL of its own (owner `kDuenoPagina`), and the
//    schema it writes (triggers, views) runs inside everybody's statements, so the
//    shared handle treats every statement as outside input: it runs defensively and
//    refuses, with a Spanish text, attaching or copying the database to a file (ATTACH,
//    VACUUM INTO, whatever VFS a URI names), setting the pragmas its safety rests on
//    (journal, sync, temporary storage, hand edits of the schema, heap limits) and the
//    functions that take or give memory addresses or load code; the page itself sets
//    no other pragma but its schema's version and foreign keys on (a pragma holds for
//    the whole handle, the back end's statements included). Temporary data stays in
//    memory (the codec refuses temporary files to a keyed handle). A statement of the
//    page that runs past `kLimitePagina`, or grows the engine's heap by `kMemoriaPagina`,
//    is interrupted and undone (a write transaction it ran in with it) and answered
//    with a text that says so; the back end's own statements run unwatched.
//  * The page's schema. The back end's statements run whatever schema they find: a
//    trigger, a view, a column's default, check or generated value, an index's
//    expression, a temporary table that takes a table's name. So the page creates no
//    temporary object at all, and changes the schema (CREATE, ALTER) only until the
//    database reaches the version the program's own migrations end at
//    (`fijar_version_esquema`): from the first statement of the page that finds it
//    there with no transaction open, for the rest of the handle's life, whatever the
//    page writes into `user_version` afterwards. Dropping stays open.
//  * The page's pauses. A transaction of the page that goes `LimitesPagina::pausa`
//    without a statement of the page is rolled back, by whichever owner is waiting for
//    the gate or by the page's own next statement, and that next statement is answered
//    with `transaccion_pagina_vencida` instead of running: it belonged to the
//    transaction that is gone.
//  * A statement that writes and answers rows (INSERT … RETURNING, a pragma that sets
//    and answers) runs inside a savepoint: refused by `ejecutar` for its rows, or by a
//    query for a reply past the cap, it is undone, so a refused statement changes
//    nothing.
//  * The runner. `Db::transaccion` runs a body inside one BEGIN IMMEDIATE … COMMIT
//    while holding the handle's mutex, so nobody else runs anything meanwhile.
//  * Poisoning. A body or statement that ends in an exception while the mutex is held
//    breaks the gate for good: every later call fails with the poisoned-lock texts.
//
// Thread safety: `Db` is shared by all threads (through a shared_ptr); every member is
// safe from any thread. The free functions `ejecutar` and `consultar` work on a handle
// the caller already owns exclusively (inside a transaction body, or a private handle).
// Failures are values carrying the engine's message behind the failing step.
//
// Not supported: the database open here and in SQLCipher at the same time (the two keep
// different checksum values in the shared "-shm" index). Moving the files between the
// two is fine, hot WAL and rollback journal included (codec.h).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "plataforma/resultado.h"

namespace tl_db {

using Json = nlohmann::json;
using plataforma::Resultado;
using plataforma::Vacio;

using Dueno = std::uint64_t;

// The owner of the front end's statements (the two database commands).
inline constexpr Dueno kDuenoPagina = 0;
// How long one statement of the page may run: far more than any query the front end
// sends takes at the sizes the benchmarks use, far less than a window stuck for good.
inline constexpr std::chrono::milliseconds kLimitePagina{10'000};
// How much one statement of the page may grow the engine's heap (temporary tables and
// sorts live in memory).
inline constexpr sqlite3_int64 kMemoriaPagina = sqlite3_int64{1} << 30;
// How long a transaction the page opened may go without a statement of the page before
// it is rolled back: the page works in short bursts, and every other owner waits for it.
inline constexpr std::chrono::milliseconds kPausaPagina{10'000};
struct LimitesPagina {
  std::chrono::milliseconds tiempo = kLimitePagina;
  sqlite3_int64 memoria = kMemoriaPagina;
  std::chrono::milliseconds pausa = kPausaPagina;
};

// The answer to the page's first statement after its idle transaction was rolled back.
std::string transaccion_pagina_vencida(std::chrono::milliseconds pausa);

// The calling thread's owner id: 2^32 plus a process-wide counter taken on the
// thread's first call.
Dueno dueno_del_hilo();

// The one-statement guard: true when the text holds at most one statement, and no
// zero byte with anything after it (the engine would stop reading at the zero).
bool una_sentencia(std::string_view sql);
// The guard as a failure value ("una sentencia por llamada: …").
Vacio exigir_una_sentencia(std::string_view sql);

// Statement classifiers by text (leading whitespace skipped, ASCII case ignored). The
// gate itself goes by the handle's real state, never by these.
bool es_begin(std::string_view sql);
bool cierra_transaccion(std::string_view sql);

struct Ejecucion {
  std::uint64_t cambios = 0;
  std::int64_t ultimo_rowid = 0;
};

// One statement that yields no row. `params` is a JSON array (null counts as empty).
Resultado<Ejecucion> ejecutar(sqlite3* conn, std::string_view sql,
                              const Json& params = Json::array());
// One statement; its rows as a JSON array of objects keyed by column name. Rows whose
// JSON text would pass `kLargoMaximoRespuesta` fail with `kRespuestaDemasiadoGrande`.
Resultado<Json> consultar(sqlite3* conn, std::string_view sql,
                          const Json& params = Json::array());

// The rows of one query already written as the compact JSON text that `consultar`'s
// array dumps to (member order, value mapping and the same text), built straight into
// the text: the memory the reply takes is its own length, and that length, not an
// estimate, is held to `kLargoMaximoRespuesta`.
struct FilasEnTexto {
  std::string json;
};
Resultado<FilasEnTexto> consultar_texto(sqlite3* conn, std::string_view sql,
                                        const Json& params = Json::array());

// The engine's message for a failure, with the statement and byte offset appended
// for SQLITE_ERROR when the engine knows where it failed.
std::string mensaje_motor(sqlite3* conn, int rc, std::string_view sql);

// The largest single value (text, blob, or the SQL text itself) on the shared handle.
inline constexpr int kLargoMaximoValor = 256 * 1024 * 1024;
// The largest reply of one query, counted as the length of its JSON text (exactly for
// `consultar_texto`, from the values' sizes for `consultar`).
inline constexpr std::size_t kLargoMaximoRespuesta = 256u * 1024 * 1024;
inline constexpr std::string_view kRespuestaDemasiadoGrande =
    "next: la respuesta pasa de 256 MiB; pedí menos filas o columnas más cortas";

// The longest SQL text of one statement of the page: far above any the front end
// writes (its values travel as parameters), far below one whose mere reading by the
// engine would hold the gate.
inline constexpr std::size_t kLargoMaximoSentenciaPagina = 1024 * 1024;
inline constexpr std::string_view kSentenciaPaginaLarga =
    "prepare: la sentencia de la página pasa de 1 MiB de texto y no se lee; los valores van como "
    "parámetros";

// The runner found a transaction open on the handle that the gate does not give to
// its owner: writing inside it could be rolled back by someone else.
inline constexpr std::string_view kTransaccionAjena =
    "hay una transacción abierta que no es de este dueño: la escritura no se hace";

inline constexpr std::string_view kMutexEnvenenado =
    "mutex envenenado: poisoned lock: another task failed inside";
inline constexpr std::string_view kCondvarEnvenenada =
    "condvar: poisoned lock: another task failed inside";

// The database handle, shared by the whole process.
class Db {
 public:
  // Takes ownership of an open handle; `ruta` is the path it was opened from.
  Db(std::string ruta, sqlite3* conn);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  const std::string& ruta() const { return ruta_; }

  // The limits of each statement of the page (the constants above unless a test
  // lowers them).
  void fijar_limites_pagina(LimitesPagina limites);

  // The schema version the program's own migrations end at. Once the handle is found at
  // that version or past it with no transaction open, the page's statements create and
  // alter no schema object for the life of the handle (see "The page's schema" above).
  // Until this is called the page's schema statements are not limited.
  void fijar_version_esquema(std::int64_t version);

  // A new life of the page (a load or a reload): what the last one was owed is forgotten.
  void nueva_pagina();

  Resultado<Ejecucion> ejecutar_como(Dueno dueno, std::string_view sql,
                                     const Json& params = Json::array());
  Resultado<Json> consultar_como(Dueno dueno, std::string_view sql,
                                 const Json& params = Json::array());
  Resultado<FilasEnTexto> consultar_texto_como(Dueno dueno, std::string_view sql,
                                               const Json& params = Json::array());
  Resultado<Ejecucion> ejecutar(std::string_view sql, const Json& params = Json::array());
  Resultado<Json> consultar(std::string_view sql, const Json& params = Json::array());

  // Runs `cuerpo(sqlite3*)`, which returns a Resultado<T>, inside one write
  // transaction on behalf of `dueno`. When the owner already has a transaction open
  // on the handle, the body runs inside it and nothing is begun, committed or rolled
  // back. The body must not call the members of this class (the mutex is held); it
  // uses the free `ejecutar` and `consultar` on the handle it is given.
  template <class F>
  auto transaccion(Dueno dueno, F&& cuerpo) -> std::invoke_result_t<F, sqlite3*>;

 private:
  // Marks the gate poisoned when the scope it guards is left by an exception.
  class Centinela {
   public:
    explicit Centinela(Db& db) : db_(db), excepciones_(std::uncaught_exceptions()) {}
    ~Centinela();
    Centinela(const Centinela&) = delete;
    Centinela& operator=(const Centinela&) = delete;

   private:
    Db& db_;
    int excepciones_;
  };

  // Locks the mutex and waits until nobody but `dueno` holds the gate.
  Resultado<std::unique_lock<std::mutex>> tomar(Dueno dueno);
  template <class R, class Op>
  R por_la_puerta(Dueno dueno, std::string_view sql, Op&& op);
  // Closes the page's schema once the database is at the program's version.
  void mirar_esquema();
  bool pagina_en_pausa() const;
  // Rolls back the page's idle transaction and frees the gate.
  void deshacer_pagina_en_pausa();
  Vacio comenzar_inmediata();
  std::string confirmar_o_deshacer();  // empty on a good COMMIT
  void deshacer();

  const std::string ruta_;
  std::mutex mutex_;  // guards every member below
  std::condition_variable libre_;  // woken when the gate is freed or poisoned
  std::optional<Dueno> dueno_tx_;  // owner of the open explicit transaction
  sqlite3* conn_;
  bool envenenado_ = false;
  LimitesPagina limites_pagina_;
  // When the page's last statement ended, while it holds the gate.
  std::chrono::steady_clock::time_point ultima_de_la_pagina_;
  // The page's transaction was rolled back for its pause: its next statement is told.
  bool pagina_avisada_de_pausa_ = false;
  std::optional<std::int64_t> version_esquema_;
  bool esquema_cerrado_ = false;
};

// True when `falla` is the engine refusing a statement (SQLITE_ERROR) and the schema
// holds no table named `tabla`: a fixed statement over a table that is not there yet.
// The code alone cannot tell that from a missing column. Any other failure, or one in
// asking the schema, is false.
bool falta_tabla(Db& db, const plataforma::Fallo& falla, std::string_view tabla);

template <class F>
auto Db::transaccion(Dueno dueno, F&& cuerpo) -> std::invoke_result_t<F, sqlite3*> {
  using R = std::invoke_result_t<F, sqlite3*>;
  auto cerrojo = tomar(dueno);
  if (!cerrojo) return R(std::unexpect, cerrojo.error());
  Centinela centinela(*this);
  if (!sqlite3_get_autocommit(conn_)) {
    // The gate let us in, so an open transaction is the owner's own: run inside it and
    // leave it open. One nobody holds would swallow the write when it ends.
    if (dueno_tx_ != dueno) return R(std::unexpect, std::string(kTransaccionAjena));
    return cuerpo(conn_);
  }
  if (auto b = comenzar_inmediata(); !b) return R(std::unexpect, b.error());
  R r = [&]() -> R {
    try {
      return cuerpo(conn_);
    } catch (...) {
      deshacer();
      throw;
    }
  }();
  if (!r) {
    deshacer();
    return r;
  }
  if (std::string error = confirmar_o_deshacer(); !error.empty())
    return R(std::unexpect, std::move(error));
  return r;
}

}  // namespace tl_db
