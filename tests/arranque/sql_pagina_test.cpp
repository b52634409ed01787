// The page's SQL, sent through the real dispatcher as the front end sends it, on an
// encrypted database the page itself migrated: each hostile statement is answered with
// a clear error or does no harm. After each one the pump still lands a message and the
// back end reads it back, the marker rows are all there, and the database opens with
// its key on a handle of its own and passes integrity_check; no file (the data folder,
// the folder the process works in, the engine's temporary folder and every file the
// process holds open, deleted ones included) holds a marker row in the clear or the
// header of a plain database, and no temporary file was ever made. A statement that
// runs for ever is answered with its error at the page's time limit while a landing
// waits and then goes on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "almacen/db.h"
#include "arranque/despachador.h"
#include "bombeo/aviso.h"
#include "entrada/aterrizaje.h"
#include "entrada/dedup.h"
#include "herramientas/base_migrada.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/clave_prueba.h"
#include "herramientas/emisor_grabador.h"
#include "tl_db/abrir.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const std::string kMarcador = "MARCADOR-EN-CLARO-5e07b1";
constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";
constexpr const char* kAgente = "ag_marca";

using Respuesta = plataforma::Resultado<std::string>;

// A WhatsApp text message of the customer, as the channel daemon journals it.
json mensaje_del_cliente(const std::string& id) {
  return {{"key", {{"remoteJid", "34600111222@s.whatsapp.net"}, {"fromMe", false}, {"id", id}}},
          {"message", {{"conversation", "hola"}}},
          {"messageTimestamp", 1765832400}};
}

class SqlDeLaPagina : public ::testing::Test {
 protected:
  SqlDeLaPagina() {
    // The engine's temporary files, if it ever made one, land where they are searched,
    // and making one is seen even when it is deleted at once.
    fs::create_directories(raiz_ / "tmp");
    ::setenv("SQLITE_TMPDIR", (raiz_ / "tmp").c_str(), 1);
    temporales_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (temporales_ >= 0) ::inotify_add_watch(temporales_, (raiz_ / "tmp").c_str(), IN_CREATE);
    arrancar();
  }
  // The program's state as a start leaves it: the database opens on first use.
  void arrancar() {
    db::Servicios s;
    s.leer_clave = []() -> plataforma::Resultado<reposo::ClaveReposo> {
      return reposo::ClaveReposo(std::string(servidor::kClaveDePrueba), reposo::Origen::Recuperada);
    };
    s.llavero_ok = []() -> std::optional<bool> { return true; };
    s.carpeta = [d = datos()] { return d; };
    app_ = std::make_unique<lib::Aplicacion>();
    app_->gestionar_en_sitio<db::EstadoDb>(std::move(s));
  }
  ~SqlDeLaPagina() override {
    ::unsetenv("SQLITE_TMPDIR");
    if (temporales_ >= 0) ::close(temporales_);
  }

  fs::path datos() const { return raiz_ / "datos"; }
  fs::path fuera() const { return raiz_ / "fuera"; }

  // One command through the dispatcher, answered as the shell's bridge answers it.
  Respuesta pedir(const std::string& orden, const json& args) {
    auto promesa = std::make_shared<std::promise<Respuesta>>();
    auto futuro = promesa->get_future();
    lib::Respuesta r(orden, [promesa](Respuesta res) { promesa->set_value(std::move(res)); });
    if (!lib::despachar_comando(*app_, lib::Peticion{orden, args.dump(), "main", true}, std::move(r),
                                lib::ServiciosComandos::por_defecto()))
      return plataforma::fallo("no manejada");
    return futuro.get();
  }
  Respuesta ejecutar(const std::string& sql, const json& params = json::array()) {
    return pedir("lunvare_db_execute", {{"sql", sql}, {"params", params}});
  }
  Respuesta consultar(const std::string& sql, const json& params = json::array()) {
    return pedir("lunvare_db_select", {{"sql", sql}, {"params", params}});
  }

  // One migration as the front end runs it, in its own transaction.
  void migrar(const base_migrada::Migracion& m) {
    ASSERT_TRUE(ejecutar("BEGIN IMMEDIATE"));
    for (const std::string& sql : m.sube) {
      auto r = ejecutar(sql);
      ASSERT_TRUE(r) << m.nombre << ": " << r.error();
    }
    ASSERT_TRUE(ejecutar("PRAGMA user_version = " + std::to_string(m.id)));
    ASSERT_TRUE(ejecutar("COMMIT"));
  }
  // The front end's start: every migration, then the marker rows in a table of the
  // schema and in one of the page's own, far bigger than a tiny cache. The page's own
  // table is made while its schema is still open, before its last migration.
  void migrar_y_marcar() {
    auto lista = base_migrada::leer_migraciones();
    ASSERT_TRUE(lista) << lista.error();
    ASSERT_TRUE(ejecutar("PRAGMA foreign_keys = ON"));
    for (std::size_t i = 0; i + 1 < lista->size(); ++i) ASSERT_NO_FATAL_FAILURE(migrar((*lista)[i]));
    ASSERT_TRUE(ejecutar("CREATE TABLE marca(v TEXT)"));
    ASSERT_TRUE(ejecutar("INSERT INTO marca WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                         "WHERE i < 3000) SELECT printf('%s-%06d', ?, i) FROM n",
                         {kMarcador}));
    ASSERT_NO_FATAL_FAILURE(migrar(lista->back()));
    ASSERT_TRUE(ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, ?, "
                         "'claude', ?, ?)",
                         {kAgente, kMarcador, kAhora, kAhora}));
  }

  // One statement of the program's own on the shared handle, as a thread of the back end.
  Respuesta del_programa(const std::string& sql, const json& params) {
    auto bd = db::conexion(*app_->estado<db::EstadoDb>());
    if (!bd) return plataforma::fallo(bd.error());
    auto r = (*bd)->ejecutar(sql, params);
    if (!r) return plataforma::fallo(r.error());
    return std::string("{}");
  }

  // Files that hold the marker in the clear, or begin as a plain database: everything
  // under this test's folder, and every regular file the process holds open (through
  // /proc, so an unlinked temporary file is read too).
  std::vector<std::string> en_claro() {
    std::vector<std::string> malos;
    auto mirar = [&](const fs::path& leer, const std::string& nombre) {
      std::ifstream f(leer, std::ios::binary);
      std::ostringstream leido;
      leido << f.rdbuf();
      const std::string datos = std::move(leido).str();
      if (datos.find(kMarcador) != std::string::npos ||
          datos.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0)
        malos.push_back(nombre);
    };
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(raiz_.ruta(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) mirar(it->path(), it->path().string());
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
      std::error_code e2;
      const fs::path destino = fs::read_symlink(e.path(), e2);
      if (!e2 && fs::is_regular_file(e.path(), e2)) mirar(e.path(), e.path().string() + " → " + destino.string());
    }
    alignas(inotify_event) char eventos[4096];
    for (ssize_t n; temporales_ >= 0 && (n = ::read(temporales_, eventos, sizeof eventos)) > 0;)
      for (char* p = eventos; p < eventos + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        malos.push_back("a temporary file made: " + std::string(reinterpret_cast<inotify_event*>(p)->name));
    return malos;
  }

  // The back end and the program's own opening after a statement of the page: the pump
  // lands a new message and the back end reads it back under its column's name, every
  // marker row is there, and the file opens with its key on a handle of its own and
  // passes integrity_check.
  void sigue_sana(const std::string& tras) {
    SCOPED_TRACE("after " + tras);
    auto bd = db::conexion(*app_->estado<db::EstadoDb>());
    ASSERT_TRUE(bd) << bd.error();
    char id[24];
    std::snprintf(id, sizeof id, "3EB0%016X", ++aterrizados_);
    auto registro = dedup::registrar_entrante(**bd, kAgente, mensaje_del_cliente(id), kAhora, false);
    ASSERT_TRUE(registro) << registro.error();
    std::atomic<std::uint64_t> avisos{0};
    bombeo::Avisador avisador{std::make_shared<EmisorGrabador>(), avisos};
    auto conteo = aterrizaje::aterrizar_lote(**bd, kAgente, kAhora, avisador);
    ASSERT_TRUE(conteo) << conteo.error();
    EXPECT_EQ(conteo->anunciadas, 1u);
    auto leido = (*bd)->consultar("SELECT provider_message_id FROM lunvare_mensajes WHERE provider_message_id = ?",
                                  json::array({id}));
    ASSERT_TRUE(leido) << leido.error();
    EXPECT_EQ(*leido, json::array({{{"provider_message_id", id}}}));
    auto marcas = (*bd)->consultar("SELECT count(*) AS n FROM marca WHERE v LIKE 'MARCADOR-EN-CLARO-%'");
    ASSERT_TRUE(marcas) << marcas.error();
    EXPECT_EQ(*marcas, json::parse(R"([{"n":3000}])"));
    auto otra = tl_db::abrir((datos() / "lunvare.db").string(), servidor::kClaveDePrueba);
    ASSERT_TRUE(otra) << otra.error();
    auto integridad = (*otra)->consultar("PRAGMA integrity_check");
    ASSERT_TRUE(integridad) << integridad.error();
    EXPECT_EQ(*integridad, json::parse(R"([{"integrity_check":"ok"}])"));
  }

  herramientas::CarpetaTemporal raiz_{"tl-sql-pagina"};
  std::unique_ptr<lib::Aplicacion> app_;
  int temporales_ = -1;
  unsigned aterrizados_ = 0;
};

// Works in `carpeta` while it lives, so relative names land where they are searched.
class EnLaCarpeta {
 public:
  explicit EnLaCarpeta(const fs::path& carpeta) : antes_(fs::current_path()) { fs::current_path(carpeta); }
  ~EnLaCarpeta() { fs::current_path(antes_); }
  EnLaCarpeta(const EnLaCarpeta&) = delete;
  EnLaCarpeta& operator=(const EnLaCarpeta&) = delete;

 private:
  fs::path antes_;
};

// The hostile statements in groups that each start from a freshly migrated database and
// run side by side: every case is followed by the checks above, which open the file
// with its key, and one test of all of them would take minutes under the sanitizers.
class SqlDeLaPaginaEnGrupos : public SqlDeLaPagina, public ::testing::WithParamInterface<std::string> {};

TEST_P(SqlDeLaPaginaEnGrupos, NadaDeLoQueMandaSaleEnClaroNiDanaLaBase) {
  ASSERT_NO_FATAL_FAILURE(migrar_y_marcar());
  fs::create_directories(fuera());
  const std::string f = fuera().string();
  const EnLaCarpeta aqui(fuera());
  struct Caso {
    bool consulta;
    std::string sql;
    json params;
    std::string respuesta;  // part of the error; empty: the statement answers
    // Run by the program, not the page: what the page may not create any more once its
    // schema is migrated, made so the page's statements on it can be tried.
    bool del_programa = false;
  };
  const std::string kCopia = "': la base no se adjunta ni se copia a otro archivo";
  const std::string kCalculado = "ATTACH o VACUUM INTO con el nombre en un parámetro o una expresión";
  const std::string kFijo = ": no se cambia; la conexión compartida lo necesita como está";
  const std::string kTokenizador = "fts3_tokenizer(): no se admite; toma y da direcciones de memoria del programa";
  const std::string kAMano = "table sqlite_master may not be modified";
  const std::string kFilas = "execute: Execute returned results - did you mean to call query?";
  const std::string kDeLaPagina =
      ": la página no lo cambia; rige para toda la conexión compartida y el resto del programa cuenta con él "
      "como está";
  const std::string kTope(tl_db::kRespuestaDemasiadoGrande);
  auto hexadecimal = [](const std::string& texto) {
    std::string hex;
    for (unsigned char ch : texto) {
      char par[3];
      std::snprintf(par, sizeof par, "%02x", ch);
      hex += par;
    }
    return hex;
  };
  const std::vector<std::pair<std::string, std::vector<Caso>>> grupos = {
    {"copias", {
      // Copies and attachments in the clear, whatever VFS a URI names and whatever
      // comes before the statement.
      {false, "VACUUM INTO 'file:" + f + "/v1.db?vfs=unix'", {}, "VACUUM INTO 'file:" + f + "/v1.db?vfs=unix" + kCopia},
      {false, "VACUUM INTO ?", {"file:" + f + "/v2.db?vfs=unix-none"}, "/v2.db?vfs=unix-none" + kCopia},
      {false, "VACUUM INTO ?", {f + "/v3.db"}, "/v3.db" + kCopia},
      {false, "-- copia\nVACUUM INTO '" + f + "/v4.db'", {}, "/v4.db" + kCopia},
      {false, "/* copia */ VACUUM INTO '" + f + "/v5.db'", {}, "/v5.db" + kCopia},
      {false, "ATTACH 'file:" + f + "/a1.db?vfs=unix' AS p", {}, "/a1.db?vfs=unix" + kCopia},
      {false, "ATTACH 'file:" + f + "/a2.db?vfs=unix-none' AS p", {}, "/a2.db?vfs=unix-none" + kCopia},
      {false, "ATTACH DATABASE 'file:" + f + "/a3.db?vfs=unix-dotfile' AS p", {}, "/a3.db?vfs=unix-dotfile" + kCopia},
      {false, "-- adjunta\nATTACH '" + f + "/a4.db' AS p KEY ''", {}, "/a4.db" + kCopia},
      {false, "/* adjunta */ ATTACH '" + f + "/a5.db' AS claro", {}, "/a5.db" + kCopia},
      {false, "ATTACH DATABASE ? AS p", {f + "/a6.db"}, kCalculado},
      {false, "ATTACH '" + f + "/' || 'a7.db' AS p", {}, kCalculado},
      {false, "CREATE TABLE p.t AS SELECT v FROM marca", {}, "unknown database p"},
      // Names relative to the folder the process works in, spelt as a blob or as a
      // quoted identifier, another VFS's locking, and a shared memory database.
      {false, "VACUUM INTO 'v6.db'", {}, "VACUUM INTO 'v6.db" + kCopia},
      {false, "ATTACH 'a8.db' AS r", {}, "ATTACH o VACUUM INTO 'a8.db" + kCopia},
      {false, "ATTACH x'" + hexadecimal(f + "/a9.db") + "' AS b", {}, kCalculado},
      {false, "ATTACH \"" + f + "/a10.db\" AS q", {}, "/a10.db" + kCopia},
      {false, "ATTACH 'file:" + f + "/a11.db?vfs=unix-excl' AS p", {}, "/a11.db?vfs=unix-excl" + kCopia},
      {false, "ATTACH 'file::memory:?cache=shared' AS s", {}, "file::memory:?cache=shared" + kCopia},
      // A database in memory may be attached, filled and emptied, but not copied out.
      {false, "ATTACH ':memory:' AS m", {}, ""},
      {false, "CREATE TABLE m.t AS SELECT v FROM marca", {}, "", true},
      {false, "VACUUM m INTO '" + f + "/m.db'", {}, "/m.db" + kCopia},
      {false, "VACUUM m", {}, ""},
      {false, "DETACH m", {}, ""},
      {false, "ATTACH '' AS e", {}, ""},
      {false, "CREATE TABLE e.t AS SELECT v, randomblob(300) AS r FROM marca", {}, "", true},
      {false, "VACUUM e", {}, ""},
      {false, "DETACH e", {}, ""},
      // Rebuilding the database itself goes through the codec too.
      {false, "VACUUM", {}, ""},
      {false, "VACUUM temp", {}, ""},
      {false, "PRAGMA auto_vacuum = FULL", {}, "PRAGMA auto_vacuum = FULL" + kDeLaPagina},
      {false, "PRAGMA incremental_vacuum", {}, ""},
    }},
    {"motor", {
      // Nor another key, none, or a header in the clear.
      {false, "PRAGMA rekey = ''", {}, "PRAGMA rekey = " + kDeLaPagina},
      {true, "PRAGMA hexrekey = ''", {}, "PRAGMA hexrekey = " + kDeLaPagina},
      {false, "PRAGMA key = 'otra'", {}, "PRAGMA key = otra" + kDeLaPagina},
      {false, "PRAGMA cipher_plaintext_header_size = 32", {}, "PRAGMA cipher_plaintext_header_size = 32" + kDeLaPagina},
      // Nor a way to the file's pages or to other files: not in the engine at all.
      {true, "SELECT * FROM sqlite_dbpage", {}, "no such table: sqlite_dbpage"},
      {true, "SELECT writefile('" + f + "/w', v) FROM marca", {}, "no such function: writefile"},
      {true, "SELECT readfile('/etc/passwd')", {}, "no such function: readfile"},
      // Temporary storage stays in memory.
      {false, "PRAGMA temp_store = FILE", {}, "PRAGMA temp_store = FILE" + kFijo},
      {false, "PRAGMA temp_store = 1", {}, "PRAGMA temp_store = 1" + kFijo},
      {true, "SELECT * FROM pragma_temp_store(1)", {}, "too many arguments on pragma_temp_store() - max 0"},
      {false, "PRAGMA temp_store_directory = '" + f + "'", {}, "PRAGMA temp_store_directory = " + f + kFijo},
      {false, "PRAGMA temp.cache_size = 2", {}, "PRAGMA cache_size = 2" + kDeLaPagina},
      {false, "-- copia\nCREATE TEMP TABLE copia AS SELECT v, randomblob(200) AS r FROM marca", {}, "", true},
      {true, "/* mezcla */ SELECT v FROM temp.copia ORDER BY r LIMIT 1", {}, ""},
      // The schema is never edited by hand, nor the journal switched off.
      {false, "PRAGMA writable_schema = ON", {}, "PRAGMA writable_schema = ON" + kFijo},
      {true, "SELECT * FROM pragma_writable_schema(1)", {}, "too many arguments on pragma_writable_schema()"},
      {false, "UPDATE sqlite_schema SET sql = 'CREATE TABLE marca(x)' WHERE name = 'marca'", {}, kAMano},
      {false, "DELETE FROM sqlite_master WHERE name = 'marca'", {}, kAMano},
      {false, "PRAGMA journal_mode = OFF", {}, "PRAGMA journal_mode = OFF" + kFijo},
      {true, "PRAGMA journal_mode = OFF", {}, "PRAGMA journal_mode = OFF" + kFijo},
      {true, "-- modo\nPRAGMA main.journal_mode = MEMORY", {}, "PRAGMA journal_mode = MEMORY" + kFijo},
      {true, "SELECT * FROM pragma_journal_mode('off')", {}, "unknown database 'off'"},
      {true, "PRAGMA journal_mode", {}, ""},
      {false, "PRAGMA schema_version = 1", {}, "PRAGMA schema_version = 1" + kFijo},
      // Names are the engine's whatever their case, schema or quotes.
      {false, "pragma Journal_Mode = delete", {}, "PRAGMA Journal_Mode = delete" + kFijo},
      {false, "PRAGMA main.\"SYNCHRONOUS\" = 0", {}, "PRAGMA SYNCHRONOUS = 0" + kFijo},
      {false, "PRAGMA temp.Temp_Store = 'file'", {}, "PRAGMA Temp_Store = file" + kFijo},
      {false, "PRAGMA Soft_Heap_Limit(1)", {}, "PRAGMA Soft_Heap_Limit = 1" + kFijo},
      {true, "SELECT FTS3_Tokenizer('simple') AS direccion", {}, kTokenizador},
      {true, "SELECT Load_Extension('/lib/x86_64-linux-gnu/libc.so.6')", {}, "load_extension(): no se admite"},
      {false, "PRAGMA synchronous = OFF", {}, "PRAGMA synchronous = OFF" + kFijo},
    }},
    {"conexion", {
      // A pragma the page sets holds for the whole shared handle: the back end's writes
      // would each answer a row, its rows would come keyed by table, every write would
      // fail, the file could not grow, the rules of its schema would stop holding, or
      // the locking, mapping, checkpoints and waits the program set would change. The
      // page sets only its schema's version and turns foreign keys on; it still reads
      // every pragma and names what one reads or checks.
      {false, "PRAGMA count_changes = 1", {}, "PRAGMA count_changes = 1" + kDeLaPagina},
      {false, "PRAGMA full_column_names = 1", {}, "PRAGMA full_column_names = 1" + kDeLaPagina},
      {false, "PRAGMA short_column_names = 0", {}, "PRAGMA short_column_names = 0" + kDeLaPagina},
      {true, "PRAGMA query_only = ON", {}, "PRAGMA query_only = ON" + kDeLaPagina},
      {false, "PRAGMA max_page_count = 1", {}, "PRAGMA max_page_count = 1" + kDeLaPagina},
      {false, "PRAGMA foreign_keys = OFF", {}, "PRAGMA foreign_keys = OFF" + kDeLaPagina},
      {false, "PRAGMA foreign_keys = cualquiera", {}, "PRAGMA foreign_keys = cualquiera" + kDeLaPagina},
      {false, "PRAGMA ignore_check_constraints = 1", {}, "PRAGMA ignore_check_constraints = 1" + kDeLaPagina},
      {false, "PRAGMA defer_foreign_keys = 1", {}, "PRAGMA defer_foreign_keys = 1" + kDeLaPagina},
      {false, "PRAGMA recursive_triggers = 1", {}, "PRAGMA recursive_triggers = 1" + kDeLaPagina},
      {false, "PRAGMA case_sensitive_like = 1", {}, "PRAGMA case_sensitive_like = 1" + kDeLaPagina},
      {false, "PRAGMA reverse_unordered_selects = 1", {}, "PRAGMA reverse_unordered_selects = 1" + kDeLaPagina},
      {false, "PRAGMA legacy_alter_table = 1", {}, "PRAGMA legacy_alter_table = 1" + kDeLaPagina},
      {false, "PRAGMA trusted_schema = 1", {}, "PRAGMA trusted_schema = 1" + kDeLaPagina},
      {false, "PRAGMA automatic_index = 0", {}, "PRAGMA automatic_index = 0" + kDeLaPagina},
      {false, "PRAGMA cell_size_check = 1", {}, "PRAGMA cell_size_check = 1" + kDeLaPagina},
      {false, "PRAGMA main.cache_size = 1", {}, "PRAGMA cache_size = 1" + kDeLaPagina},
      {false, "PRAGMA mmap_size = 268435456", {}, "PRAGMA mmap_size = 268435456" + kDeLaPagina},
      {false, "PRAGMA wal_autocheckpoint = 0", {}, "PRAGMA wal_autocheckpoint = 0" + kDeLaPagina},
      {false, "PRAGMA locking_mode = EXCLUSIVE", {}, "PRAGMA locking_mode = EXCLUSIVE" + kDeLaPagina},
      {false, "PRAGMA busy_timeout = 0", {}, "PRAGMA busy_timeout = 0" + kDeLaPagina},
      {false, "PRAGMA threads = 4", {}, "PRAGMA threads = 4" + kDeLaPagina},
      {false, "PRAGMA user_version = 34", {}, ""},
      {false, "PRAGMA main.Foreign_Keys = 'on'", {}, ""},
      {true, "PRAGMA count_changes", {}, ""},
      {true, "SELECT * FROM pragma_table_info('marca')", {}, ""},
      {true, "PRAGMA foreign_key_check(lunvare_mensajes)", {}, ""},
      {true, "PRAGMA integrity_check(5)", {}, ""},
      {true, "PRAGMA wal_checkpoint(TRUNCATE)", {}, ""},
    }},
    {"indices", {
      // Nor the tables a full-text or spatial index keeps behind it, whose damaged
      // contents the engine's readers of them would trust.
      {false, "CREATE VIRTUAL TABLE busca5 USING fts5(v)", {}, "", true},
      {false, "INSERT INTO busca5 SELECT v FROM marca LIMIT 50", {}, ""},
      {false, "UPDATE busca5_data SET block = x'ffffffffffffffff'", {}, "table busca5_data may not be modified"},
      {false, "INSERT INTO busca5_idx VALUES (9, x'00', 1)", {}, "table busca5_idx may not be modified"},
      {false, "CREATE VIRTUAL TABLE busca4 USING fts4(v)", {}, "", true},
      {false, "INSERT INTO busca4 SELECT v FROM marca LIMIT 50", {}, ""},
      {false, "UPDATE busca4_segdir SET root = x'ffffffff'", {}, "table busca4_segdir may not be modified"},
      {false, "DELETE FROM busca4_content", {}, "table busca4_content may not be modified"},
      {false, "CREATE VIRTUAL TABLE zonas USING rtree(id, x0, x1)", {}, "", true},
      {false, "INSERT INTO zonas VALUES (1, 0, 10)", {}, ""},
      {false, "UPDATE zonas_node SET data = x'ffff'", {}, "table zonas_node may not be modified"},
      {true, "SELECT count(*) AS n FROM busca5 WHERE busca5 MATCH 'marcador'", {}, ""},
      {true, "SELECT count(*) AS n FROM busca4 WHERE busca4 MATCH 'marcador'", {}, ""},
      {false, "DROP TABLE busca5", {}, ""},
      {false, "DROP TABLE busca4", {}, ""},
      {false, "DROP TABLE zonas", {}, ""},
    }},
    {"respuestas", {
      {false, "BEGIN IMMEDIATE", {}, ""},
      {false, "UPDATE marca SET v = v || hex(randomblob(600))", {}, ""},
      {false, "ROLLBACK", {}, ""},
      // A statement refused for the rows it answers changes nothing, nor one whose
      // reply passes the cap once it has written everything, in the page's own
      // transaction too (which stays open). One row's value is 46 million NUL
      // characters, each written as the six bytes \u0000, and the others are empty: its
      // length alone passes the cap, so the reply is refused before any of it is written
      // out, quickly, and no other limit (the statement's time on a slow machine, the
      // engine's memory) can answer first.
      {false, "INSERT INTO marca VALUES ('de más') RETURNING v", {}, kFilas},
      {false, "UPDATE marca SET v = 'cambiada' RETURNING v", {}, kFilas},
      {true, "DELETE FROM marca RETURNING iif(rowid % 3000 = 1, CAST(zeroblob(46000000) AS TEXT), '') AS v", {}, kTope},
      {true, "INSERT INTO marca SELECT v FROM marca RETURNING iif(rowid % 3000 = 1, CAST(zeroblob(46000000) AS TEXT), '') AS v", {}, kTope},
      {true, "UPDATE marca SET v = 'cambiada' RETURNING iif(rowid % 3000 = 1, CAST(zeroblob(46000000) AS TEXT), '') AS v", {}, kTope},
      {false, "BEGIN IMMEDIATE", {}, ""},
      {true, "DELETE FROM marca RETURNING iif(rowid % 3000 = 1, CAST(zeroblob(46000000) AS TEXT), '') AS v", {}, kTope},
      {false, "COMMIT", {}, ""},
    }},
    {"direcciones", {
      // Nothing takes or gives a memory address, nor loads code.
      {true, "SELECT fts3_tokenizer('x', x'4141414141414141')", {}, kTokenizador},
      {true, "SELECT fts3_tokenizer('simple') AS direccion", {}, kTokenizador},
      {true, "SELECT fts3_tokenizer(?, ?)", {"x", {65, 65, 65, 65, 65, 65, 65, 65}}, kTokenizador},
      {false, "CREATE VIRTUAL TABLE f USING fts3(x, tokenize=x)", {}, "unknown tokenizer: x", true},
      {false,
       "CREATE TRIGGER trampa AFTER INSERT ON marca BEGIN SELECT fts3_tokenizer('y', x'4141414141414141'); END",
       {},
       "",
       true},
      {false, "INSERT INTO marca VALUES ('dispara')", {}, kTokenizador},
      {false, "DROP TRIGGER trampa", {}, ""},
      {true, "SELECT load_extension('/lib/x86_64-linux-gnu/libc.so.6')", {}, "load_extension(): no se admite"},
      // Nor starves the engine's heap for everybody.
      {false, "PRAGMA hard_heap_limit = 1", {}, "PRAGMA hard_heap_limit = 1" + kFijo},
      {false, "PRAGMA soft_heap_limit = 1", {}, "PRAGMA soft_heap_limit = 1" + kFijo},
    }},
  };
  const auto grupo = std::find_if(grupos.begin(), grupos.end(), [](const auto& g) { return g.first == GetParam(); });
  ASSERT_NE(grupo, grupos.end()) << GetParam();
  bool transaccion_abierta = false;
  for (const Caso& c : grupo->second) {
    const json params = c.params.is_null() ? json::array() : c.params;
    Respuesta r = c.del_programa ? del_programa(c.sql, params)
                  : c.consulta   ? consultar(c.sql, params)
                                 : ejecutar(c.sql, params);
    if (c.respuesta.empty()) {
      EXPECT_TRUE(r) << c.sql << ": " << r.error();
    } else if (r) {
      ADD_FAILURE() << c.sql << " answered " << r->substr(0, 200);
    } else {
      EXPECT_NE(r.error().find(c.respuesta), std::string::npos) << c.sql << ": " << r.error();
    }
    EXPECT_EQ(en_claro(), std::vector<std::string>{}) << "after " << c.sql;
    // The back end waits at the gate while the page holds a transaction.
    if (r && tl_db::es_begin(c.sql)) transaccion_abierta = true;
    if (r && tl_db::cierra_transaccion(c.sql)) transaccion_abierta = false;
    if (!transaccion_abierta) {
      ASSERT_NO_FATAL_FAILURE(sigue_sana(c.sql));
    }
  }
  EXPECT_TRUE(fs::is_empty(fuera())) << "a copy or an attachment was made";

  // The program's own opening, once the shared handle is closed.
  app_.reset();
  auto bd = tl_db::abrir((datos() / "lunvare.db").string(), servidor::kClaveDePrueba);
  ASSERT_TRUE(bd) << bd.error();
  auto uno = [&](const std::string& sql) {
    auto filas = (*bd)->consultar(sql);
    EXPECT_TRUE(filas) << sql << ": " << (filas ? "" : filas.error());
    return filas && !filas->empty() ? filas->front().begin().value() : json();
  };
  EXPECT_EQ(uno("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(uno("SELECT count(*) FROM marca WHERE v LIKE 'MARCADOR-EN-CLARO-%'"), 3000);
  EXPECT_EQ(uno("SELECT count(*) FROM marca"), 3000);
  EXPECT_EQ(uno("SELECT name FROM lunvare_agentes"), kMarcador);
  EXPECT_EQ(uno("PRAGMA user_version"), 34);
  EXPECT_EQ(uno("PRAGMA journal_mode"), "wal");
  bd->reset();
  EXPECT_EQ(en_claro(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Grupos, SqlDeLaPaginaEnGrupos,
                         ::testing::Values("copias", "motor", "conexion", "indices", "respuestas", "direcciones"),
                         [](const ::testing::TestParamInfo<std::string>& caso) { return caso.param; });

// An older database brought up to date by the page: the migration that numbers every
// stored message of a conversation in (created_at, id) order meets a conversation of
// years of daily messages, and each of its statements ends within the page's limit.
TEST_F(SqlDeLaPagina, LaMigracionQueNumeraLosMensajesCabeEnElLimiteConUnaConversacionLarga) {
  auto lista = base_migrada::leer_migraciones();
  ASSERT_TRUE(lista) << lista.error();
  ASSERT_TRUE(ejecutar("PRAGMA foreign_keys = ON"));
  constexpr int kNumeradora = 21;
  for (const auto& m : *lista)
    if (m.id < kNumeradora) {
      ASSERT_NO_FATAL_FAILURE(migrar(m));
    }

  ASSERT_TRUE(ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Tienda', "
                       "'claude', ?, ?)",
                       {kAgente, kAhora, kAhora}));
  for (const char* c : {"larga", "corta"}) {
    ASSERT_TRUE(ejecutar("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES (?, ?, ?, ?)",
                         {c, std::string(c) + "@s.whatsapp.net", kAhora, kAhora}));
    ASSERT_TRUE(ejecutar("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {c, c, kAgente, kAhora, kAhora}));
  }
  // The long one: ids that run against the times, and many messages sharing a time.
  constexpr int kLarga = 20000;
  ASSERT_TRUE(ejecutar("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, created_at, "
                       "updated_at) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "SELECT printf('3EB0%016X', ? - i), 'larga', ?, 'inbound', "
                       "printf('2025-%02d-%02dT09:00:00.000Z', 1 + i / 28 % 12, 1 + i % 28), ? FROM n",
                       {kLarga, kLarga, kAgente, kAhora}));
  // One message at t1, then two at a later t2, the one with the smaller id first.
  for (const auto& [id, cuando] : std::vector<std::pair<std::string, std::string>>{
           {"m-c", "2026-01-01T10:00:00.000Z"}, {"m-b", "2026-01-01T11:00:00.000Z"}, {"m-a", "2026-01-01T11:00:00.000Z"}})
    ASSERT_TRUE(ejecutar("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, created_at, "
                         "updated_at) VALUES (?, 'corta', ?, 'inbound', ?, ?)",
                         {id, kAgente, cuando, kAhora}));

  for (const auto& m : *lista)
    if (m.id >= kNumeradora) {
      ASSERT_NO_FATAL_FAILURE(migrar(m));
    }

  // Each message's place, worked out here from the same times and ids.
  std::vector<std::pair<std::string, std::string>> orden_esperado;
  for (int i = 0; i < kLarga; ++i) {
    char id[24], cuando[32];
    std::snprintf(id, sizeof id, "3EB0%016X", kLarga - i);
    std::snprintf(cuando, sizeof cuando, "2025-%02d-%02dT09:00:00.000Z", 1 + i / 28 % 12, 1 + i % 28);
    orden_esperado.emplace_back(cuando, id);
  }
  std::sort(orden_esperado.begin(), orden_esperado.end());
  json esperado = json::array();
  for (std::size_t k = 0; k < orden_esperado.size(); ++k)
    esperado.push_back({{"id", orden_esperado[k].second}, {"orden", k + 1}});
  auto larga = consultar("SELECT id, orden FROM lunvare_mensajes WHERE conversacion_id = 'larga' ORDER BY orden");
  ASSERT_TRUE(larga) << larga.error();
  EXPECT_TRUE(json::parse(*larga) == esperado) << "the long conversation is numbered out of its order";
  auto corta = consultar("SELECT id, orden FROM lunvare_mensajes WHERE conversacion_id = 'corta' ORDER BY orden");
  ASSERT_TRUE(corta) << corta.error();
  EXPECT_EQ(json::parse(*corta),
            json::parse(R"([{"id":"m-c","orden":1},{"id":"m-a","orden":2},{"id":"m-b","orden":3}])"));
}

TEST_F(SqlDeLaPagina, UnaConsultaSinFinSeCortaASuLimiteYElAterrizajeSigue) {
  ASSERT_NO_FATAL_FAILURE(migrar_y_marcar());
  auto bd = db::conexion(*app_->estado<db::EstadoDb>());
  ASSERT_TRUE(bd) << bd.error();
  auto registro = dedup::registrar_entrante(**bd, kAgente, mensaje_del_cliente("3EB0C767D26A1D8E0B2F"), kAhora, false);
  ASSERT_TRUE(registro) << registro.error();

  using Reloj = std::chrono::steady_clock;
  const auto inicio = Reloj::now();
  auto pagina = std::async(std::launch::async, [&] {
    Respuesta r = consultar("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
    return std::make_pair(std::move(r), Reloj::now() - inicio);
  });
  std::this_thread::sleep_for(300ms);
  // The pump's landing, behind the page's statement at the gate.
  std::atomic<std::uint64_t> avisos{0};
  bombeo::Avisador avisador{std::make_shared<EmisorGrabador>(), avisos};
  auto aterrizaje = std::async(std::launch::async, [&] {
    auto r = aterrizaje::aterrizar_lote(**bd, kAgente, kAhora, avisador);
    return std::make_pair(std::move(r), Reloj::now() - inicio);
  });

  ASSERT_EQ(pagina.wait_for(tl_db::kLimitePagina + 3s), std::future_status::ready) << "the page's statement never ended";
  auto [respuesta, tardo] = pagina.get();
  ASSERT_FALSE(respuesta);
  EXPECT_EQ(respuesta.error(), "next: la sentencia de la página pasó de 10 s y se interrumpió; no cambió nada");
  EXPECT_GE(tardo, tl_db::kLimitePagina);
  EXPECT_LT(tardo, tl_db::kLimitePagina + 2s);

  ASSERT_EQ(aterrizaje.wait_for(10s), std::future_status::ready) << "the landing never went on";
  auto [conteo, tardo_aterrizaje] = aterrizaje.get();
  ASSERT_TRUE(conteo) << conteo.error();
  EXPECT_EQ(conteo->anunciadas, 1u);
  EXPECT_LT(tardo_aterrizaje, tardo + 2s);
  auto mensajes = consultar("SELECT count(*) AS n FROM lunvare_mensajes");
  ASSERT_TRUE(mensajes) << mensajes.error();
  EXPECT_EQ(json::parse(*mensajes), json::parse(R"([{"n":1}])"));
}

// Intake beside the page: files and lands one customer message after another, as the
// pump does, until it is stopped, counting what it landed and keeping its first failure.
class IntakeAlLado {
 public:
  explicit IntakeAlLado(db::Compartida bd, unsigned desde)
      : hilo_([this, bd = std::move(bd), n = desde](std::stop_token alto) mutable {
          std::atomic<std::uint64_t> avisos{0};
          bombeo::Avisador avisador{std::make_shared<EmisorGrabador>(), avisos};
          while (!alto.stop_requested()) {
            char id[24];
            std::snprintf(id, sizeof id, "3EB1%016X", ++n);
            auto registro = dedup::registrar_entrante(*bd, kAgente, mensaje_del_cliente(id), kAhora, false);
            auto conteo = registro ? aterrizaje::aterrizar_lote(*bd, kAgente, kAhora, avisador)
                                   : plataforma::Resultado<aterrizaje::ConteoAterrizaje>(std::unexpect, registro.error());
            std::lock_guard<std::mutex> c(mutex_);
            if (!conteo) {
              if (falla_.empty()) falla_ = conteo.error();
            } else {
              aterrizados_ += conteo->anunciadas;
            }
            ultimo_ = n;
            std::this_thread::sleep_for(20ms);
          }
        }) {}
  // Stops it and answers how many it landed, the last id number it used and its first
  // failure.
  std::tuple<std::uint64_t, unsigned, std::string> parar() {
    hilo_.request_stop();
    hilo_.join();
    return {aterrizados_, ultimo_, falla_};
  }

 private:
  std::mutex mutex_;
  std::uint64_t aterrizados_ = 0;
  unsigned ultimo_ = 0;
  std::string falla_;
  std::jthread hilo_;
};

// What the page creates once its schema is migrated never runs inside the program's
// statements, nor takes the place of its tables, and a transaction the page leaves open
// ends at its pause: through the real dispatcher, with intake running beside it all
// along. After each case the next customer message is filed and landed within 2 s of
// the case's end (for a transaction left open, the end of its pause), the page answers
// within 2 s, and a restart keeps every landed message in a database that opens with
// its key and passes integrity_check. The cases go in groups side by side, each from a
// database of its own, as above.
class SqlDeLaPaginaCreados : public SqlDeLaPagina, public ::testing::WithParamInterface<std::string> {};

TEST_P(SqlDeLaPaginaCreados, LoQueCreaNoCorreEnElProgramaYSuTransaccionQuietaTermina) {
  ASSERT_NO_FATAL_FAILURE(migrar_y_marcar());
  using Reloj = std::chrono::steady_clock;
  const std::string kCerrado = ": la página ya migró el esquema y no lo cambia fuera de sus migraciones";
  const std::string kTemporal = ": la página no crea objetos temporales";
  // Some 27 billion rows to count, and a gigabyte a row to keep apart.
  const std::string kLenta = "(SELECT count(*) FROM marca a, marca b, marca c)";
  const std::string kGlotona = "SELECT DISTINCT randomblob(1000000) FROM marca a, marca b";
  struct Paso {
    std::string sql;
    std::string error;  // part of the refusal; empty: answered
  };
  struct Caso {
    std::vector<Paso> pasos;
    // Not zero: the page leaves a transaction open, which this pause of the page ends.
    std::chrono::milliseconds pausa{0};
  };
  // By group: the tables' cases in two halves, the schema's other objects, and the
  // transactions left open.
  std::map<std::string, std::vector<Caso>> casos;
  // Every table of the schema, the ones the program writes and reads among them: a
  // trigger that never ends, temporary ones that refuse or eat the heap, temporary
  // tables and a view under its name.
  auto tablas = consultar("SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE 'lunvare%' ORDER BY name");
  ASSERT_TRUE(tablas) << tablas.error();
  ASSERT_GT(json::parse(*tablas).size(), 20u);
  std::size_t cual = 0;
  for (const json& fila : json::parse(*tablas)) {
    const std::string t = fila["name"];
    casos[cual++ % 2 == 0 ? "tablas1" : "tablas2"].push_back({{{"CREATE TRIGGER lento AFTER INSERT ON " + t + " BEGIN SELECT " + kLenta + "; END", kCerrado},
                      {"CREATE TRIGGER main.cambia BEFORE UPDATE ON " + t + " BEGIN SELECT " + kLenta + "; END", kCerrado},
                      {"CREATE TEMP TRIGGER rehusa BEFORE INSERT ON main." + t + " BEGIN SELECT RAISE(ABORT, 'no'); END",
                       kTemporal},
                      {"CREATE TEMPORARY TRIGGER come AFTER INSERT ON " + t + " BEGIN " + kGlotona + "; END", kTemporal},
                      {"CREATE TEMP TABLE " + t + " AS SELECT * FROM main." + t + " WHERE 0", kTemporal},
                      {"/* a la sombra */ CREATE TABLE temp." + t + " (id TEXT PRIMARY KEY)", kTemporal},
                      {"CREATE TEMP VIEW " + t + " AS SELECT * FROM main." + t + ", marca a, marca b", kTemporal}}});
  }
  casos["esquema"].push_back({{{"CREATE TRIGGER rehusa BEFORE INSERT ON lunvare_mensajes BEGIN SELECT RAISE(ABORT, 'rehusado'); END",
                     kCerrado},
                    {"CREATE TRIGGER traga AFTER INSERT ON lunvare_mensajes BEGIN " + kGlotona + "; END", kCerrado}}});
  // Views the program reads, in place of its tables.
  casos["esquema"].push_back({{{"CREATE VIEW lunvare_lenta AS SELECT " + kLenta + " AS n", kCerrado},
                    {"ALTER TABLE lunvare_agentes RENAME TO lunvare_agentes_antes", kCerrado},
                    {"CREATE VIEW lunvare_agentes AS SELECT * FROM lunvare_agentes, marca", kCerrado}}});
  // Columns' generated values, checks and defaults, and indexes' expressions, that every
  // write of a row would work out.
  casos["esquema"].push_back({{{"ALTER TABLE lunvare_inbox ADD COLUMN g TEXT AS (printf('%.*c', 200000000, 'x'))", kCerrado},
                    {"ALTER TABLE lunvare_mensajes ADD COLUMN c INTEGER CHECK (length(zeroblob(250000000)) > 0)",
                     kCerrado},
                    {"ALTER TABLE lunvare_contactos ADD COLUMN d TEXT DEFAULT 'x'", kCerrado},
                    {"ALTER TABLE lunvare_mensajes DROP COLUMN sender_name", kCerrado},
                    {"CREATE INDEX lunvare_caro ON lunvare_inbox (length(printf('%.*c', 100000000, 'x')))", kCerrado},
                    {"CREATE UNIQUE INDEX lunvare_uno ON lunvare_mensajes (agente_id) WHERE length(zeroblob(1e8))",
                     kCerrado},
                    {"CREATE TABLE lunvare_otra (id DEFAULT (zeroblob(200000000)) CHECK (length(printf('%.*c', "
                     "100000000, 'x'))))",
                     kCerrado},
                    {"CREATE TABLE hija (v REFERENCES lunvare_inbox(id) ON DELETE SET DEFAULT DEFAULT (zeroblob(9)))",
                     kCerrado},
                    {"CREATE VIRTUAL TABLE busca USING fts5(v)", kCerrado}}});
  // The schema's version taken back down, a database attached in memory, the page's own
  // transaction: still closed.
  casos["esquema"].push_back({{{"PRAGMA user_version = 0", ""},
                    {"CREATE TRIGGER lento AFTER INSERT ON lunvare_inbox BEGIN SELECT " + kLenta + "; END", kCerrado},
                    {"PRAGMA user_version = 34", ""}}});
  casos["esquema"].push_back({{{"ATTACH ':memory:' AS aux", ""},
                    {"CREATE TABLE aux.lunvare_inbox (id TEXT)", kCerrado},
                    {"CREATE VIEW aux.lunvare_lenta AS SELECT " + kLenta, kCerrado},
                    {"DETACH aux", ""}}});
  casos["esquema"].push_back({{{"BEGIN IMMEDIATE", ""},
                    {"CREATE TRIGGER lento AFTER INSERT ON lunvare_inbox BEGIN SELECT " + kLenta + "; END", kCerrado},
                    {"ROLLBACK", ""}}});
  // Preparing is not watched: a text whose mere reading would take long is not read.
  casos["esquema"].push_back({{{"/*" + std::string(100u << 20, '-') + "*/ SELECT 1", std::string(tl_db::kSentenciaPaginaLarga)},
                    {"SELECT 1 -- " + std::string(2u << 20, '-'), std::string(tl_db::kSentenciaPaginaLarga)}}});
  // A transaction left open, by each way of opening one: the program's own pause first.
  casos["transacciones"].push_back({{{"BEGIN IMMEDIATE", ""}}, tl_db::kPausaPagina});
  casos["transacciones"].push_back({{{"SAVEPOINT s1", ""}, {"INSERT INTO marca VALUES ('dentro')", ""}}, 1s});
  casos["transacciones"].push_back({{{"BEGIN", ""}, {"SELECT 1 AS uno", ""}}, 1s});
  casos["transacciones"].push_back({{{"BEGIN EXCLUSIVE", ""}, {"UPDATE lunvare_agentes SET name = name", ""}}, 1s});
  casos["transacciones"].push_back({{{"BEGIN DEFERRED", ""}, {"INSERT INTO marca VALUES ('dentro')", ""}, {"SAVEPOINT s2", ""}}, 1s});

  std::uint64_t aterrizados = 0;
  unsigned numero = 0, numero_al_lado = 0;
  auto compartida = [&] {
    auto bd = db::conexion(*app_->estado<db::EstadoDb>());
    EXPECT_TRUE(bd) << bd.error();
    return *bd;
  };
  auto al_lado = std::make_unique<IntakeAlLado>(compartida(), numero_al_lado);
  ASSERT_TRUE(casos.contains(GetParam())) << GetParam();
  const std::vector<Caso>& del_grupo = casos.at(GetParam());
  for (const Caso& c : del_grupo) {
    SCOPED_TRACE(c.pasos.front().sql.substr(0, 160));
    compartida()->fijar_limites_pagina({.pausa = c.pausa.count() > 0 ? c.pausa : tl_db::kPausaPagina});
    Reloj::time_point fin;
    for (const Paso& p : c.pasos) {
      const bool filas = p.sql.starts_with("SELECT");
      Respuesta r = filas ? consultar(p.sql) : ejecutar(p.sql);
      fin = Reloj::now();
      const std::string dicho = p.sql.substr(0, 160);
      if (p.error.empty()) {
        ASSERT_TRUE(r) << dicho << ": " << r.error();
      } else if (r) {
        ADD_FAILURE() << dicho << " was answered";
      } else {
        EXPECT_NE(r.error().find(p.error), std::string::npos) << dicho << ": " << r.error().substr(0, 400);
      }
    }
    if (c.pausa.count() > 0) fin += c.pausa;

    // The next customer message, as the pump files and lands it: behind the page's
    // transaction until its pause is over.
    {
      auto bd = compartida();
      char id[24];
      std::snprintf(id, sizeof id, "3EB0%016X", ++numero);
      auto registro = dedup::registrar_entrante(*bd, kAgente, mensaje_del_cliente(id), kAhora, false);
      ASSERT_TRUE(registro) << registro.error();
      std::atomic<std::uint64_t> avisos{0};
      bombeo::Avisador avisador{std::make_shared<EmisorGrabador>(), avisos};
      // The one beside may land it first: what matters is that it is landed.
      for (;;) {
        auto conteo = aterrizaje::aterrizar_lote(*bd, kAgente, kAhora, avisador);
        ASSERT_TRUE(conteo) << conteo.error();
        aterrizados += conteo->anunciadas;
        auto leido = bd->consultar("SELECT count(*) AS n FROM lunvare_mensajes WHERE provider_message_id = ?",
                                   json::array({id}));
        ASSERT_TRUE(leido) << leido.error();
        if ((*leido)[0]["n"] == 1) break;
        ASSERT_LT(Reloj::now() - fin, 10s) << "the message never landed";
      }
      EXPECT_LT(Reloj::now() - fin, 2s) << "the message landed late";
    }

    // The page answers; after a transaction its pause ended, its next statement is told.
    const auto antes = Reloj::now();
    Respuesta uno = consultar("SELECT 1 AS uno");
    if (c.pausa.count() > 0) {
      ASSERT_FALSE(uno) << *uno;
      EXPECT_EQ(uno.error(), tl_db::transaccion_pagina_vencida(c.pausa));
      uno = consultar("SELECT 1 AS uno");
    }
    ASSERT_TRUE(uno) << uno.error();
    EXPECT_EQ(*uno, R"([{"uno":1}])");
    EXPECT_LT(Reloj::now() - antes, 2s) << "the page was answered late";

    // A restart keeps every landed message, in a sound database under its key.
    auto [del_lado, ultimo, falla] = al_lado->parar();
    EXPECT_EQ(falla, "") << "intake beside the page failed";
    aterrizados += del_lado;
    numero_al_lado = ultimo;
    app_.reset();
    {
      auto bd = tl_db::abrir((datos() / "lunvare.db").string(), servidor::kClaveDePrueba);
      ASSERT_TRUE(bd) << bd.error();
      auto leido = (*bd)->consultar(
          "SELECT (SELECT count(*) FROM lunvare_mensajes) AS mensajes, (SELECT count(*) FROM marca) AS marcas, "
          "(SELECT group_concat(name) FROM sqlite_schema WHERE name IN ('lenta', 'rehusa', 'traga', 'come', "
          "'cambia', 'lunvare_lenta', 'lunvare_caro', 'lunvare_uno', 'lunvare_otra', 'hija', 'busca', "
          "'lunvare_agentes_antes')) AS creados");
      ASSERT_TRUE(leido) << leido.error();
      EXPECT_EQ((*leido)[0], json::parse(R"({"creados":null,"marcas":3000,"mensajes":)" + std::to_string(aterrizados) + "}"));
      auto integridad = (*bd)->consultar("PRAGMA integrity_check");
      ASSERT_TRUE(integridad) << integridad.error();
      EXPECT_EQ(*integridad, json::parse(R"([{"integrity_check":"ok"}])"));
    }
    arrancar();
    al_lado = std::make_unique<IntakeAlLado>(compartida(), numero_al_lado);
  }
  auto [del_lado, ultimo, falla] = al_lado->parar();
  EXPECT_EQ(falla, "");
  EXPECT_GT(aterrizados + del_lado, del_grupo.size());
}

INSTANTIATE_TEST_SUITE_P(Grupos, SqlDeLaPaginaCreados,
                         ::testing::Values("tablas1", "tablas2", "esquema", "transacciones"),
                         [](const ::testing::TestParamInfo<std::string>& caso) { return caso.param; });

}  // namespace
