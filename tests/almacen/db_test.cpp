// The shared database state, the two database commands and the clock.
//
// The key store and the opening are replaced through `db::Servicios` (a fixed key, a
// plain SQLite opener that refuses any other key); the gate, the folder, the state and
// the commands are the real ones.
#include "herramientas/carpeta_temporal.h"
#include "almacen/db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <regex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using plataforma::fallo;
using plataforma::Resultado;

using herramientas::CarpetaTemporal;

namespace {

// The opener below only compares text, so the two keys need to be different and nothing more.
const std::string kBuena(64, 'b');
const std::string kMala(64, 'm');

// The expected text for a wrong key. The fake opener and the expectations share it, so the tests
// check that the message arrives unchanged.
std::string no_abre(const std::string& ruta) {
  return ruta + " no abre con esta clave (¿base en claro sin migrar, o clave equivocada?)";
}

// A plain SQLite file that only "opens" with kBuena, counting its openings.
Resultado<db::Compartida> abrir_en_claro(const std::string& ruta, std::string_view clave) {
  // The key is refused before SQLite is called, so a wrong key does not create the file.
  if (clave != kBuena) return fallo(no_abre(ruta));
  sqlite3* c = nullptr;
  // CREATE makes a missing file but not its folder, so the state has to have created the folder
  // before it calls the opener.
  if (sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. SQLite normally
    // hands back a handle even when opening fails, and that handle has to be closed too.
    std::string m = sqlite3_errmsg(c);
    sqlite3_close_v2(c);
    return fallo("open: " + m);
  }
  return std::make_shared<tl_db::Db>(ruta, c);
}

// One test's bench: a data folder of its own and the replaced services.
struct Banco {
  // Declared before `carpeta`, which is built from it; members are initialised in declaration
  // order.
  CarpetaTemporal t;
  // Only the path is set here. The folder does not exist yet, which lets a test see whether the
  // state created it.
  fs::path carpeta = t.ruta() / "datos";
  std::vector<Resultado<std::string>> claves{kBuena};  // answered in order, the last one repeats
  std::vector<plataforma::Vacio> migraciones{{}};      // likewise
  // Three answers are possible: empty when the key step was not taken, false when it failed, true
  // when it passed.
  std::optional<bool> estado_llavero = true;
  // The counters are atomic because several threads may reach the services through one state.
  std::atomic<int> lecturas{0};
  std::atomic<int> aperturas{0};
  std::optional<std::string> extension_vista;
  std::atomic<std::size_t> migradas{0};

  // The services hold a pointer to this bench, so the bench must outlive the state built from
  // them; the tests declare it first. Changes made to its fields later are seen by the next call.
  db::Servicios servicios() {
    db::Servicios s;
    s.leer_clave = [this]() -> Resultado<reposo::ClaveReposo> {
      // The old value of `lecturas` picks the answer while the counter keeps growing. With two
      // keys, three reads use indexes 0, 1 and 1, and `lecturas` ends at 3.
      const auto& c = claves[std::min<std::size_t>(lecturas++, claves.size() - 1)];
      if (!c) return fallo(c.error());
      return reposo::ClaveReposo(*c, reposo::Origen::Recuperada);
    };
    s.carpeta = [this] { return carpeta; };
    s.llavero_ok = [this] { return estado_llavero; };
    // The conversion is only simulated: it returns the next prepared result and leaves the file
    // alone.
    s.migrar = [this](const std::string&, std::string_view) {
      return migraciones[std::min<std::size_t>(migradas++, migraciones.size() - 1)];
    };
    s.abrir = [this](const std::string& ruta, std::string_view clave, std::optional<std::string> ext) {
      // Counted before the key is checked, so refused openings count as well.
      ++aperturas;
      extension_vista = ext;
      // Widens the window in which a second thread would open the file again.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      return abrir_en_claro(ruta, clave);
    };
    return s;
  }
};

}  // namespace

TEST(Comandos, SinElPasoDelLlaveroNoAbrenNiCreanNada) {
  const struct {
    std::optional<bool> estado;
    std::string error;
  } casos[] = {
      {std::nullopt, "7a: se intentó abrir la base sin pasar por el llavero; no se abre"},
      {false, "7a: la clave del llavero falló en el arranque; la base no se abre"},
  };
  for (const auto& c : casos) {
    Banco banco;
    banco.estado_llavero = c.estado;
    db::Servicios servicios = banco.servicios();
    // Nothing in this process records the key step, so the real flag reads unset.
    if (!c.estado) servicios.llavero_ok = [] { return reposo::llavero_ok(); };
    db::EstadoDb estado(servicios);
    // Reading and writing must stop with the same message, whichever command comes first.
    EXPECT_EQ(db::lunvare_db_select(estado, "SELECT 1", tl_db::Json::array()).error(), c.error);
    EXPECT_EQ(db::lunvare_db_execute(estado, "CREATE TABLE t (x)", tl_db::Json::array()).error(), c.error);
    // The missing folder shows that the gate is checked before anything is created on disk.
    EXPECT_FALSE(fs::exists(banco.carpeta)) << c.error;
    EXPECT_EQ(banco.aperturas, 0);
  }
}

TEST(Conexion, HilosALaVezCompartenUnaSolaApertura) {
  Banco banco;
  db::EstadoDb estado(banco.servicios());
  // Declared after the bench and the state, so on an early return the futures are destroyed first,
  // and each waits for its thread while the state still exists.
  std::vector<std::future<Resultado<db::Compartida>>> hilos;
  for (int i = 0; i < 4; ++i)
    hilos.push_back(std::async(std::launch::async, [&] { return db::conexion(estado); }));
  std::vector<db::Compartida> bases;
  for (auto& h : hilos) {
    auto r = h.get();
    ASSERT_TRUE(r) << r.error();
    bases.push_back(*r);
  }
  // Comparing the pointers proves that the threads share one object and not merely equal ones.
  for (const auto& b : bases) EXPECT_EQ(b.get(), bases.front().get());
  EXPECT_EQ(banco.aperturas, 1);
  EXPECT_EQ(banco.lecturas, 1);
  EXPECT_EQ(bases.front()->ruta(), (banco.carpeta / "lunvare.db").string());
  EXPECT_TRUE(fs::exists(banco.carpeta / "lunvare.db"));
}

// Each failure is passed on unchanged, nothing is kept, and the next call starts over
// (reading the key again) until one succeeds; that one then stays.
TEST(Conexion, UnFalloNoSeGuardaYElSiguienteIntentoRecupera) {
  // This bench only supplies a path for the table below. Each case runs in a folder of its own, so
  // the wrong-key message is rebuilt further down.
  Banco b0;
  const std::string ruta = (b0.carpeta / "lunvare.db").string();
  const struct {
    const char* caso;
    std::vector<Resultado<std::string>> claves;
    std::vector<plataforma::Vacio> migraciones;
    std::string error;
  } casos[] = {
      {"clave equivocada", {kMala, kBuena}, {{}}, no_abre(ruta)},
      {"llavero caído", {fallo("no se pudo leer la clave del llavero del escritorio (Secret Service): x"), kBuena}, {{}},
       "no se pudo leer la clave del llavero del escritorio (Secret Service): x"},
      {"conversión", {kBuena}, {fallo("migración: rename: Permission denied"), {}},
       "migración: rename: Permission denied"},
  };
  for (const auto& c : casos) {
    Banco banco;
    // The answers are set before the first call; `claves` and `migraciones` advance separately,
    // one step per use.
    banco.claves = c.claves;
    banco.migraciones = c.migraciones;
    const std::string esta_ruta = (banco.carpeta / "lunvare.db").string();
    db::EstadoDb estado(banco.servicios());
    auto primera = db::conexion(estado);
    ASSERT_FALSE(primera) << c.caso;
    std::string esperado = c.error;
    // Swaps the placeholder path for this case's path; the other messages carry no path and stay
    // as they are.
    if (esperado == no_abre(ruta)) esperado = no_abre(esta_ruta);
    EXPECT_EQ(primera.error(), esperado) << c.caso;
    auto segunda = db::conexion(estado);
    ASSERT_TRUE(segunda) << c.caso << ": " << segunda.error();
    // One read for the failed attempt and one for the good one. In the conversion case both reads
    // give kBuena, and it is the second conversion result that lets the opening through.
    EXPECT_EQ(banco.lecturas, 2) << c.caso;
    auto tercera = db::conexion(estado);
    ASSERT_TRUE(tercera);
    // The third call returns the kept connection, so the pointer is the same and the key count
    // stays at 2.
    EXPECT_EQ(tercera->get(), segunda->get()) << c.caso;
    EXPECT_EQ(banco.lecturas, 2) << c.caso;
  }
}

TEST(Conexion, UnaCarpetaQueNoSePuedeCrear) {
  Banco banco;
  // A regular file stands where a parent folder is needed, so `archivo/datos` cannot be created
  // whatever the permissions are.
  FILE* f = fopen((banco.t.ruta() / "archivo").c_str(), "w");
  fclose(f);
  banco.carpeta = banco.t.ruta() / "archivo" / "datos";
  db::EstadoDb estado(banco.servicios());
  auto r = db::conexion(estado);
  ASSERT_FALSE(r);
  // The message names both the folder that was wanted and the part of the path that blocks it.
  EXPECT_EQ(r.error(), "no se pudo crear " + banco.carpeta.string() + ": " + (banco.t.ruta() / "archivo").string() +
                           " no es una carpeta");
}

TEST(Conexion, UnaExcepcionEnvenenaElEstado) {
  Banco banco;
  db::Servicios s = banco.servicios();
  // Throws instead of returning a failure, which the state treats differently: a returned failure
  // can be retried, an exception cannot.
  s.leer_clave = []() -> Resultado<reposo::ClaveReposo> { throw std::runtime_error("se rompió"); };
  db::EstadoDb estado(s);
  // The first call turns the exception into an error with a prefix. The second no longer reaches
  // the key service, or it would give the same text again.
  EXPECT_EQ(db::conexion(estado).error(), "abrir la base: se rompió");
  EXPECT_EQ(db::conexion(estado).error(), "poisoned lock: another task failed inside");
}

TEST(Extension, SoloCuandoLaRutaExiste) {
  CarpetaTemporal t;
  const fs::path archivo = t.ruta() / "vec0.so";
  // An empty file is enough, because only the existence of the path matters here and the replaced
  // opener never loads it.
  fclose(fopen(archivo.c_str(), "w"));
  const struct {
    std::optional<std::string> valor;
    std::optional<std::string> esperada;
  } casos[] = {
      {std::nullopt, std::nullopt},
      {(t.ruta() / "no-existe.so").string(), std::nullopt},
      {archivo.string(), archivo.string()},
      {t.ruta().string(), t.ruta().string()},  // a folder counts too
      {"/tmp/\xff.so", std::nullopt},           // not valid text
  };
  for (const auto& c : casos) {
    if (c.valor) setenv(db::kVariableVec0, c.valor->c_str(), 1);
    else unsetenv(db::kVariableVec0);
    EXPECT_EQ(db::extension_vec0(), c.esperada) << c.valor.value_or("(sin variable)");
    Banco banco;
    // A fresh state for each case, since an open one would keep its connection and not call the
    // opener again.
    db::EstadoDb estado(banco.servicios());
    ASSERT_TRUE(db::conexion(estado));
    EXPECT_EQ(banco.extension_vista, c.esperada);
  }
  unsetenv(db::kVariableVec0);
}

TEST(Comandos, EjecutanYConsultanComoDuenoCero) {
  Banco banco;
  db::EstadoDb estado(banco.servicios());
  const auto vacio = tl_db::Json::array();
  ASSERT_TRUE(db::lunvare_db_execute(estado, "CREATE TABLE t (id INTEGER PRIMARY KEY, x TEXT)", vacio));
  // The value goes in through the placeholder, and the result reports one changed row and the
  // first id of the new table.
  auto insertado = db::lunvare_db_execute(estado, "INSERT INTO t (x) VALUES (?)", {"uno"});
  ASSERT_TRUE(insertado) << insertado.error();
  EXPECT_EQ(insertado->dump(), R"({"rowsAffected":1,"lastInsertId":1})");
  EXPECT_EQ(db::lunvare_db_execute(estado, "SELECT * FROM t", vacio).error(),
            "execute: Execute returned results - did you mean to call query?");
  EXPECT_EQ(db::lunvare_db_select(estado, "SELECT x FROM t", vacio).value().json, R"([{"x":"uno"}])");

  // A front-end transaction over several calls holds the gate against back-end threads
  // and not against its own later calls.
  auto base = *db::conexion(estado);
  // BEGIN IMMEDIATE takes the write lock at once, and the transaction stays open between separate
  // command calls.
  ASSERT_TRUE(db::lunvare_db_execute(estado, "BEGIN IMMEDIATE", vacio));
  std::atomic<bool> escribio{false};
  std::thread trasfondo([&] {
    // Writes through the database object and not through the commands, so it does not count as the
    // front end and has to wait for the COMMIT.
    EXPECT_TRUE(base->ejecutar("INSERT INTO t (x) VALUES ('del hilo')"));
    escribio = true;
  });
  // Runs on another thread on purpose: the gate has to recognise the owner, not the thread that
  // began the transaction.
  auto dentro = std::async(std::launch::async, [&] {
    auto a = db::lunvare_db_execute(estado, "INSERT INTO t (x) VALUES ('dos')", vacio);
    auto b = db::lunvare_db_select(estado, "SELECT count(*) AS n FROM t", vacio);
    // The count is 2, 'uno' and 'dos'; a row from the background thread would make it 3.
    return a && b && b->json == R"([{"n":2}])";
  });
  // The wait is bounded so that calls stuck at the gate are reported before the COMMIT releases
  // it.
  const bool a_tiempo = dentro.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(a_tiempo) << "las llamadas de la transacción del dueño 0 quedaron esperando";
  EXPECT_FALSE(escribio);
  // Has to come before the join, because the background thread cannot finish while the transaction
  // is open.
  ASSERT_TRUE(db::lunvare_db_execute(estado, "COMMIT", vacio));
  trasfondo.join();
  if (a_tiempo) {
    EXPECT_TRUE(dentro.get());
  }
  EXPECT_TRUE(escribio);
  EXPECT_EQ(db::lunvare_db_select(estado, "SELECT count(*) AS n FROM t", vacio).value().json, R"([{"n":3}])");
}

TEST(Ahora, LeeYDesplazaElReloj) {
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &c), SQLITE_OK);
  tl_db::Db base(":memory:", c);

  auto ya = db::ahora(base, "now", 0);
  ASSERT_TRUE(ya) << ya.error();
  // regex_match needs the whole text to fit: three decimals and a closing Z, the same form as the
  // cases below.
  EXPECT_TRUE(std::regex_match(*ya, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << *ya;

  const struct {
    std::string base;
    std::int64_t segundos;
    std::string esperado;
  } casos[] = {
      {"2025-01-31T09:15:02.347Z", 120, "2025-01-31T09:17:02.347Z"},
      {"2025-01-31T09:15:02.347Z", -300, "2025-01-31T09:10:02.347Z"},
      {"2024-12-31T23:59:00.000Z", 60, "2025-01-01T00:00:00.000Z"},
      {"2025-01-31T09:15:02.347Z", 0, "2025-01-31T09:15:02.347Z"},
  };
  // The shift is in seconds and may be negative: 09:15:02.347 less 300 gives 09:10:02.347, with
  // the milliseconds kept. The 60 seconds added at 23:59 on 31 December carry into the next year.
  for (const auto& k : casos) EXPECT_EQ(db::ahora(base, k.base, k.segundos).value(), k.esperado) << k.base;
  // The base is a bound value, never part of the statement.
  for (std::string mala : {"ayer", "", "now'); DROP TABLE x; --"})
    EXPECT_EQ(db::ahora(base, mala, 0).error(), "reloj: `" + mala + "` no es una fecha que la base entienda");
}
