// Opening the encrypted database: the handle, the key, and the proofs before use.
#include "tl_db/abrir.h"

#include <openssl/crypto.h>

#include <cctype>
#include <utility>

#include "tl_db/cifra.h"
#include "tl_db/codec.h"
#include "tl_db/manejo.h"

namespace tl_db {

using plataforma::fallo;

std::string citar_literal(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + 2);
  for (char c : texto) {
    r.push_back(c);
    if (c == '\'') r.push_back('\'');
  }
  return r;
}

std::string con_contexto(std::string_view paso, std::string_view error) {
  std::string r(paso);
  r += ": ";
  r += error;
  return r;
}

Resultado<std::int64_t> contar_tablas(sqlite3* conn) {
  return detalle::entero(conn, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
}

std::string ruta_temporal(const std::string& ruta) {
  const auto barra = ruta.find_last_of('/');
  const std::size_t inicio = barra == std::string::npos ? 0 : barra + 1;
  const auto punto = ruta.find_last_of('.');
  // A leading point names a hidden file, not an extension.
  if (punto != std::string::npos && punto > inicio) return ruta.substr(0, punto) + ".db.cifrando";
  return ruta + ".db.cifrando";
}

namespace detalle {

void Cerrar::operator()(sqlite3* c) const { sqlite3_close_v2(c); }

Resultado<Manija> abrir_manija(const std::string& ruta, int flags, bool nombrar_ruta) {
  if (auto r = codec::registrar(); !r) return fallo(r.error());
  sqlite3* c = nullptr;
  int rc;
  {
    codec::AperturaPropia propia;
    rc = sqlite3_open_v2(ruta.c_str(), &c, flags | SQLITE_OPEN_NOMUTEX, codec::kNombreVfs);
  }
  Manija m(c);
  if (rc != SQLITE_OK) {
    std::string mensaje = c ? sqlite3_errmsg(c) : sqlite3_errstr(rc);
    if (nombrar_ruta && (rc & 0xff) == SQLITE_CANTOPEN) mensaje += ": " + ruta;
    return fallo(std::move(mensaje));
  }
  sqlite3_extended_result_codes(c, 1);
  sqlite3_busy_timeout(c, static_cast<int>(kBusyMs));
  return m;
}

Vacio exec(sqlite3* c, const std::string& sql) {
  if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return fallo(sqlite3_errmsg(c));
  return {};
}

Resultado<std::optional<std::string>> primer_texto(sqlite3* c, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(c, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return fallo(sqlite3_errmsg(c));
  }
  std::optional<std::string> valor;
  int rc = s ? sqlite3_step(s) : SQLITE_DONE;
  if (rc == SQLITE_ROW) {
    const auto* t = sqlite3_column_text(s, 0);
    valor = t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  } else if (rc != SQLITE_DONE) {
    std::string m = sqlite3_errmsg(c);
    sqlite3_finalize(s);
    return fallo(std::move(m));
  }
  sqlite3_finalize(s);
  return valor;
}

Resultado<std::int64_t> entero(sqlite3* c, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (int rc = sqlite3_prepare_v2(c, sql.c_str(), -1, &s, nullptr); rc != SQLITE_OK || s == nullptr) {
    sqlite3_finalize(s);
    return fallo({sqlite3_errmsg(c), rc & 0xff});
  }
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW) {
    std::string m = rc == SQLITE_DONE ? "no rows returned" : sqlite3_errmsg(c);
    sqlite3_finalize(s);
    return fallo({std::move(m), rc == SQLITE_DONE ? 0 : rc & 0xff});
  }
  std::int64_t v = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return v;
}

Vacio poner_clave(sqlite3* c, std::string_view clave) {
  // Built in one buffer sized beforehand, so no copy of the key is left unwiped.
  constexpr std::string_view kAntes = "PRAGMA key = '", kDespues = "';";
  std::string sql;
  sql.reserve(kAntes.size() + 2 * clave.size() + kDespues.size());
  sql += kAntes;
  for (char ch : clave) {
    sql.push_back(ch);
    if (ch == '\'') sql.push_back(ch);
  }
  sql += kDespues;
  // Only the engine's bare message: the statement text holds the key.
  Vacio r = exec(c, sql);
  OPENSSL_cleanse(sql.data(), sql.size());
  if (!r) return r;
  // A new file must have its 80 reserved bytes before its first page is written.
  int reserva = static_cast<int>(codec::kReserva);
  sqlite3_file_control(c, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserva);
  return codec::vigilar(c, clave);
}

}  // namespace detalle

namespace {

bool es_wal(const std::string& modo) {
  return modo.size() == 3 && std::tolower(static_cast<unsigned char>(modo[0])) == 'w' &&
         std::tolower(static_cast<unsigned char>(modo[1])) == 'a' &&
         std::tolower(static_cast<unsigned char>(modo[2])) == 'l';
}

}  // namespace

Resultado<std::shared_ptr<Db>> abrir(const std::string& ruta, std::optional<std::string_view> clave,
                                     std::optional<std::string> extension, std::uint32_t busy_ms) {
  using namespace detalle;
  auto m = abrir_manija(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true);
  if (!m) return fallo(con_contexto("open", m.error()));
  sqlite3* c = m->get();
  if (clave) {
    if (auto r = poner_clave(c, *clave); !r) return fallo(con_contexto("pragma key", r.error()));
    auto version = primer_texto(c, "PRAGMA cipher_version");
    std::string texto = version && *version ? **version : std::string();
    if (texto.find('.') == std::string::npos)
      return fallo("el binario no es SQLCipher (cipher_version='" + texto +
                   "'): la clave no cifraría nada");
    // A wrong key, a plain file and a damaged first page all read as no database at all;
    // past the first page the key is the right one, and what fails is the file or the
    // machine.
    if (auto n = entero(c, "SELECT count(*) FROM sqlite_schema"); !n) {
      switch (n.error().codigo()) {
        case SQLITE_NOTADB:
          return fallo(plataforma::Fallo(ruta + " no abre con esta clave (¿base en claro sin migrar, o clave equivocada?)",
                                         SQLITE_NOTADB));
        case SQLITE_CORRUPT:
          return fallo(ruta + " abre con esta clave pero está dañada: " + n.error());
        default:
          return fallo(ruta + ": no se pudo leer su esquema: " + n.error());
      }
    }
    if (auto r = exec(c, "PRAGMA temp_store = MEMORY;"); !r)
      return fallo(con_contexto("temp_store", r.error()));
    auto ts = entero(c, "PRAGMA temp_store");
    if (!ts) return fallo(con_contexto("temp_store?", ts.error()));
    if (*ts != 2) return fallo("temp_store quedó en " + std::to_string(*ts) + ", no 2 (MEMORY)");
  }
  if (sqlite3_busy_timeout(c, static_cast<int>(busy_ms)) != SQLITE_OK)
    return fallo(con_contexto("busy_timeout", sqlite3_errmsg(c)));
  auto modo = primer_texto(c, "PRAGMA journal_mode = 'WAL'");
  if (!modo) return fallo(con_contexto("journal_mode", modo.error()));
  std::string respuesta = modo->value_or("");
  if (!es_wal(respuesta)) return fallo("journal_mode quedó en '" + respuesta + "', no WAL");
  if (auto r = exec(c, "PRAGMA foreign_keys = ON;"); !r)
    return fallo(con_contexto("foreign_keys", r.error()));
  auto fk = entero(c, "PRAGMA foreign_keys");
  if (!fk) return fallo(con_contexto("foreign_keys?", fk.error()));
  if (*fk != 1) return fallo("foreign_keys quedó en " + std::to_string(*fk) + ", no 1");
  if (auto r = exec(c, "PRAGMA cache_size = -" + std::to_string(kCacheKiB) + ";"); !r)
    return fallo(con_contexto("cache_size", r.error()));
  if (extension) {
    if (sqlite3_enable_load_extension(c, 1) != SQLITE_OK)
      return fallo(con_contexto("ext enable", sqlite3_errmsg(c)));
    char* error = nullptr;
    int rc = sqlite3_load_extension(c, extension->c_str(), nullptr, &error);
    std::string mensaje = error ? error : (rc != SQLITE_OK ? sqlite3_errmsg(c) : "");
    sqlite3_free(error);
    sqlite3_enable_load_extension(c, 0);
    if (rc != SQLITE_OK) return fallo(con_contexto("load_extension", mensaje));
  }
  return std::make_shared<Db>(ruta, m->release());
}

Resultado<Lectura> releer_cifrada(const std::string& ruta, std::string_view clave) {
  using namespace detalle;
  auto m = abrir_manija(ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
  if (!m) return fallo(con_contexto("migración: releer la cifrada", m.error()));
  if (auto r = poner_clave(m->get(), clave); !r)
    return fallo(con_contexto("migración: clave de la cifrada", r.error()));
  Lectura l;
  auto uv = entero(m->get(), "PRAGMA user_version");
  if (!uv) return fallo(con_contexto("migración: user_version de la cifrada", uv.error()));
  l.user_version = *uv;
  auto t = contar_tablas(m->get());
  if (!t) return fallo(con_contexto("migración: tablas de la cifrada", t.error()));
  l.tablas = *t;
  return l;
}

}  // namespace tl_db
