// Watched connections: what a keyed connection's statements open.
//
// A VFS sees files, not connections. A keyed connection that tl_db opens is watched
// through its statement trace: when one of its statements starts on a thread it is
// noted there, and when it finishes the note goes. While a note is there, a main
// database opened on that thread is one the statement attaches (ATTACH, or the target of
// VACUUM INTO) and is keyed, and a temporary file is refused. The key of an attached
// file is the KEY text of the ATTACH when it has one, the connection's own otherwise; an
// empty KEY (a plaintext attachment) is refused, and so is a KEY that is not one
// literal text (a parameter or an expression), which this code cannot read.
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tl_db/codec.h"
#include "tl_db/codec_interno.h"

namespace tl_db::codec {
namespace detalle {
namespace {

// One watched connection: its key text, wiped when it goes.
struct Vigia {
  sqlite3* conn = nullptr;
  std::string clave;
  ~Vigia() { OPENSSL_cleanse(clave.data(), clave.size()); }
};

// Never destroyed: a detached worker thread can still step a statement on its
// connection while the process runs its static destructors at exit.
std::mutex& g_vigias_mutex = *new std::mutex;  // guards g_vigias
std::vector<std::shared_ptr<Vigia>>& g_vigias = *new std::vector<std::shared_ptr<Vigia>>;

std::shared_ptr<Vigia> vigia_de(sqlite3* conn) {
  std::lock_guard<std::mutex> c(g_vigias_mutex);
  for (auto& v : g_vigias)
    if (v->conn == conn) return v;
  return nullptr;
}

// A statement of a watched connection in progress on this thread.
struct EnCurso {
  std::shared_ptr<Vigia> vigia;
  sqlite3_stmt* stmt = nullptr;
  bool adjunta = false;  // an ATTACH: new files it attached need their reserve
  Adjunto::Que que = Adjunto::cifrar;
  std::string clave_propia;  // an ATTACH's own KEY text
  bool con_clave_propia = false;
  EnCurso() = default;
  EnCurso(EnCurso&&) = default;
  EnCurso& operator=(EnCurso&&) = default;
  ~EnCurso() { OPENSSL_cleanse(clave_propia.data(), clave_propia.size()); }
};

thread_local std::vector<EnCurso> t_en_curso;
thread_local int t_propias = 0;  // AperturaPropia scopes alive on this thread

// ---------------------------------------------------------------------------------
// Reading an ATTACH statement's KEY clause

struct Pieza {
  enum Tipo { palabra, texto, otra } tipo = otra;
  std::string valor;  // a word as written; a quoted text without its quotes
  int nivel = 0;  // parentheses around it
};

bool letra_de_palabra(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// The statement's pieces: words, quoted texts and single other characters; comments
// and whitespace are skipped. False when a quote or comment is left open.
bool trocear(std::string_view sql, std::vector<Pieza>& piezas) {
  int nivel = 0;
  std::size_t i = 0;
  while (i < sql.size()) {
    const unsigned char c = static_cast<unsigned char>(sql[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      const auto fin = sql.find('\n', i);
      i = fin == std::string_view::npos ? sql.size() : fin + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const auto fin = sql.find("*/", i + 2);
      if (fin == std::string_view::npos) return false;
      i = fin + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char cierre = c == '[' ? ']' : static_cast<char>(c);
      Pieza p;
      p.tipo = c == '\'' || c == '"' ? Pieza::texto : Pieza::palabra;
      p.nivel = nivel;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= sql.size()) return false;
        if (sql[j] == cierre) {
          if (cierre != ']' && j + 1 < sql.size() && sql[j + 1] == cierre) {
            p.valor.push_back(cierre);
            j += 2;
            continue;
          }
          break;
        }
        p.valor.push_back(sql[j++]);
      }
      piezas.push_back(std::move(p));
      i = j + 1;
    } else if (letra_de_palabra(c)) {
      Pieza p;
      p.tipo = Pieza::palabra;
      p.nivel = nivel;
      while (i < sql.size() && letra_de_palabra(static_cast<unsigned char>(sql[i]))) p.valor.push_back(sql[i++]);
      piezas.push_back(std::move(p));
    } else {
      if (c == '(') ++nivel;
      Pieza p;
      p.valor.assign(1, static_cast<char>(c));
      p.nivel = nivel;
      if (c == ')') --nivel;
      piezas.push_back(std::move(p));
      ++i;
    }
  }
  return true;
}

bool es(const Pieza& p, const char* palabra) {
  return p.tipo == Pieza::palabra && p.nivel == 0 && sqlite3_stricmp(p.valor.c_str(), palabra) == 0;
}

// What an ATTACH statement asks: ATTACH [DATABASE] file AS name [KEY text].
void leer_attach(const std::vector<Pieza>& piezas, EnCurso& en) {
  en.adjunta = true;
  std::size_t fin = piezas.size();
  while (fin > 0 && piezas[fin - 1].tipo == Pieza::otra && piezas[fin - 1].valor == ";") --fin;
  std::size_t como = 1;
  while (como < fin && !es(piezas[como], "AS")) ++como;
  if (como >= fin) {
    en.que = Adjunto::rechazar;  // not an ATTACH this code can read
    return;
  }
  // The name's first piece may itself be the word KEY (a schema called "key").
  std::vector<std::size_t> claves;
  for (std::size_t i = como + 2; i < fin; ++i)
    if (es(piezas[i], "KEY")) claves.push_back(i);
  if (claves.empty()) return;  // the connection's own key
  if (claves.size() != 1 || claves[0] + 2 != fin || piezas[claves[0] + 1].tipo != Pieza::texto) {
    en.que = Adjunto::rechazar;
    return;
  }
  const std::string& valor = piezas[claves[0] + 1].valor;
  if (valor.empty()) {
    en.que = Adjunto::rechazar;  // a plaintext attachment from an encrypted database
    return;
  }
  en.clave_propia = valor;
  en.con_clave_propia = true;
}

// True when the statement's first word, after whitespace and comments, is ATTACH.
bool empieza_por_attach(std::string_view sql) {
  std::size_t i = 0;
  for (;;) {
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    if (sql.substr(i, 2) == "--") {
      const auto fin = sql.find('\n', i);
      if (fin == std::string_view::npos) return false;
      i = fin + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const auto fin = sql.find("*/", i + 2);
      if (fin == std::string_view::npos) return false;
      i = fin + 2;
    } else {
      break;
    }
  }
  constexpr std::string_view kAttach = "ATTACH";
  if (sql.size() - i < kAttach.size()) return false;
  if (sqlite3_strnicmp(sql.data() + i, kAttach.data(), static_cast<int>(kAttach.size())) != 0)
    return false;
  return i + kAttach.size() == sql.size() ||
         !letra_de_palabra(static_cast<unsigned char>(sql[i + kAttach.size()]));
}

void leer_si_attach(std::string_view sql, EnCurso& en) {
  if (!empieza_por_attach(sql)) return;
  std::vector<Pieza> piezas;
  piezas.reserve(sql.size());  // no reallocation leaves a copy of the key behind
  if (trocear(sql, piezas)) {
    leer_attach(piezas, en);
  } else {
    en.adjunta = true;
    en.que = Adjunto::rechazar;
  }
  for (auto& p : piezas) OPENSSL_cleanse(p.valor.data(), p.valor.size());
}

// New keyed files a finished ATTACH brought in get their 80 reserved bytes before any
// page of them is written (SQLite gives an attached file none of its own accord).
void reservar_adjuntas(sqlite3* conn) {
  for (int i = 2;; ++i) {
    const char* nombre = sqlite3_db_name(conn, i);
    if (nombre == nullptr) break;
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(conn, nombre, SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK ||
        f == nullptr || !es_principal(f))
      continue;
    bool nueva;
    {
      Estado& e = *de(f).estado;
      std::lock_guard<std::mutex> c(e.mutex);
      nueva = e.cifra != nullptr && e.sin_pagina1;
    }
    int reserva = static_cast<int>(kReserva);
    if (nueva) sqlite3_file_control(conn, nombre, SQLITE_FCNTL_RESERVE_BYTES, &reserva);
  }
}

void quitar(sqlite3_stmt* stmt) {
  std::erase_if(t_en_curso, [&](const EnCurso& e) { return e.stmt == stmt; });
}

int rastro(unsigned tipo, void*, void* p, void* x) {
  if (tipo == SQLITE_TRACE_STMT) {
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    const char* sql = static_cast<const char*>(x);
    // A program run inside a statement (a trigger's) is announced with a comment of the
    // engine's as its text, and keeps the note of the statement it runs in (VACUUM's
    // own statements are not announced at all). A statement's own text is the one it
    // was prepared from, whatever it begins with: a comment of its own included.
    if (sql == nullptr || sql != sqlite3_sql(stmt)) return 0;
    auto vigia = vigia_de(sqlite3_db_handle(stmt));
    if (!vigia) return 0;
    quitar(stmt);
    EnCurso en;
    en.vigia = std::move(vigia);
    en.stmt = stmt;
    leer_si_attach(sql, en);
    t_en_curso.push_back(std::move(en));
  } else if (tipo == SQLITE_TRACE_PROFILE) {
    auto* stmt = static_cast<sqlite3_stmt*>(p);
    const auto it = std::find_if(t_en_curso.begin(), t_en_curso.end(),
                                 [&](const EnCurso& e) { return e.stmt == stmt; });
    if (it == t_en_curso.end()) return 0;
    const bool adjunta = it->adjunta && it->que != Adjunto::rechazar;
    sqlite3* conn = it->vigia->conn;
    quitar(stmt);
    if (adjunta) reservar_adjuntas(conn);
  } else if (tipo == SQLITE_TRACE_CLOSE) {
    auto* conn = static_cast<sqlite3*>(p);
    std::erase_if(t_en_curso, [&](const EnCurso& e) { return e.vigia->conn == conn; });
    std::lock_guard<std::mutex> c(g_vigias_mutex);
    std::erase_if(g_vigias, [&](const auto& v) { return v->conn == conn; });
  }
  return 0;
}

}  // namespace

Adjunto::~Adjunto() { OPENSSL_cleanse(clave.data(), clave.size()); }

void adjunto_en_curso(Adjunto& a) {
  a.que = Adjunto::nada;
  if (t_propias > 0 || t_en_curso.empty()) return;
  const EnCurso& en = t_en_curso.back();
  a.que = en.que;
  if (a.que == Adjunto::cifrar) a.clave = en.con_clave_propia ? en.clave_propia : en.vigia->clave;
}

}  // namespace detalle

plataforma::Vacio vigilar(sqlite3* conn, std::string_view clave) {
  auto v = std::make_shared<detalle::Vigia>();
  v->conn = conn;
  v->clave.assign(clave);
  {
    std::lock_guard<std::mutex> c(detalle::g_vigias_mutex);
    std::erase_if(detalle::g_vigias, [&](const auto& x) { return x->conn == conn; });
    detalle::g_vigias.push_back(std::move(v));
  }
  if (sqlite3_trace_v2(conn, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE | SQLITE_TRACE_CLOSE,
                       detalle::rastro, nullptr) != SQLITE_OK) {
    std::lock_guard<std::mutex> c(detalle::g_vigias_mutex);
    std::erase_if(detalle::g_vigias, [&](const auto& x) { return x->conn == conn; });
    return plataforma::fallo("codec: no se pudo vigilar la conexión");
  }
  return {};
}

AperturaPropia::AperturaPropia() { ++detalle::t_propias; }
AperturaPropia::~AperturaPropia() { --detalle::t_propias; }

}  // namespace tl_db::codec
