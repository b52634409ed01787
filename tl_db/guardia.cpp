// The shared handle's rules and the watch over the page's statements (guardia.h).
#include "tl_db/guardia.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "plataforma/utf8.h"
#include "tl_db/tl_db.h"

namespace tl_db::detalle {
namespace {

thread_local std::optional<std::string> t_motivo;

void negar(std::string texto) { t_motivo = std::move(texto); }

// A name or value spliced into a text, cut so a long one cannot swell it.
std::string citado(const char* texto) {
  return std::string(plataforma::utf8_prefijo(plataforma::utf8_reparado(texto), 80));
}

// Pragmas whose value the handle's safety rests on: set, they would let temporary data
// reach the disk in the clear, let a crash or a rollback damage the file, edit the
// schema by hand, or starve every other user of the engine's heap.
constexpr std::array<std::string_view, 8> kPragmasFijos = {
    "journal_mode", "synchronous",     "temp_store",      "temp_store_directory",
    "writable_schema", "schema_version", "soft_heap_limit", "hard_heap_limit"};

template <std::size_t N>
bool entre(const char* nombre, const std::array<std::string_view, N>& nombres) {
  for (std::string_view p : nombres)
    if (sqlite3_stricmp(nombre, std::string(p).c_str()) == 0) return true;
  return false;
}

// Set while a statement of the page is prepared or runs on this thread (`Vigilancia`),
// and whether the page may still change the schema.
thread_local bool t_de_la_pagina = false;
thread_local bool t_esquema_abierto = false;
// The schema object the page's statement is creating, once the engine has asked for it.
thread_local std::string t_creando;
// Set while this thread's statement is prepared (`Preparando`).
thread_local bool t_preparando = false;

// What a statement of the page would create or change in the schema, as the statement
// names it, or null for any other action. Everything the page keeps in the schema runs
// inside the back end's statements that meet it: triggers, views, columns' defaults,
// checks and generated values, indexes' expressions, virtual tables' modules.
const char* cambio_de_esquema(int accion) {
  switch (accion) {
    case SQLITE_CREATE_INDEX: return "CREATE INDEX";
    case SQLITE_CREATE_TABLE: return "CREATE TABLE";
    case SQLITE_CREATE_TRIGGER: return "CREATE TRIGGER";
    case SQLITE_CREATE_VIEW: return "CREATE VIEW";
    case SQLITE_CREATE_VTABLE: return "CREATE VIRTUAL TABLE";
    case SQLITE_ALTER_TABLE: return "ALTER TABLE";
    default: return nullptr;
  }
}

// A temporary object the page would create: a table or view in `temp` takes the place
// of the table of the same name in every statement that does not name its schema, and a
// temporary trigger may sit on any table. The engine tells "CREATE TABLE temp.t" as a
// table of the schema `base` "temp", not as TEMP.
const char* objeto_temporal(int accion, const char* base) {
  const bool en_temp = base != nullptr && sqlite3_stricmp(base, "temp") == 0;
  switch (accion) {
    case SQLITE_CREATE_TEMP_INDEX: return "CREATE TEMP INDEX";
    case SQLITE_CREATE_TEMP_TABLE: return "CREATE TEMP TABLE";
    case SQLITE_CREATE_TEMP_TRIGGER: return "CREATE TEMP TRIGGER";
    case SQLITE_CREATE_TEMP_VIEW: return "CREATE TEMP VIEW";
    case SQLITE_CREATE_INDEX: return en_temp ? "CREATE TEMP INDEX" : nullptr;
    case SQLITE_CREATE_TABLE: return en_temp ? "CREATE TEMP TABLE" : nullptr;
    case SQLITE_CREATE_TRIGGER: return en_temp ? "CREATE TEMP TRIGGER" : nullptr;
    case SQLITE_CREATE_VIEW: return en_temp ? "CREATE TEMP VIEW" : nullptr;
    case SQLITE_CREATE_VTABLE: return en_temp ? "CREATE VIRTUAL TABLE temp" : nullptr;
    default: return nullptr;
  }
}

// Whatever the statement said, writing a new object into the temporary schema's table
// is what creating one does: "CREATE TRIGGER temp.d ON main.t" is told as a trigger of
// main, then writes into sqlite_temp_master. (A table, view or index in `temp` writes
// there before it is told, and is told as temporary.)
bool escribe_en_temp(int accion, const char* tabla) {
  return accion == SQLITE_INSERT && tabla != nullptr &&
         (sqlite3_stricmp(tabla, "sqlite_temp_master") == 0 || sqlite3_stricmp(tabla, "sqlite_temp_schema") == 0);
}

// Pragmas whose argument names what to read, check or do (a table, an index, how many
// errors or pages, a kind of checkpoint), not a value they keep.
constexpr std::array<std::string_view, 13> kPragmasDeLectura = {
    "table_info",       "table_xinfo",       "table_list",      "index_info",  "index_xinfo",
    "index_list",       "foreign_key_list",  "foreign_key_check", "integrity_check",
    "quick_check",      "wal_checkpoint",    "incremental_vacuum", "optimize"};

// Every other pragma the page sets holds for the whole shared handle, whose other users
// count on it as the program left it: the page sets only its schema's version and turns
// foreign keys on (its migrations check that they are), never off.
bool la_pagina_lo_fija(const char* nombre, const char* valor) {
  if (entre(nombre, kPragmasDeLectura) || sqlite3_stricmp(nombre, "user_version") == 0) return true;
  if (sqlite3_stricmp(nombre, "foreign_keys") != 0) return false;
  for (const char* si : {"1", "on", "true", "yes"})
    if (sqlite3_stricmp(valor, si) == 0) return true;
  return false;
}

int autorizar(void*, int accion, const char* a1, const char* a2, const char* base, const char*) {
  if (t_de_la_pagina && t_preparando) {
    // ALTER TABLE names the schema first and the table second; the others name the
    // object first.
    const char* nombre = accion == SQLITE_ALTER_TABLE ? a2 : a1;
    const std::string objeto = nombre != nullptr ? " " + citado(nombre) : std::string();
    std::string temporal;
    if (const char* que = objeto_temporal(accion, base)) {
      temporal = que + objeto;
    } else if (escribe_en_temp(accion, a1) && !t_creando.empty()) {
      temporal = t_creando + " en temp";
    }
    if (!temporal.empty()) {
      negar(temporal +
            ": la página no crea objetos temporales; taparían las tablas del programa o correrían dentro de "
            "sus sentencias");
      return SQLITE_DENY;
    }
    if (const char* que = cambio_de_esquema(accion)) {
      if (!t_esquema_abierto) {
        negar(que + objeto +
              ": la página ya migró el esquema y no lo cambia fuera de sus migraciones; lo que creara o "
              "cambiara correría dentro de las sentencias del resto del programa");
        return SQLITE_DENY;
      }
      t_creando = que + objeto;
    }
  }
  switch (accion) {
    case SQLITE_ATTACH:
      // The file to attach; null when it is given by a parameter or an expression.
      if (a1 != nullptr && (*a1 == '\0' || std::strcmp(a1, ":memory:") == 0)) return SQLITE_OK;
      negar(a1 == nullptr
                ? std::string("ATTACH o VACUUM INTO con el nombre en un parámetro o una expresión: la base no "
                              "se adjunta ni se copia a otro archivo")
                : "ATTACH o VACUUM INTO '" + citado(a1) +
                      "': la base no se adjunta ni se copia a otro archivo");
      return SQLITE_DENY;
    case SQLITE_PRAGMA:
      if (a1 == nullptr || a2 == nullptr) return SQLITE_OK;  // reading is fine
      if (entre(a1, kPragmasFijos)) {
        negar("PRAGMA " + citado(a1) + " = " + citado(a2) +
              ": no se cambia; la conexión compartida lo necesita como está");
        return SQLITE_DENY;
      }
      if (!t_de_la_pagina || la_pagina_lo_fija(a1, a2)) return SQLITE_OK;
      negar("PRAGMA " + citado(a1) + " = " + citado(a2) +
            ": la página no lo cambia; rige para toda la conexión compartida y el resto del programa "
            "cuenta con él como está");
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      if (a2 == nullptr) return SQLITE_OK;
      if (sqlite3_stricmp(a2, "fts3_tokenizer") == 0) {
        negar("fts3_tokenizer(): no se admite; toma y da direcciones de memoria del programa");
        return SQLITE_DENY;
      }
      if (sqlite3_stricmp(a2, "load_extension") == 0) {
        negar("load_extension(): no se admite; cargaría código en el programa");
        return SQLITE_DENY;
      }
      return SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

// VM instructions between two looks at the clock and the heap.
constexpr int kPasosEntreMiradas = 1000;

std::string texto_memoria(sqlite3_int64 limite) {
  return "la sentencia de la página pasó de " + std::to_string(limite >> 20) +
         " MiB de memoria del motor y se interrumpió";
}

// The progress handler only runs between the engine's steps, and one step can allocate
// a whole value (randomblob, zeroblob, printf): a row of several such values would grow
// the heap by many times the limit before the watch had a look. So while a watch is on,
// the engine's own hard heap limit caps its heap at the watch's ceiling, and an
// allocation past it fails. The limit is process-wide: the lowest ceiling of the
// watches on wins, and the limits set before the first one come back after the last.
struct TopesDelMotor {
  std::mutex mutex;
  std::multiset<sqlite3_int64> techos;
  sqlite3_int64 duro_antes = 0, blando_antes = 0;

  void poner(sqlite3_int64 techo) {
    std::lock_guard<std::mutex> c(mutex);
    if (techos.empty()) {
      duro_antes = sqlite3_hard_heap_limit64(-1);
      blando_antes = sqlite3_soft_heap_limit64(-1);
    }
    techos.insert(techo);
    aplicar();
  }
  void quitar(sqlite3_int64 techo) {
    std::lock_guard<std::mutex> c(mutex);
    techos.erase(techos.find(techo));
    aplicar();
  }

 private:
  void aplicar() {
    if (techos.empty()) {
      sqlite3_hard_heap_limit64(duro_antes);
      sqlite3_soft_heap_limit64(blando_antes);  // the hard limit lowered its threshold
      return;
    }
    const sqlite3_int64 techo = *techos.begin();
    sqlite3_hard_heap_limit64(duro_antes > 0 ? std::min(duro_antes, techo) : techo);
  }
};

TopesDelMotor& topes() {
  static TopesDelMotor t;
  return t;
}

}  // namespace

std::string duracion(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

void configurar(sqlite3* conn) {
  sqlite3_db_config(conn, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(conn, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_set_authorizer(conn, autorizar, nullptr);
}

std::optional<std::string> tomar_motivo() { return std::exchange(t_motivo, std::nullopt); }

void olvidar_motivo() { t_motivo.reset(); }

Preparando::Preparando() { t_preparando = true; }
Preparando::~Preparando() { t_preparando = false; }

Vigilancia::Vigilancia(sqlite3* conn, LimitesPagina limites, bool esquema_abierto)
    : conn_(conn),
      limites_(limites),
      plazo_(std::chrono::steady_clock::now() + limites.tiempo),
      memoria_inicial_(sqlite3_memory_used()),
      en_transaccion_(sqlite3_get_autocommit(conn) == 0) {
  topes().poner(memoria_inicial_ + limites_.memoria);
  sqlite3_progress_handler(conn_, kPasosEntreMiradas, al_avanzar, this);
  t_de_la_pagina = true;
  t_esquema_abierto = esquema_abierto;
  t_creando.clear();
}

Vigilancia::~Vigilancia() {
  t_de_la_pagina = false;
  t_esquema_abierto = false;
  sqlite3_progress_handler(conn_, 0, nullptr, nullptr);
  topes().quitar(memoria_inicial_ + limites_.memoria);
}

int Vigilancia::al_avanzar(void* p) {
  auto* v = static_cast<Vigilancia*>(p);
  if (std::chrono::steady_clock::now() >= v->plazo_) {
    v->causa_ = Causa::tiempo;
    negar("la sentencia de la página pasó de " + duracion(v->limites_.tiempo) + " y se interrumpió");
    return 1;
  }
  if (sqlite3_memory_used() - v->memoria_inicial_ > v->limites_.memoria) {
    v->causa_ = Causa::memoria;
    negar(texto_memoria(v->limites_.memoria));
    return 1;
  }
  return 0;
}

void Vigilancia::explicar(plataforma::Fallo& falla) const {
  if (causa_ == Causa::ninguna && falla.codigo() == SQLITE_NOMEM) {
    // An allocation past the watch's ceiling: said as the memory limit, not as the
    // engine's bare "out of memory".
    std::string texto = falla;
    const std::string_view sin_memoria = sqlite3_errstr(SQLITE_NOMEM);
    if (const auto en = texto.rfind(sin_memoria); en != std::string::npos)
      texto.replace(en, sin_memoria.size(), texto_memoria(limites_.memoria));
    falla = plataforma::Fallo(std::move(texto), falla.codigo());
  } else if (causa_ == Causa::ninguna || falla.codigo() != SQLITE_INTERRUPT) {
    return;
  }
  // The engine undoes an interrupted statement; one that wrote inside a transaction
  // takes the whole transaction with it, one that only read leaves it open.
  const char* suerte = !en_transaccion_                  ? "; no cambió nada"
                       : sqlite3_get_autocommit(conn_) ? "; la transacción de la página se deshizo entera"
                                                       : "; la transacción de la página sigue abierta";
  falla = plataforma::Fallo(falla + suerte, falla.codigo());
}

}  // namespace tl_db::detalle
