// The dispatcher: exactly its 17 names, argument errors that name their key, the
// commands it answers itself, and the asynchronous ones with their fallbacks.
#include "arranque/despachador.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arranque/sondas.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/entorno_guardado.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using namespace std::string_literals;

using Respuesta = plataforma::Resultado<std::string>;

// Fixture holding an application with two pieces of state: fixed runtime data (`/programa`, pid
// 42) and a database state whose key reading fails. No test here opens a database, so the text
// "llavero de prueba: sin clave" shows that a command's arguments were accepted and its work was
// reached.
class DespachadorTest : public ::testing::Test {
 protected:
  DespachadorTest() {
    lib::RuntimeInfo info;
    info.exe = "/programa";
    info.pid = 42;
    app_.gestionar(std::move(info));
    db::Servicios servicios;
    servicios.leer_clave = []() -> plataforma::Resultado<reposo::ClaveReposo> {
      return plataforma::fallo("llavero de prueba: sin clave");
    };
    app_.gestionar_en_sitio<db::EstadoDb>(std::move(servicios));
  }

  // Sends one request and waits for its answer; `manejada` tells whether the
  // dispatcher took it.
  Respuesta pedir(const std::string& nombre, const std::string& args, bool* manejada = nullptr,
                  const lib::ServiciosComandos& s = lib::ServiciosComandos::por_defecto()) {
    // The callback shares ownership of the promise, so an answer that arrives after the wait below
    // has given up still finds a live promise to fill.
    auto promesa = std::make_shared<std::promise<Respuesta>>();
    auto futuro = promesa->get_future();
    lib::Respuesta r(nombre, [promesa](Respuesta res) { promesa->set_value(std::move(res)); });
    bool m = lib::despachar_comando(app_, lib::Peticion{nombre, args, "main", true}, std::move(r), s);
    if (manejada) *manejada = m;
    // A request the dispatcher did not take gets no wait: the function returns an error of its own
    // without looking at the future.
    if (!m) return plataforma::fallo("no manejada");
    // The limit turns a lost answer into a failed check with its own text instead of a test run
    // that hangs.
    if (futuro.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return plataforma::fallo("sin respuesta");
    return futuro.get();
  }

  lib::Aplicacion app_;

 private:
  // Tests point HOME, TMPDIR and PATH at folders of their own, which are gone when they
  // end: the next test in the same process starts from the values before.
  herramientas::EntornoGuardado entorno_{"HOME", "TMPDIR", "PATH"};
};

// Goes through the dispatcher's own list of names, so a name added there is covered here too. With
// `{}` many commands answer an argument error; that does not matter, because only whether the
// request was taken is checked.
TEST_F(DespachadorTest, ConoceExactamenteLasDiecisieteOrdenes) {
  for (auto nombre : lib::kOrdenes) {
    bool manejada = false;
    pedir(std::string(nombre), "{}", &manejada);
    EXPECT_TRUE(manejada) << nombre;
  }
  // Near misses: another case, a letter missing, a trailing space or letter, an empty name, a
  // plugin-style name and a bare prefix. Matching must be on the whole name, byte for byte.
  const char* cercanas[] = {"Runtime_info",          "runtime_inf",         "RUNTIME_INFO",
                            "lunvare_db_selec",      "lunvare_db_select ",  "lunvare_db_selectx",
                            "ui_read",               "",                    "lunvare_transporte_estadoX",
                            "lunvare_canal_QR",      "plugin:app|name",     "lunvare_cli"};
  for (const char* n : cercanas) {
    // Starts at the opposite of the expected value, so the check passes only if `pedir` really
    // wrote the dispatcher's answer into it.
    bool manejada = true;
    pedir(n, "{}", &manejada);
    EXPECT_FALSE(manejada) << n;
  }
}

// Each case breaks one key by leaving it out, misspelling it or giving it a wrong type or range,
// and expects the error to name the command and that key.
TEST_F(DespachadorTest, LosErroresDeArgumentosNombranLaClave) {
  struct Caso {
    const char* orden;
    const char* args;
    const char* clave;
  };
  // Keys are matched exactly: `Ruta` does not count as `ruta`, nor `conversacion_id` as
  // `conversacionId`. Bytes must lie in 0 to 255, so 256 and -1 are both refused, and a time limit
  // must be a whole number that is not negative. Text that is not JSON is reported as a problem
  // with the first key the command reads.
  const Caso casos[] = {
      {"lunvare_db_execute", R"({"sql":"DELETE FROM t"})", "params"},
      {"lunvare_db_select", R"({"params":[]})", "sql"},
      {"lunvare_db_select", R"({"sql":"SELECT 1","params":{}})", "params"},
      {"ui_ready", R"({"themeProbe":null})", "versionShown"},
      {"ui_ready", R"({"versionShown":"1"})", "themeProbe"},
      {"lunvare_fs_guardar", R"({"contenedor":"documentos","nombre":"a","bytes":[1,256]})", "bytes"},
      {"lunvare_fs_guardar", R"({"contenedor":"documentos","nombre":"a","bytes":[-1]})", "bytes"},
      {"lunvare_fs_leer", R"({"contenedor":7,"ruta":"x"})", "contenedor"},
      {"lunvare_fs_listar", "no es json", "contenedor"},
      {"lunvare_cli_existe", R"({"Ruta":"/bin/sh"})", "ruta"},
      {"lunvare_motor_cancelar", R"({"conversacion_id":"cv_1"})", "conversacionId"},
      {"lunvare_motor_generar", R"({"bin":"claude","ruta":"/x","prompt":"p","timeoutMs":-1})", "timeoutMs"},
      {"lunvare_motor_generar", R"({"bin":"claude","ruta":"/x","prompt":"p","timeoutMs":1.5})", "timeoutMs"},
      {"lunvare_motor_generar", R"({"bin":"claude","ruta":"/x","timeoutMs":1})", "prompt"},
      {"lunvare_cli_ejecutar", R"({"ruta":"/x/claude","argv":["a",1],"timeoutMs":1})", "argv"},
      {"lunvare_cli_ejecutar", R"({"ruta":"/x/claude","argv":[],"timeoutMs":"1"})", "timeoutMs"},
      {"lunvare_probar_agente", R"({"agenteId":"a","mensaje":"m","historial":[{"texto":"t"}]})", "historial"},
  };
  for (const auto& c : casos) {
    auto r = pedir(c.orden, c.args);
    ASSERT_FALSE(r) << c.orden << " " << c.args;
    // Only the start of the message is fixed, up to the quoted key; the explanation after it may
    // differ for each kind of error.
    EXPECT_TRUE(r.error().starts_with(std::string("argumentos no válidos para ") + c.orden + ": `" + c.clave + "`"))
        << r.error();
  }
}

// `[[…[1]…]]` nested `niveles` deep.
std::string anidado(std::size_t niveles) { return std::string(niveles, '[') + "1" + std::string(niveles, ']'); }

// Nesting is limited for each key that is read. The 512 and 513 cases pin the exact border, and
// the 100000 ones stand for input that would exhaust the stack if it were walked recursively
// without a limit.
TEST_F(DespachadorTest, UnArgumentoAnidadoSinFinSeRechazaSinHundirLaPila) {
  // The message names the top-level key, `params`, even when the deep part sits inside an object
  // within the list.
  const std::string hondo = "argumentos no válidos para lunvare_db_select: `params` anida más de 512 niveles";
  struct Caso {
    std::string args;
    std::string error;
  } casos[] = {
      // 512 levels reach the work (which fails here for want of a key); 513 do not.
      {R"({"sql":"SELECT ?","params":)" + anidado(512) + "}", "llavero de prueba: sin clave"},
      {R"({"sql":"SELECT ?","params":)" + anidado(513) + "}", hondo},
      {R"({"sql":"SELECT ?","params":)" + anidado(100000) + "}", hondo},
      {R"({"sql":"SELECT ?","params":[{"a":)" + anidado(100000) + "}]}", hondo},
      // A key the command does not read is cut off and never looked at.
      {R"({"x":)" + anidado(100000) + R"(,"sql":"SELECT 1","params":[]})", "llavero de prueba: sin clave"},
      // Not an object: every key is missing.
      {anidado(100000), "argumentos no válidos para lunvare_db_select: `sql` falta: los argumentos no son un objeto JSON"},
  };
  // Failures print the size of the arguments and not their text, since 100000 levels alone make
  // 200001 characters.
  for (const auto& c : casos) {
    auto r = pedir("lunvare_db_select", c.args);
    ASSERT_FALSE(r) << c.args.size();
    EXPECT_EQ(r.error(), c.error) << c.args.size();
  }
  // The same on a worker of the pool.
  auto g = pedir("lunvare_cli_ejecutar", R"({"ruta":"/x/claude","argv":)" + anidado(100000) + R"(,"timeoutMs":1})");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "argumentos no válidos para lunvare_cli_ejecutar: `argv` anida más de 512 niveles");
}

// Arguments are checked before the service is called: the counter in the replaced service must
// stay at zero when the time limit is -5.
TEST_F(DespachadorTest, UnErrorDeArgumentosNoEmpiezaElTrabajo) {
  int llamadas = 0;
  auto s = lib::ServiciosComandos::por_defecto();
  // Taking any arguments lets the replacement fit the service's signature without spelling it out;
  // the object it returns would count as a success if it were ever called.
  s.motor_generar = [&](auto&&...) {
    ++llamadas;
    return lib::ServiciosComandos::Objeto(ordered_json::object());
  };
  EXPECT_FALSE(pedir("lunvare_motor_generar", R"({"bin":"b","ruta":"r","prompt":"p","timeoutMs":-5})", nullptr, s));
  EXPECT_EQ(llamadas, 0);
}

TEST_F(DespachadorTest, RuntimeInfoYUiReady) {
  auto r = pedir("runtime_info", "{}");
  ASSERT_TRUE(r) << r.error();
  // Compares with the writer applied to the same stored state, so the environment-dependent parts
  // need no fixed text; the next check then pins the first values and the order of the keys.
  EXPECT_EQ(*r, lib::escribir_runtime_info(*app_.estado<lib::RuntimeInfo>()));
  EXPECT_TRUE(r->starts_with(R"({"exe":"/programa","path_env":)")) << *r;

  herramientas::CarpetaTemporal carpeta("tl-desp");
  const fs::path home = carpeta.ruta();
  // `ui_ready` answers with a path under HOME, so HOME is pointed at a temporary folder before the
  // request. The fixture puts the old value back afterwards.
  setenv("HOME", home.c_str(), 1);
  auto u = pedir("ui_ready", R"({"themeProbe":{"b":1,"a":[true]},"versionShown":"2.0"})");
  ASSERT_TRUE(u) << u.error();
  // The answer is itself a JSON string, so it is parsed to drop the quotes before it is compared
  // with the path.
  EXPECT_EQ(json::parse(*u), (home / "Library/Application Support/com.brenu.tovikLunvare/e1a_ui_ready.json").string());
}

// Links are followed: one that leads to a regular file counts as existing, one that leads nowhere
// does not. A folder, an empty path and a missing file all give false, not an error.
TEST_F(DespachadorTest, CliExisteSoloParaUnArchivoRegular) {
  herramientas::CarpetaTemporal carpeta("tl-desp");
  const fs::path d = carpeta.ruta();
  { std::ofstream(d / "archivo") << "x"; }
  fs::create_symlink(d / "archivo", d / "enlace");
  fs::create_symlink(d / "no-hay", d / "roto");
  struct Caso {
    std::string ruta;
    const char* esperado;
  };
  // The length in `std::string("\0zz", 3)` is needed, as building from a plain literal would stop
  // at the zero byte. Cut there, those paths would name real files and answer true; the whole text
  // must be judged, so false is expected.
  const Caso casos[] = {{"", "false"},
                        {d.string(), "false"},
                        {(d / "archivo").string() + std::string("\0zz", 3), "false"},
                        {"/etc/passwd" + std::string("\0zz", 3), "false"},
                        {(d / "archivo").string(), "true"},
                        {(d / "enlace").string(), "true"},
                        {(d / "roto").string(), "false"},
                        {(d / "nada").string(), "false"}};
  for (const auto& c : casos) {
    // `dump` writes the zero byte as an escape, so it travels inside the JSON text and comes back
    // as part of the path.
    auto r = pedir("lunvare_cli_existe", json{{"ruta", c.ruta}}.dump());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.esperado) << c.ruta;
  }
}

// A variable that is unset and one whose bytes are not UTF-8 (0xff never occurs in it) both come
// out as null, and the command still succeeds. `value_or("")` makes an error answer fail the
// comparison too.
TEST_F(DespachadorTest, CliEntornoDaNuloParaLoQueFaltaONoEsTexto) {
  setenv("PATH", "/a:/b", 1);
  unsetenv("HOME");
  EXPECT_EQ(pedir("lunvare_cli_entorno", "{}").value_or(""), R"({"home":null,"path":"/a:/b"})");
  setenv("HOME", "/home/\xff", 1);
  EXPECT_EQ(pedir("lunvare_cli_entorno", "{}").value_or(""), R"({"home":null,"path":"/a:/b"})");
  setenv("HOME", "/home/ana", 1);
  EXPECT_EQ(pedir("lunvare_cli_entorno", "{}").value_or(""), R"({"home":"/home/ana","path":"/a:/b"})");
}

// An error from the work itself reaches the caller unchanged, without the prefix that argument
// errors carry.
TEST_F(DespachadorTest, ElErrorDelTrabajoLlegaTalCual) {
  for (const char* orden : {"lunvare_db_select", "lunvare_db_execute"}) {
    auto r = pedir(orden, R"({"sql":"SELECT 1","params":[]})");
    ASSERT_FALSE(r) << orden;
    EXPECT_EQ(r.error(), "llavero de prueba: sin clave");
  }
  auto p = pedir("lunvare_probar_agente", R"({"agenteId":"a","mensaje":"m","historial":[]})");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), "llavero de prueba: sin clave") << "the database is had before the work";
}

// Cancelling a conversation with no run under way is an ordinary answer, `false`, and not an
// error.
TEST_F(DespachadorTest, CancelarSinTurnoEnMarchaDaFalso) {
  EXPECT_EQ(pedir("lunvare_motor_cancelar", R"({"conversacionId":"cv_x"})").value_or(""), "false");
}

// The replaced service notes the thread it runs on and the limit it receives; the test then checks
// that this thread is not the one that delivered the request.
TEST_F(DespachadorTest, LasAsincronasCorrenFueraDelHiloQueEntrega) {
  std::promise<std::thread::id> hilo;
  auto s = lib::ServiciosComandos::por_defecto();
  // A plain variable is enough although another thread writes it: the write comes before the
  // answer is sent, and the test reads it only after `pedir` has received that answer.
  std::uint64_t recibido = 0;
  s.motor_generar = [&](const std::string&, const std::string&, const std::string&, std::uint64_t ms,
                        const std::optional<std::string>&) {
    hilo.set_value(std::this_thread::get_id());
    recibido = ms;
    return lib::ServiciosComandos::Objeto(ordered_json{{"salida", nullptr}, {"texto", "hola"}, {"traza", "t"}});
  };
  auto r = pedir("lunvare_motor_generar", R"({"bin":"claude","ruta":"/x/claude","prompt":"p","timeoutMs":0})",
                 nullptr, s);
  ASSERT_TRUE(r) << r.error();
  // The text is compared whole, so the order of the keys counts; `ordered_json` keeps them as they
  // were inserted.
  EXPECT_EQ(*r, R"({"salida":null,"texto":"hola","traza":"t"})");
  EXPECT_EQ(recibido, 120000u) << "0 stands for the default limit";
  EXPECT_NE(hilo.get_future().get(), std::this_thread::get_id());
}

// The file commands leave the delivering thread (the window's loop) at once and run on
// one line of their own, in the order they came: a listing sent after a deletion, without
// waiting for it, never sees the deleted file.
TEST_F(DespachadorTest, LasOrdenesDeArchivosCorrenEnSuLineaEnElOrdenEnQueLlegan) {
  herramientas::CarpetaTemporal home("tl-desp-archivos");
  ::setenv("HOME", home.ruta().c_str(), 1);
  const fs::path carpeta = home.ruta() / "Library/Application Support/com.brenu.tovikLunvare/documentos";
  fs::create_directories(carpeta);
  // Each temporary stream is closed at the end of its statement, so all 20 files, f0 to f19, are
  // complete before the first request goes out.
  for (int i = 0; i < 20; ++i) std::ofstream(carpeta / ("f" + std::to_string(i))) << i;

  struct Pedido {
    std::future<Respuesta> respuesta;
    std::future<std::thread::id> hilo;
  };
  std::vector<Pedido> pedidos;
  // Sends and returns without waiting, which lets requests pile up. The futures are taken before
  // dispatching, and each answer also records the thread that gave it.
  auto enviar = [&](const std::string& nombre, const json& args) {
    auto promesa = std::make_shared<std::promise<Respuesta>>();
    auto hilo = std::make_shared<std::promise<std::thread::id>>();
    pedidos.push_back({promesa->get_future(), hilo->get_future()});
    lib::Respuesta r(nombre, [promesa, hilo](Respuesta res) {
      // The thread is recorded before the answer is given, so whoever has received the answer can
      // read the thread without waiting.
      hilo->set_value(std::this_thread::get_id());
      promesa->set_value(std::move(res));
    });
    ASSERT_TRUE(lib::despachar_comando(app_, lib::Peticion{nombre, args.dump(), "main", true}, std::move(r),
                                       lib::ServiciosComandos::por_defecto()));
  };
  // Gives 40 requests in alternation: even positions delete file i / 2, odd positions list what is
  // left.
  for (int i = 0; i < 20; ++i) {
    enviar("lunvare_fs_borrar", {{"contenedor", "documentos"}, {"ruta", (carpeta / ("f" + std::to_string(i))).string()}});
    enviar("lunvare_fs_listar", {{"contenedor", "documentos"}});
  }
  std::thread::id linea;
  for (std::size_t i = 0; i < pedidos.size(); ++i) {
    ASSERT_EQ(pedidos[i].respuesta.wait_for(std::chrono::seconds(30)), std::future_status::ready) << i;
    auto r = pedidos[i].respuesta.get();
    ASSERT_TRUE(r) << r.error();
    const auto h = pedidos[i].hilo.get();
    EXPECT_NE(h, std::this_thread::get_id());
    if (i == 0) linea = h;
    EXPECT_EQ(h, linea) << "one line takes them all";
    if (i % 2 == 0) {
      EXPECT_EQ(*r, "null");
      continue;
    }
    const auto quedan = json::parse(*r);
    // After the listing at position i, (i + 1) / 2 files have been deleted: position 1 leaves 19,
    // position 5 leaves 17 and position 39 leaves none.
    EXPECT_EQ(quedan.size(), 20 - (i + 1) / 2) << *r;
    for (const auto& q : quedan) {
      // Takes the number out of the file name, so `f7` gives 7. The listing at position 5 follows
      // the deletions of f0, f1 and f2, so each number in it must be above 2.
      const int n = std::stoi(fs::path(q.get<std::string>()).filename().string().substr(1));
      EXPECT_GT(n, static_cast<int>(i / 2)) << "listed after its deletion";
    }
  }
}

// Every replaced service throws, and an answer must still arrive. The two channel commands and the
// transport state answer a neutral value, while generation and the CLI answer an error that begins
// with their own text.
TEST_F(DespachadorTest, UnTrabajoQueFallaContestaElRespaldoDeSuOrden) {
  auto s = lib::ServiciosComandos::por_defecto();
  // The return type has to be written out: a body that only throws would be deduced as void and
  // would not fit a service that returns an object.
  auto falla = [](auto&&...) -> lib::ServiciosComandos::Objeto { throw std::runtime_error("se rompió"); };
  s.canal_qr = falla;
  s.canal_vincular = falla;
  s.transporte_estado = falla;
  s.motor_generar = falla;
  s.cli_ejecutar = falla;
  // Path checking is made to succeed, because `/x/claude` would otherwise be at the mercy of the
  // real check and might be refused before `cli_ejecutar` gets to throw.
  s.validar_ruta = [](const std::string&) -> plataforma::Vacio { return {}; };
  EXPECT_EQ(pedir("lunvare_canal_qr", "{}", nullptr, s).value_or(""), R"({"estado":"desconocido"})");
  EXPECT_EQ(pedir("lunvare_canal_vincular", "{}", nullptr, s).value_or(""), R"({"estado":"desconocido"})");
  EXPECT_EQ(pedir("lunvare_transporte_estado", "{}", nullptr, s).value_or(""), R"({"vinculado":null})");
  auto g = pedir("lunvare_motor_generar", R"({"bin":"b","ruta":"r","prompt":"p","timeoutMs":5})", nullptr, s);
  ASSERT_FALSE(g);
  EXPECT_TRUE(g.error().starts_with("la generación no terminó: ")) << g.error();
  EXPECT_NE(g.error().find("se rompió"), std::string::npos);
  auto c = pedir("lunvare_cli_ejecutar", R"({"ruta":"/x/claude","argv":[],"timeoutMs":5})", nullptr, s);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().starts_with("la ejecución del CLI no terminó: ")) << c.error();
}

// With the default path check in place, each of these paths must be refused before the replaced
// runner is called, so the counter stays at zero.
TEST_F(DespachadorTest, LaRutaDelCliSeCompruebaAntesDelTrabajo) {
  int llamadas = 0;
  auto s = lib::ServiciosComandos::por_defecto();
  s.cli_ejecutar = [&](auto&&...) {
    ++llamadas;
    return lib::ServiciosComandos::Objeto(ordered_json::object());
  };
  // The last one names claude but the system would stop reading it at the zero byte.
  for (const std::string& ruta : {"/bin/sh"s, "claude"s, "/no/existe/claude"s, "/bin/sh\0/claude"s}) {
    auto r = pedir("lunvare_cli_ejecutar", json{{"ruta", ruta}, {"argv", json::array()}, {"timeoutMs", 1}}.dump(),
                   nullptr, s);
    EXPECT_FALSE(r) << ruta;
  }
  EXPECT_EQ(llamadas, 0);
}

// Two jobs handed over together must each get a worker at once, even when one worker is already
// idle. Both jobs block until released, so the second can start only on a worker other than the
// first's.
TEST(PoolBloqueante, DosTrabajosEncargadosJuntosEmpiezanEnSeguida) {
  using Reloj = std::chrono::steady_clock;
  // A worker left idle by an earlier job: the case where both jobs used to go to it.
  std::promise<void> previo;
  lib::encargar([&] { previo.set_value(); }, [](std::string) {});
  previo.get_future().get();
  // The promise is set inside the job, so its worker may still be finishing; the pause gives it
  // time to become idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  std::promise<void> soltar;
  // Each job copies this shared future, so one `set_value` releases both.
  std::shared_future<void> suelta = soltar.get_future().share();
  std::promise<Reloj::time_point> empiezo[2];
  const auto encargo = Reloj::now();
  for (auto& e : empiezo)
    lib::encargar(
        [&e, suelta] {
          e.set_value(Reloj::now());
          suelta.wait();
        },
        [](std::string) {});
  std::future<Reloj::time_point> inicios[] = {empiezo[0].get_future(), empiezo[1].get_future()};
  bool empezaron[2];
  // Both waits end at the same instant, 100 ms after the handover, so the second job gets no extra
  // time for having been checked later.
  for (int i = 0; i < 2; ++i)
    empezaron[i] = inicios[i].wait_until(encargo + std::chrono::milliseconds(100)) == std::future_status::ready;
  // Released before the checks, so the blocked workers are let go whether or not the jobs started
  // in time.
  soltar.set_value();
  EXPECT_TRUE(empezaron[0]);
  EXPECT_TRUE(empezaron[1]) << "the second job waited behind the first";
  // The jobs hold references to the promises in this function, so it must not return until both
  // have set theirs, even when a check above has failed.
  for (auto& f : inicios) f.wait();
}

// The engine CLI commands, as the program has them, on a stand-in CLI that answers
// "hola" whatever it is asked.
TEST_F(DespachadorTest, LasOrdenesDelCliCorrenElCli) {
  herramientas::CarpetaTemporal carpeta("tl-desp");
  const fs::path d = carpeta.ruta();
  ::setenv("HOME", (d / "home").c_str(), 1);
  ::setenv("TMPDIR", d.c_str(), 1);
  fs::create_directories(d / "bin");
  { std::ofstream(d / "bin" / "claude") << "#!/bin/sh\nprintf hola\n"; }
  // The script needs its execute permission to be run as a program.
  fs::permissions(d / "bin" / "claude", fs::perms::owner_all);
  const std::string ruta = (d / "bin" / "claude").string();

  auto c = pedir("lunvare_cli_ejecutar", json{{"ruta", ruta}, {"argv", {"auth", "status"}}, {"timeoutMs", 5000}}.dump());
  ASSERT_TRUE(c) << c.error();
  auto j = ordered_json::parse(*c);
  // The elapsed time changes from run to run, so it is set to zero; everything else, including the
  // order of the keys, is then compared as text.
  j["ms"] = 0;
  EXPECT_EQ(j.dump(), R"({"status":0,"stdout":"hola","stderr":"","agotado":false,"abortado":false,"error":null,"ms":0,"fugados":[]})");
  // The gate goes by the exact file name: `claude.exe` is refused although it begins with an
  // accepted name.
  auto puerta = pedir("lunvare_cli_ejecutar", json{{"ruta", ruta + ".exe"}, {"argv", json::array()}, {"timeoutMs", 1}}.dump());
  ASSERT_FALSE(puerta);
  EXPECT_EQ(puerta.error(), "esta puerta solo ejecuta los CLI del producto (claude/codex), no `claude.exe`");

  auto g = pedir("lunvare_motor_generar", json{{"bin", "claude"}, {"ruta", ruta}, {"prompt", "p"}, {"timeoutMs", 5000}}.dump());
  ASSERT_TRUE(g) << g.error();
  auto m = ordered_json::parse(*g);
  EXPECT_EQ(m["texto"], "hola");
  EXPECT_EQ(m["traza"]["proveedor"], "claude");
  // `is_empty` throws for a folder that does not exist, so this also requires that the engine's
  // folder was made under TMPDIR.
  EXPECT_TRUE(fs::is_empty(d / "tovik-lunvare-motor")) << "the run's home is gone";
  // The provider is judged by `bin`: an unknown one is refused even though `ruta` points at a CLI
  // that works.
  auto otro = pedir("lunvare_motor_generar", json{{"bin", "gemini"}, {"ruta", ruta}, {"prompt", "p"}, {"timeoutMs", 5}}.dump());
  ASSERT_FALSE(otro);
  EXPECT_EQ(otro.error(), "'gemini' no es un proveedor con contrato de aislamiento demostrado (claude|codex)");
}

// The work succeeds here, but its value holds a byte that is not UTF-8 and cannot be written as
// JSON. The caller must get that as an error instead of no answer.
TEST_F(DespachadorTest, UnValorQueNoSePuedeEscribirEsUnError) {
  auto s = lib::ServiciosComandos::por_defecto();
  s.transporte_estado = [] { return lib::ServiciosComandos::Objeto(ordered_json{{"vinculado", "\xff"}}); };
  auto r = pedir("lunvare_transporte_estado", "{}", nullptr, s);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("UTF-8"), std::string::npos) << r.error();
}

}  // namespace

namespace {

// The agent test's `historial` forms: what is read gets as far as the database (which
// this suite has no key for); what is refused is an argument error.
TEST_F(DespachadorTest, ElHistorialDeLaPruebaAceptaSusDosFormas) {
  const std::string rechazo =
      "argumentos no válidos para lunvare_probar_agente: `historial` debe ser una lista de turnos {texto, "
      "del_negocio} o [del_negocio, texto]";
  struct Caso {
    const char* historial;
    std::string error;
  } casos[] = {
      {R"([])", "llavero de prueba: sin clave"},
      {R"([{"texto":"hola","del_negocio":false},[true,"buenas"]])", "llavero de prueba: sin clave"},
      {R"([{"del_negocio":true,"texto":"x","otra":1}])", "llavero de prueba: sin clave"},
      {R"([[true]])", rechazo},
      {R"([["x",true]])", rechazo},
      {R"([[true,"x",1]])", rechazo},
      {R"([{"texto":"a","texto":"b","del_negocio":true}])",
       "argumentos no válidos para lunvare_probar_agente: `historial` repite una clave dentro de un turno"},
      {R"([{"texto":"a","del_negocio":true,"otra":{"k":1,"k":2}}])", "llavero de prueba: sin clave"},
  };
  // Both forms of a turn may be mixed in one list, and unknown keys are ignored. A key repeated in
  // the turn itself is refused, while one repeated deeper, inside an ignored value, is not.
  for (const Caso& c : casos) {
    auto r = pedir("lunvare_probar_agente",
                   std::string(R"({"agenteId":"a","mensaje":"m","historial":)") + c.historial + "}");
    ASSERT_FALSE(r) << c.historial;
    EXPECT_EQ(r.error(), c.error) << c.historial;
  }
}

}  // namespace

namespace {

// The page's database commands on a real encrypted database: they leave the delivering
// thread at once, and run one at a time in the order they came.
class LineaDeLaPagina : public ::testing::Test {
 protected:
  LineaDeLaPagina() {
    db::Servicios s;
    // A fixed key replaces the keyring, so the database in the temporary folder can be opened
    // without asking the system for one.
    s.leer_clave = []() -> plataforma::Resultado<reposo::ClaveReposo> {
      return reposo::ClaveReposo(std::string(64, 'c'), reposo::Origen::Recuperada);
    };
    s.carpeta = [this] { return carpeta_.ruta(); };
    s.llavero_ok = [] { return std::optional<bool>(true); };
    app_.gestionar_en_sitio<db::EstadoDb>(std::move(s));
  }

  struct Pedido {
    std::future<Respuesta> respuesta;
    std::future<std::thread::id> hilo;
  };

  // Sends one database command without waiting for it.
  Pedido enviar(const std::string& orden, const std::string& sql) {
    auto promesa = std::make_shared<std::promise<Respuesta>>();
    auto hilo = std::make_shared<std::promise<std::thread::id>>();
    Pedido p{promesa->get_future(), hilo->get_future()};
    lib::Respuesta r(orden, [promesa, hilo](Respuesta res) {
      hilo->set_value(std::this_thread::get_id());
      promesa->set_value(std::move(res));
    });
    const std::string args = json{{"sql", sql}, {"params", json::array()}}.dump();
    // A non-fatal check is required here, since the fatal ones return nothing and this function
    // must return a `Pedido`.
    EXPECT_TRUE(lib::despachar_comando(app_, lib::Peticion{orden, args, "main", true}, std::move(r),
                                       lib::ServiciosComandos::por_defecto()));
    return p;
  }

  // Takes the answer out of the future, so it can be called once for each request; `hilo` stays
  // available afterwards.
  static Respuesta esperar(Pedido& p) {
    if (p.respuesta.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return plataforma::fallo("sin respuesta");
    return p.respuesta.get();
  }

  // Declared before `app_`, so it is destroyed after it: the folder is still there while the
  // database state goes away, and the service that refers to it through `this` stays valid until
  // then.
  herramientas::CarpetaTemporal carpeta_;
  lib::Aplicacion app_;
};

TEST_F(LineaDeLaPagina, UnaConsultaLargaNoRetieneAlHiloQueEntregaYLasOrdenesSalenEnSuOrden) {
  // The table is waited for, so a failure to create it shows up here and not in the timed part.
  auto crear = enviar("lunvare_db_execute", "CREATE TABLE t (v INTEGER)");
  ASSERT_TRUE(esperar(crear)) << "the table";

  // A query that takes a while, then a transaction sent as the page sends one (BEGIN,
  // rows, COMMIT) and a read, none waiting for the one before.
  const auto antes = std::chrono::steady_clock::now();
  std::vector<Pedido> pedidos;
  // Counting three million generated rows keeps the line busy while the rest is queued behind it.
  pedidos.push_back(enviar("lunvare_db_select",
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000000) "
                           "SELECT count(*) AS n FROM n"));
  // Measures only the handover of the long query, not its run.
  const auto entregado = std::chrono::steady_clock::now() - antes;
  pedidos.push_back(enviar("lunvare_db_execute", "BEGIN IMMEDIATE"));
  for (int i = 0; i < 40; ++i) pedidos.push_back(enviar("lunvare_db_execute", "INSERT INTO t VALUES (" + std::to_string(i) + ")"));
  // What the shell queues on a page reload takes its turn the same way.
  auto visto = std::make_shared<std::promise<std::string>>();
  // Queued between the last insert and the COMMIT, on the same line as the page's commands.
  // Counting 40 rows means that it ran after all the inserts. An error is passed on as text, so
  // the check below would show it.
  lib::encargar_en_fila(
      [this, visto] {
        auto n = db::lunvare_db_select(*app_.estado<db::EstadoDb>(), "SELECT count(*) AS n FROM t", json::array());
        visto->set_value(n ? json::parse(n->json)[0]["n"].dump() : n.error());
      },
      [](std::string) {});
  pedidos.push_back(enviar("lunvare_db_execute", "COMMIT"));
  pedidos.push_back(enviar("lunvare_db_select", "SELECT group_concat(v) AS v FROM (SELECT v FROM t ORDER BY rowid)"));

  EXPECT_LT(entregado, std::chrono::milliseconds(200)) << "the delivering thread waited for the query";
  std::vector<std::string> respuestas;
  // Answers are gathered in sending order: the query at 0, BEGIN at 1, the inserts from 2 to 41,
  // COMMIT at 42 and the final read at 43.
  for (auto& p : pedidos) {
    auto r = esperar(p);
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(p.hilo.get(), std::this_thread::get_id());
    respuestas.push_back(*r);
  }
  EXPECT_EQ(respuestas.front(), R"([{"n":3000000}])");
  EXPECT_EQ(respuestas[1], R"({"rowsAffected":0,"lastInsertId":0})");
  EXPECT_EQ(visto->get_future().get(), "40") << "the job ran after the inserts sent before it";
  std::string esperado;
  // Builds `0,1,2` and so on up to `39`; the rows are read by rowid, so the text matches only if
  // the inserts ran in the order they were sent.
  for (int i = 0; i < 40; ++i) esperado += (i ? "," : "") + std::to_string(i);
  EXPECT_EQ(respuestas.back(), R"([{"v":")" + esperado + R"("}])");
}

// An exception in a queued job goes to its failure callback with a fixed prefix, and must not stop
// the line: the query sent right behind it still gets its answer.
TEST_F(LineaDeLaPagina, UnTrabajoQueFallaContestaSuTextoYLaLineaSigue) {
  auto fallo = std::make_shared<std::promise<std::string>>();
  lib::encargar_en_fila([] { throw std::runtime_error("se rompió"); },
                        [fallo](std::string d) { fallo->set_value(std::move(d)); });
  auto despues = enviar("lunvare_db_select", "SELECT 7 AS n");
  EXPECT_EQ(fallo->get_future().get(), "la tarea terminó en pánico: se rompió");
  EXPECT_EQ(esperar(despues).value_or(""), R"([{"n":7}])");
}

}  // namespace
