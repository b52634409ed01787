// Statements on a handle, and the shared handle behind its gate.
#include <optional>
#include <utility>
#include <vector>

#include "tl_db/guardia.h"
#include "tl_db/tl_db.h"
#include "tl_db/valores.h"

namespace tl_db {
namespace {

using plataforma::fallo;

// Finalizes the statement when it goes.
struct Sentencia {
  sqlite3_stmt* stmt = nullptr;
  Sentencia() = default;
  Sentencia(Sentencia&& o) noexcept : stmt(std::exchange(o.stmt, nullptr)) {}
  Sentencia(const Sentencia&) = delete;
  Sentencia& operator=(const Sentencia&) = delete;
  Sentencia& operator=(Sentencia&&) = delete;
  ~Sentencia() { sqlite3_finalize(stmt); }
};

// True when the rest of a text after its first statement holds another statement
// (anything but whitespace, comments and empty statements).
bool queda_otra_sentencia(sqlite3* conn, const char* resto, const char* fin) {
  while (resto < fin) {
    sqlite3_stmt* otra = nullptr;
    const char* cola = nullptr;
    const detalle::Preparando preparando;
    int rc = sqlite3_prepare_v2(conn, resto, static_cast<int>(fin - resto), &otra, &cola);
    if (otra != nullptr) {
      sqlite3_finalize(otra);
      return true;
    }
    if (rc != SQLITE_OK) return true;  // not empty either: something unparsable follows
    if (cola == nullptr || cola <= resto) return false;
    resto = cola;
  }
  return false;
}

// Guard, then prepare. A null statement means the text prepared to nothing.
Resultado<Sentencia> preparar(sqlite3* conn, std::string_view sql) {
  if (auto g = exigir_una_sentencia(sql); !g) return fallo(g.error());
  detalle::olvidar_motivo();
  Sentencia s;
  const char* cola = nullptr;
  int rc;
  {
    const detalle::Preparando preparando;
    rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &s.stmt, &cola);
  }
  if (rc != SQLITE_OK) return fallo({"prepare: " + mensaje_motor(conn, rc, sql), rc & 0xff});
  if (s.stmt != nullptr && cola != nullptr &&
      queda_otra_sentencia(conn, cola, sql.data() + sql.size()))
    return fallo("prepare: Multiple statements provided");
  return s;
}

// A savepoint around one statement: released when the statement is kept, rolled back
// to and released when it is not, with the handle's last insert rowid as it was before
// it. When the engine already rolled the whole transaction back (an interrupted write),
// there is nothing left to undo.
class Resguardo {
 public:
  explicit Resguardo(sqlite3* conn) : conn_(conn), rowid_(sqlite3_last_insert_rowid(conn)) {}
  Resguardo(const Resguardo&) = delete;
  Resguardo& operator=(const Resguardo&) = delete;

  Vacio abrir() { return correr("SAVEPOINT tl_db_sentencia"); }
  // Keeps the statement; outside a transaction this is its commit, and a commit that
  // fails (a deferred foreign key) undoes it.
  Vacio confirmar() {
    auto r = correr("RELEASE tl_db_sentencia");
    if (!r) deshacer();
    return r;
  }
  void deshacer() {
    sqlite3_exec(conn_, "ROLLBACK TO tl_db_sentencia", nullptr, nullptr, nullptr);
    sqlite3_exec(conn_, "RELEASE tl_db_sentencia", nullptr, nullptr, nullptr);
    sqlite3_set_last_insert_rowid(conn_, rowid_);
  }

 private:
  Vacio correr(const char* sql) {
    int rc = sqlite3_exec(conn_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fallo({sqlite3_errmsg(conn_), rc & 0xff});
    return {};
  }
  sqlite3* conn_;
  sqlite3_int64 rowid_;
};

}  // namespace

std::string transaccion_pagina_vencida(std::chrono::milliseconds pausa) {
  return "la transacción de la página pasó " + detalle::duracion(pausa) +
         " sin ninguna sentencia y se deshizo entera, para que el resto del programa no siguiera "
         "esperándola: no cambió nada y esta sentencia no se hizo; empezá la transacción de nuevo";
}

std::string mensaje_motor(sqlite3* conn, int rc, std::string_view sql) {
  // A refusal of the handle's rules, or the watch's interruption, says why itself.
  if (auto motivo = detalle::tomar_motivo()) return std::move(*motivo);
  std::string mensaje = sqlite3_errmsg(conn);
  if ((rc & 0xff) == SQLITE_ERROR) {
    int offset = sqlite3_error_offset(conn);
    if (offset >= 0)
      mensaje += " in " + std::string(sql) + " at offset " + std::to_string(offset);
  }
  return mensaje;
}

Resultado<Ejecucion> ejecutar(sqlite3* conn, std::string_view sql, const Json& params) {
  auto s = preparar(conn, sql);
  if (!s) return fallo(s.error());
  if (s->stmt != nullptr) {
    if (auto b = detalle::enlazar(conn, s->stmt, params); !b) return fallo("execute: " + b.error());
    // A statement that may answer rows and writes (INSERT … RETURNING, a pragma that sets
    // and answers) has done its writing by its first row: it runs inside a savepoint,
    // so a statement refused for its rows changes nothing.
    std::optional<Resguardo> resguardo;
    if (sqlite3_column_count(s->stmt) > 0 && !sqlite3_stmt_readonly(s->stmt)) {
      resguardo.emplace(conn);
      if (auto a = resguardo->abrir(); !a) return fallo("execute: " + a.error());
    }
    int rc = sqlite3_step(s->stmt);
    if (rc == SQLITE_ROW) {
      sqlite3_reset(s->stmt);
      if (resguardo) resguardo->deshacer();
      return fallo("execute: Execute returned results - did you mean to call query?");
    }
    if (rc != SQLITE_DONE) {
      std::string m = mensaje_motor(conn, rc, sql);
      sqlite3_reset(s->stmt);
      if (resguardo) resguardo->deshacer();
      return fallo({"execute: " + m, rc & 0xff});
    }
    rc = sqlite3_reset(s->stmt);
    if (rc != SQLITE_OK) {
      std::string m = mensaje_motor(conn, rc, sql);
      if (resguardo) resguardo->deshacer();
      return fallo({"execute: " + m, rc & 0xff});
    }
    if (resguardo) {
      if (auto c = resguardo->confirmar(); !c) return fallo("execute: " + c.error());
    }
  }
  return Ejecucion{static_cast<std::uint64_t>(sqlite3_changes64(conn)),
                   sqlite3_last_insert_rowid(conn)};
}

namespace {

// A query ready to step: prepared, bound, and the names of its result columns.
struct Consulta {
  Sentencia s;
  std::vector<std::string> nombres;
};

// Guard, prepare and bind; a null statement means the text prepared to nothing.
Resultado<Consulta> abrir_consulta(sqlite3* conn, std::string_view sql, const Json& params) {
  auto s = preparar(conn, sql);
  if (!s) return fallo(s.error());
  Consulta q{std::move(*s), {}};
  if (q.s.stmt == nullptr) return q;
  if (auto b = detalle::enlazar(conn, q.s.stmt, params); !b) return fallo("query: " + b.error());
  const int columnas = sqlite3_column_count(q.s.stmt);
  q.nombres.reserve(static_cast<std::size_t>(columnas));
  for (int c = 0; c < columnas; ++c) {
    const char* n = sqlite3_column_name(q.s.stmt, c);
    q.nombres.emplace_back(n ? n : "");
  }
  return q;
}

// Steps the query and hands each row to `fila`, which answers how it went. A query that
// writes as well (DELETE … RETURNING) has done all its writing by its first row, and
// ending it early would keep that: it runs inside a savepoint, so a query refused for
// its reply, or failing, changes nothing.
template <class F>
Vacio recorrer(sqlite3* conn, std::string_view sql, sqlite3_stmt* stmt, F&& fila) {
  std::optional<Resguardo> resguardo;
  if (sqlite3_column_count(stmt) > 0 && !sqlite3_stmt_readonly(stmt)) {
    resguardo.emplace(conn);
    if (auto a = resguardo->abrir(); !a) return fallo("query: " + a.error());
  }
  auto rechazar = [&](plataforma::Fallo falla) -> Vacio {
    sqlite3_reset(stmt);
    if (resguardo) resguardo->deshacer();
    return fallo(std::move(falla));
  };
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return rechazar({"next: " + mensaje_motor(conn, rc, sql), rc & 0xff});
    switch (fila()) {
      case detalle::Fila::escrita: continue;
      case detalle::Fila::no_cabe: return rechazar(std::string(kRespuestaDemasiadoGrande));
      case detalle::Fila::sin_memoria:
        // A value the engine could not hand over (its copy failed at the heap limit).
        return rechazar({"next: " + std::string(sqlite3_errstr(SQLITE_NOMEM)), SQLITE_NOMEM});
    }
  }
  if (resguardo) {
    sqlite3_reset(stmt);
    if (auto c = resguardo->confirmar(); !c) return fallo("next: " + c.error());
  }
  return {};
}

}  // namespace

Resultado<Json> consultar(sqlite3* conn, std::string_view sql, const Json& params) {
  auto q = abrir_consulta(conn, sql, params);
  if (!q) return fallo(q.error());
  Json filas = Json::array();
  if (q->s.stmt == nullptr) return filas;
  std::size_t resto = kLargoMaximoRespuesta - 2;  // the brackets of the array
  auto r = recorrer(conn, sql, q->s.stmt, [&] {
    Json fila;
    const detalle::Fila leida = detalle::leer_fila(q->s.stmt, q->nombres, resto, fila);
    if (leida == detalle::Fila::escrita) filas.push_back(std::move(fila));
    return leida;
  });
  if (!r) return fallo(r.error());
  return filas;
}

Resultado<FilasEnTexto> consultar_texto(sqlite3* conn, std::string_view sql, const Json& params) {
  auto q = abrir_consulta(conn, sql, params);
  if (!q) return fallo(q.error());
  detalle::Salida texto;
  texto.push_back('[');
  if (q->s.stmt != nullptr) {
    const detalle::Miembros m = detalle::miembros(q->nombres);
    const std::size_t tope = kLargoMaximoRespuesta - 1;  // the closing bracket
    auto r = recorrer(conn, sql, q->s.stmt, [&] {
      if (texto.size() > 1) {
        if (texto.size() >= tope) return detalle::Fila::no_cabe;
        texto.push_back(',');
      }
      return detalle::escribir_fila(q->s.stmt, m, texto, tope);
    });
    if (!r) return fallo(r.error());
  }
  texto.push_back(']');
  return FilasEnTexto{std::move(texto).unir()};
}

// ---------------------------------------------------------------------------------
// Db

Db::Db(std::string ruta, sqlite3* conn) : ruta_(std::move(ruta)), conn_(conn) {
  sqlite3_limit(conn_, SQLITE_LIMIT_LENGTH, kLargoMaximoValor);
  detalle::configurar(conn_);
}

void Db::fijar_limites_pagina(LimitesPagina limites) {
  std::lock_guard<std::mutex> cerrojo(mutex_);
  limites_pagina_ = limites;
}

Db::~Db() { sqlite3_close_v2(conn_); }

Db::Centinela::~Centinela() {
  if (std::uncaught_exceptions() > excepciones_) {
    db_.envenenado_ = true;
    db_.libre_.notify_all();
  }
}

void Db::fijar_version_esquema(std::int64_t version) {
  std::lock_guard<std::mutex> cerrojo(mutex_);
  version_esquema_ = version;
}

void Db::nueva_pagina() {
  std::lock_guard<std::mutex> cerrojo(mutex_);
  pagina_avisada_de_pausa_ = false;
}

bool Db::pagina_en_pausa() const {
  return dueno_tx_ == kDuenoPagina &&
         std::chrono::steady_clock::now() >= ultima_de_la_pagina_ + limites_pagina_.pausa;
}

void Db::deshacer_pagina_en_pausa() {
  deshacer();
  if (sqlite3_get_autocommit(conn_)) {
    dueno_tx_.reset();
    pagina_avisada_de_pausa_ = true;
    libre_.notify_all();
  } else {
    // The engine kept it open (it never refuses a ROLLBACK with no statement running,
    // but if it did): look again after another pause rather than spin.
    ultima_de_la_pagina_ = std::chrono::steady_clock::now();
  }
}

Resultado<std::unique_lock<std::mutex>> Db::tomar(Dueno dueno) {
  std::unique_lock<std::mutex> cerrojo(mutex_);
  if (envenenado_) return fallo(std::string(kMutexEnvenenado));
  for (;;) {
    if (pagina_en_pausa()) deshacer_pagina_en_pausa();
    if (!dueno_tx_ || *dueno_tx_ == dueno) return cerrojo;
    // The page's hold lasts until its pause runs out at the latest; a statement of the
    // page meanwhile moves that moment on, and the wait looks again.
    if (*dueno_tx_ == kDuenoPagina)
      libre_.wait_until(cerrojo, ultima_de_la_pagina_ + limites_pagina_.pausa);
    else
      libre_.wait(cerrojo);
    if (envenenado_) return fallo(std::string(kCondvarEnvenenada));
  }
}

void Db::mirar_esquema() {
  if (esquema_cerrado_ || !version_esquema_ || !sqlite3_get_autocommit(conn_)) return;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(conn_, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) >= *version_esquema_)
    esquema_cerrado_ = true;
  sqlite3_finalize(s);
}

template <class R, class Op>
R Db::por_la_puerta(Dueno dueno, std::string_view sql, Op&& op) {
  auto cerrojo = tomar(dueno);
  if (!cerrojo) return R(std::unexpect, cerrojo.error());
  Centinela centinela(*this);
  std::optional<detalle::Vigilancia> vigilancia;
  if (dueno == kDuenoPagina) {
    if (std::exchange(pagina_avisada_de_pausa_, false))
      return R(std::unexpect, transaccion_pagina_vencida(limites_pagina_.pausa));
    // Preparing is not watched (the engine reads a statement's text in one go), so the
    // page's text has a length the preparation of which takes no time worth watching.
    if (sql.size() > kLargoMaximoSentenciaPagina) return R(std::unexpect, std::string(kSentenciaPaginaLarga));
    mirar_esquema();
    vigilancia.emplace(conn_, limites_pagina_, !esquema_cerrado_);
  }
  R r = op(conn_);
  if (vigilancia) {
    if (!r) vigilancia->explicar(r.error());
    vigilancia.reset();
    ultima_de_la_pagina_ = std::chrono::steady_clock::now();
  }
  // Whatever the statement was (BEGIN, SAVEPOINT, RELEASE, ROLLBACK TO, a COMMIT that
  // failed, a write the engine rolled back), the handle says whether a transaction is
  // open after it: an open one belongs to the caller, and only a closed one frees the
  // gate. Reading the text instead would let others in while a transaction stays open.
  if (!sqlite3_get_autocommit(conn_)) {
    dueno_tx_ = dueno;
  } else if (dueno_tx_) {
    dueno_tx_.reset();
    cerrojo->unlock();
    libre_.notify_all();
  }
  return r;
}

Resultado<Ejecucion> Db::ejecutar_como(Dueno dueno, std::string_view sql, const Json& params) {
  return por_la_puerta<Resultado<Ejecucion>>(
      dueno, sql, [&](sqlite3* c) { return tl_db::ejecutar(c, sql, params); });
}

Resultado<Json> Db::consultar_como(Dueno dueno, std::string_view sql, const Json& params) {
  return por_la_puerta<Resultado<Json>>(
      dueno, sql, [&](sqlite3* c) { return tl_db::consultar(c, sql, params); });
}

Resultado<FilasEnTexto> Db::consultar_texto_como(Dueno dueno, std::string_view sql, const Json& params) {
  return por_la_puerta<Resultado<FilasEnTexto>>(
      dueno, sql, [&](sqlite3* c) { return tl_db::consultar_texto(c, sql, params); });
}

Resultado<Ejecucion> Db::ejecutar(std::string_view sql, const Json& params) {
  return ejecutar_como(dueno_del_hilo(), sql, params);
}

Resultado<Json> Db::consultar(std::string_view sql, const Json& params) {
  return consultar_como(dueno_del_hilo(), sql, params);
}

Vacio Db::comenzar_inmediata() {
  int rc = sqlite3_exec(conn_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fallo({"BEGIN IMMEDIATE: " + std::string(sqlite3_errmsg(conn_)), rc & 0xff});
  return {};
}

std::string Db::confirmar_o_deshacer() {
  int rc = sqlite3_exec(conn_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return {};
  std::string error = "COMMIT: " + std::string(sqlite3_errmsg(conn_));
  deshacer();
  return error;
}

void Db::deshacer() { sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr); }

bool falta_tabla(Db& db, const plataforma::Fallo& falla, std::string_view tabla) {
  if (falla.codigo() != SQLITE_ERROR) return false;
  auto filas = db.consultar("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?",
                            Json::array({std::string(tabla)}));
  return filas && filas->empty();
}

}  // namespace tl_db
