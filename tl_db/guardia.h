// Inside tl_db: the rules of the shared handle, and the watch over the page's
// statements.
//
// The shared handle (`Db`) is configured once (`configurar`): it runs defensively
// (SQLITE_DBCONFIG_DEFENSIVE: no hand edits of the schema, no journal switched off, no
// schema version set), and an authorizer refuses, to every statement whoever issues it
// (a trigger or view the page wrote runs inside the back end's statements too):
//  * attaching a file, which is also how VACUUM INTO reaches its target: whatever VFS a
//    URI names, nothing is opened (an empty name and ":memory:", which stay in memory,
//    pass: a plain VACUUM attaches one);
//  * setting a pragma the handle's safety rests on (how it journals, syncs and keeps
//    temporary data, the hand edits of the schema, the process-wide heap limits);
//  * calling a function that takes or gives a memory address or loads code
//    (fts3_tokenizer, load_extension);
// and to the page's own statements alone (while a `Vigilancia` watches them):
//  * creating a temporary object (a table, view or trigger in `temp` would take the
//    place of, or sit on, the back end's tables);
//  * creating or altering any schema object once the page's schema is closed (tl_db.h);
//    these two as the statement's text asks for them, while it is prepared
//    (`Preparando`), not what the engine does of its own as it runs;
//  * setting any other pragma but the few the page needs (its schema's version, foreign
//    keys on): a pragma holds for the whole handle, and the back end counts on it as the
//    program left it. Reading a pragma, or naming what a pragma reads or checks (table_info(t),
// integrity_check(n), wal_checkpoint(TRUNCATE)), stays open to everybody. No trigger
// holds a pragma and the pragma functions a view may call only read, so the back end's
// statements never set one the page wrote, and its own pragmas are its business.
// A refusal's text is kept for the thread (`tomar_motivo`) so the statement's failure
// carries it instead of the engine's "not authorized".
//
// `Vigilancia` watches one statement of the page (owner kDuenoPagina), marks it as the
// page's for the authorizer while it is prepared and run, and watches it with a progress
// handler: past its time limit, or once the engine's heap has grown by its memory limit
// since it began, the statement is interrupted; meanwhile the engine's hard heap limit
// holds its heap at that ceiling, so one step that allocates a whole value fails there
// instead of growing past it. The engine then undoes it (and a write transaction it ran
// in); `explicar` says which in its failure.
//
// Threads: the motive is thread-local; a Vigilancia lives on the thread that runs the
// statement, under the Db's mutex.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace tl_db::detalle {

// Defensive mode, the two-argument fts3_tokenizer off and the authorizer.
void configurar(sqlite3* conn);

// "10 s", "250 ms".
std::string duracion(std::chrono::milliseconds d);

// The text of the last refusal or interruption on this thread, once; the next
// statement starts without one.
std::optional<std::string> tomar_motivo();
void olvidar_motivo();

// Marks, while it lives, that the statement of this thread is being prepared, not run.
// The page's schema rules hold for what the page's text says; what the engine runs of
// its own while the statement steps (VACUUM rebuilding the database, a virtual table
// making its tables) is not the page writing a schema.
class Preparando {
 public:
  Preparando();
  ~Preparando();
  Preparando(const Preparando&) = delete;
  Preparando& operator=(const Preparando&) = delete;
};

class Vigilancia {
 public:
  // `esquema_abierto`: the page may still create and alter schema objects (not
  // temporary ones, ever).
  Vigilancia(sqlite3* conn, LimitesPagina limites, bool esquema_abierto);
  ~Vigilancia();
  Vigilancia(const Vigilancia&) = delete;
  Vigilancia& operator=(const Vigilancia&) = delete;

  // When `falla` is the interruption this watch caused, appends what the engine undid.
  void explicar(plataforma::Fallo& falla) const;

 private:
  static int al_avanzar(void* yo);

  enum class Causa { ninguna, tiempo, memoria };
  sqlite3* conn_;
  LimitesPagina limites_;
  std::chrono::steady_clock::time_point plazo_;
  sqlite3_int64 memoria_inicial_;
  bool en_transaccion_;
  Causa causa_ = Causa::ninguna;
};

}  // namespace tl_db::detalle
