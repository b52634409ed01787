// The daemon's life against the simulated daemon (sidecar/canal-sim.mjs) and, when
// its packages are installed, the real one. Kills processes: runs alone.
#include "canal/canal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include "almacen/bitacora.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "herramientas/requisitos.h"
#include "herramientas/archivos_raros.h"
#include "herramientas/carpeta_temporal.h"

using namespace canal;
using namespace std::chrono_literals;

namespace {

// Drives one daemon through its life by way of a Canal: start, reuse, requests, replacement after
// a death, sweep of leftovers and stop. The fixture gives a test its own temporary folder and log,
// canal() builds a Canal on a subfolder, and arrancar_canal launches Node with the simulator
// script. Results are judged by the returned identity, by canal.pid and canal.hs.json in the
// channel folder, and by the log text. The CanalValores cases launch no daemon and call the
// parsers, file readers and text forms directly. The process environment is shared by all of them,
// so a variable set by one test is seen by the next.
const std::string kClave(64, 'c');

// TL_SIDECAR wins whenever it is set, even to an empty text, which makes the script paths relative
// to the working directory; otherwise the folder of the source tree is used.
fs::path sidecar() {
  const char* s = std::getenv("TL_SIDECAR");
  return s ? fs::path(s) : fs::path(TL_RAIZ_FUENTES) / "sidecar";
}

// A file that cannot be opened reads as empty text, so a missing file shows up as a failed
// comparison and not as an error here.
std::string leer(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream closes on return, so the next call in the test already reads
// the full text. It creates no folder: the parent must exist, or nothing is written.
void escribir(const fs::path& p, const std::string& t) {
  std::ofstream f(p);
  f << t;
}

class CanalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plataforma::preparar_proceso(); }
  // The log moves to this test's folder, so bitacora_texto() finds no lines of other tests. The
  // port variable is cleared because a value inherited from the shell would make the starts ask
  // for that port.
  void SetUp() override {
    ASSERT_TRUE(bitacora::fijar_carpeta(raiz_ / "log"));
    ::unsetenv("TL_CANAL_PUERTO");
  }
  // Only builds the object; nothing runs until arrancar_canal. Pass a different `sub` for each
  // Canal of one test, since the pid and handshake files live in that folder and two daemons would
  // overwrite each other's. A `clave` of nullopt gives a Canal without a session key.
  std::unique_ptr<Canal> canal(std::vector<std::pair<std::string, std::string>> entorno = {},
                               std::optional<std::string> clave = kClave, std::string sub = "a") {
    auto c = std::make_unique<Canal>(raiz_ / sub / "canal", sidecar() / "canal-sim.mjs", clave);
    c->fijar_entorno_extra(std::move(entorno));
    return c;
  }
  std::string bitacora_texto() { return leer(raiz_ / "log" / std::string(bitacora::kArchivo)); }
  // Must stay declared above raiz_: members are built in declaration order and raiz_ is
  // initialised from this one.
  herramientas::CarpetaTemporal carpeta_{"tl-canal"};
  fs::path raiz_ = carpeta_.ruta();
};

TEST_F(CanalTest, StartWritesPidFileLogsReusesAndStopsClean) {
  auto c = canal();
  auto id = arrancar_canal(*c);
  ASSERT_TRUE(id) << forma_depuracion(id.error());
  EXPECT_EQ(id->gen, 1u);
  // rfind with position 0 tests a prefix: generation 1 started by process 4242 must give a nonce
  // beginning "g1-p4242-t". What follows the "t" is left open.
  EXPECT_EQ(id->nonce.rfind("g1-p" + std::to_string(::getpid()) + "-t", 0), 0u) << id->nonce;
  // The exact layout is pid, generation, nonce and a line end, parted by single blanks. The sweep
  // test below writes its pid files by hand in this same form, so both change together.
  EXPECT_EQ(leer(c->carpeta() / "canal.pid"), std::to_string(id->pid) + " 1 " + id->nonce + "\n");
  // The pid is Node's own, running the script: no wrapper in between.
  EXPECT_NE(plataforma::linea_de_orden(static_cast<pid_t>(id->pid)).value_or("").find("canal-sim.mjs"), std::string::npos);
  auto log = bitacora_texto();
  EXPECT_NE(log.find("canal_arranque"), std::string::npos) << log;
  EXPECT_NE(log.find("gen=1"), std::string::npos);
  EXPECT_NE(log.find("puerto=" + std::to_string(id->puerto)), std::string::npos);
  EXPECT_NE(log.find("node_absoluto=true"), std::string::npos);

  // With the daemon alive a second start must hand back the same process. The nonce is compared
  // too, because equal pids alone would not show that the identity was kept.
  auto otra = arrancar_canal(*c);
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra->pid, id->pid);
  EXPECT_EQ(otra->nonce, id->nonce);
  EXPECT_EQ(c->generaciones(), 1u) << "reuse consumes no generation";

  EXPECT_TRUE(parar(*c));
  EXPECT_FALSE(plataforma::proceso_vivo(static_cast<pid_t>(id->pid)));
  EXPECT_FALSE(fs::exists(c->carpeta() / "canal.pid"));
  EXPECT_FALSE(fs::exists(c->carpeta() / "canal.hs.json"));
  EXPECT_NE(bitacora_texto().find("canal_parada"), std::string::npos);
  // After a stop the Canal holds no identity: no live daemon, no client to be had, and a second
  // stop reports false.
  EXPECT_FALSE(daemon_vivo(*c));
  EXPECT_FALSE(diario(*c));
  EXPECT_FALSE(parar(*c)) << "nothing registered, nothing to sweep";
}

TEST_F(CanalTest, AllSixOperationsRoundTripThroughTheSimulator) {
  auto guion = raiz_ / "guion.json";
  // The simulator's script: one journal record with id M1, one valid QR numbered 4, and the answer
  // to a pairing request. The numbers and ids checked below come from here.
  escribir(guion, R"({"eventos":[{"tipo":"notify","record":{"key":{"remoteJid":"34600000001@s.whatsapp.net","fromMe":false,"id":"M1"},"message":{"conversation":"hola"},"messageTimestamp":1700000000}}],
                      "qr":[{"estado":"vigente","qr":"2@a,b,c,d","vence_en_ms":20000,"qr_n":4}],"vincular":{"estado":"ninguno"}})");
  auto c = canal({{"TL_SIM_GUION", guion.string()}});
  ASSERT_TRUE(arrancar_canal(*c));
  auto cli = diario(*c);
  ASSERT_TRUE(cli);
  // The same client seen through its two interfaces, one for reading the journal and one for
  // sending, so the calls below use only what each interface offers.
  const DiarioCanal& d = *cli;
  const EnvioCanal& e = *cli;
  auto lote = d.leer_eventos();
  ASSERT_TRUE(lote) << lote.error();
  ASSERT_EQ(lote->size(), 1u);
  EXPECT_EQ((*lote)[0].seq, 1u);
  EXPECT_EQ((*lote)[0].record["key"]["id"], "M1");
  // Acknowledging up to 1 drops M1 from the journal. Without it the later batch would hold two
  // records and its first would not be the echo.
  ASSERT_TRUE(d.confirmar_hasta(1));
  // The id is asked for before sending and then passed to enviar, which is what lets the echo be
  // recognised by its key.id further down.
  auto id = e.pedir_id_envio();
  ASSERT_TRUE(id) << id.error();
  auto envio = e.enviar("34600000001@s.whatsapp.net", "respuesta", *id, std::nullopt);
  EXPECT_EQ(envio.tipo, ResultadoEnvio::Tipo::Aceptado) << envio.motivo;
  lote = d.leer_eventos();
  ASSERT_TRUE(lote);
  ASSERT_EQ(lote->size(), 1u) << "acknowledged records never come back; the echo does";
  EXPECT_EQ((*lote)[0].record["key"]["id"], *id);
  EXPECT_EQ((*lote)[0].record["key"]["fromMe"], true);
  auto qr = con_daemon(*c, pedir_qr);
  ASSERT_TRUE(qr);
  EXPECT_EQ(qr->tipo, EstadoQr::Tipo::Vigente);
  EXPECT_EQ(qr->n, 4u);
  auto v = con_daemon(*c, vincular);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->tipo, EstadoQr::Tipo::Ninguno);
  // The simulator's own count of requests: one call to vincular must reach the daemon exactly
  // once.
  auto cuentas = json::parse(leer(c->carpeta() / "sim-cuentas.json"));
  EXPECT_EQ(cuentas["vincular"], 1);
  EXPECT_TRUE(parar(*c));
  // With no daemon a pairing request runs nothing and reads as "ninguno".
  auto nada = con_daemon(*c, [](auto...) -> std::optional<EstadoQr> { ADD_FAILURE(); return std::nullopt; });
  // The answer has a value although the function passed in never ran; had it run, ADD_FAILURE
  // would have failed the test.
  ASSERT_TRUE(nada);
  EXPECT_EQ(nada->tipo, EstadoQr::Tipo::Ninguno);
}

TEST_F(CanalTest, EachStartFailureHasItsStatusText) {
  struct Caso {
    const char* nombre;
    std::vector<std::pair<std::string, std::string>> entorno;
    std::string texto;
  };
  const Caso casos[] = {
      {"no handshake", {{"TL_SIM_SIN_HANDSHAKE", "1"}}, "SinHandshake { publicado: false }"},
      {"handshake of another nonce", {{"TL_SIM_NONCE_AJENO", "1"}}, "SinHandshake { publicado: true }"},
      {"early death", {{"TL_SIM_SALIDA", "3"}}, "MurioAlArrancar { codigo: Some(3) }"},
  };
  // Side by side: two of them wait out the 4 s.
  std::vector<std::thread> hilos;
  int i = 0;
  for (const auto& caso : casos) {
    // Folders f0, f1 and f2: the three starts run at the same time and each needs its own pid and
    // handshake files.
    auto c = canal(caso.entorno, kClave, "f" + std::to_string(i++));
    // `caso` is held by reference, which holds up because the threads are joined before `casos`
    // goes out of scope. A failed ASSERT in here leaves only this thread's function; the other
    // cases go on.
    hilos.emplace_back([&caso, c = std::shared_ptr<Canal>(std::move(c))] {
      auto inicio = std::chrono::steady_clock::now();
      auto r = arrancar_canal(*c);
      ASSERT_FALSE(r) << caso.nombre;
      EXPECT_EQ(forma_depuracion(r.error()), caso.texto) << caso.nombre;
      // The 4 s wait for the handshake plus half a second of margin. The early death has to be
      // noticed within the same bound.
      EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4500ms);
      EXPECT_FALSE(daemon_vivo(*c));
      EXPECT_FALSE(fs::exists(c->carpeta() / "canal.pid"));
    });
  }
  for (auto& h : hilos) h.join();
  // Read after the joins, when each start has finished writing its failure.
  auto log = bitacora_texto();
  EXPECT_NE(log.find("canal_arranque_fallido"), std::string::npos);

  // Requested port taken: the daemon exits 69.
  int ocupado = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in `d` is still 0, so the system picks a free one; getsockname then tells which. A
  // fixed number could already be in use on the machine.
  ASSERT_EQ(::bind(ocupado, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
  ::listen(ocupado, 1);
  socklen_t l = sizeof d;
  ::getsockname(ocupado, reinterpret_cast<sockaddr*>(&d), &l);
  const auto puerto = ntohs(d.sin_port);
  ::setenv("TL_CANAL_PUERTO", ("+" + std::to_string(puerto)).c_str(), 1);
  // Takes the port from TL_CANAL_PUERTO, set just above with a leading "+", a form
  // puerto_desde_texto accepts. The variable is set only now, with the threads of the first cases
  // joined, because changing the environment while other threads read it is a data race.
  auto c = canal({}, kClave, "puerto");
  auto r = arrancar_canal(*c);
  ::unsetenv("TL_CANAL_PUERTO");
  ::close(ocupado);
  // Checked only after the variable is cleared and the socket closed, so a failed assertion cannot
  // leave the port request behind for later tests.
  ASSERT_FALSE(r);
  EXPECT_EQ(forma_depuracion(r.error()), "PuertoOcupado { puerto: " + std::to_string(puerto) + " }");

  // Failures before any process starts consume no generation and log nothing.
  auto sin_node = canal({}, kClave, "sn");
  // A finder that finds nothing stands in for a machine without Node, whatever is installed on
  // this one.
  sin_node->fijar_buscador_node([] { return std::nullopt; });
  EXPECT_EQ(forma_depuracion(arrancar_canal(*sin_node).error()), "SinNode");
  EXPECT_EQ(sin_node->generaciones(), 0u);
  auto sin_clave = canal({}, std::nullopt, "sc");
  EXPECT_EQ(forma_depuracion(arrancar_canal(*sin_clave).error()), "SinClaveSesion");
  EXPECT_FALSE(bandeja_medios(*sin_clave, "x"));
  auto no_lanza = canal({}, kClave, "nl");
  // /dev/null exists but is no regular file, so executing it is refused with "Permission denied"
  // even for root. That reaches the launch step itself, past the search for Node.
  no_lanza->fijar_buscador_node([] { return fs::path("/dev/null"); });
  EXPECT_EQ(forma_depuracion(arrancar_canal(*no_lanza).error()),
            "NoSpawnea(\"no se pudo lanzar /dev/null: Permission denied\")");
  // A plain file where a parent folder is needed makes creating the channel folder fail for any
  // user, unlike a folder with its permissions removed, which root can still write to.
  escribir(raiz_ / "archivo", "x");
  Canal bajo_archivo(raiz_ / "archivo" / "canal", sidecar() / "canal-sim.mjs", kClave);
  auto dir = arrancar_canal(bajo_archivo);
  ASSERT_FALSE(dir);
  // Only the beginning is compared, up to the colon, because the rest is the system's own message.
  EXPECT_EQ(forma_depuracion(dir.error()).rfind("Directorio(\"no se pudo crear " + (raiz_ / "archivo" / "canal").string() + ": ", 0), 0u)
      << forma_depuracion(dir.error());
}

TEST_F(CanalTest, ADaemonOfAnEarlierRunIsSweptAndAStrangerSurvives) {
  auto c = canal();
  fs::create_directories(c->carpeta());
  // An earlier run's daemon: launched like ours, its pid file written, then forgotten.
  plataforma::OpcionesProceso op;
  op.programa = buscar_node()->string();
  // The script path has to be in the command line: the sweep tells a daemon from a stranger by it,
  // as the second half of this test shows.
  op.argumentos = {c->script().string(), c->carpeta().string()};
  // The nonce given here must be the one awaited below and the one written to canal.pid; if any of
  // the three differs the sweep sees another daemon's file and kills nothing.
  op.entorno = {{"TL_CANAL_GEN", "7"}, {"TL_CANAL_LATIDO_MS", "0"}, {"TL_CANAL_NONCE", "g7-p1-t1"},
                {"TL_CANAL_PADRE", "1"}, {"TL_CANAL_PUERTO", "0"}};
  auto viejo = plataforma::Proceso::lanzar(op);
  ASSERT_TRUE(viejo);
  // The daemon takes its token and session key as one JSON line on standard input, closed right
  // after.
  ASSERT_TRUE(viejo->escribir_entrada("{\"token\":\"" + std::string(64, 'b') + "\",\"clave_sesion\":\"" + kClave + "\"}\n"));
  viejo->cerrar_entrada();
  // The handshake must be on disk before the start that sweeps. Without a matching nonce there,
  // the pid file would just be removed and the old daemon would live on.
  ASSERT_TRUE(esperar_handshake(c->carpeta(), "g7-p1-t1", *viejo));
  escribir(c->carpeta() / "canal.pid", std::to_string(viejo->pid()) + " 7 g7-p1-t1\n");

  auto id = arrancar_canal(*c);
  ASSERT_TRUE(id) << forma_depuracion(id.error());
  EXPECT_NE(id->pid, static_cast<std::uint32_t>(viejo->pid()));
  EXPECT_FALSE(plataforma::proceso_vivo(viejo->pid()));
  // The signal shows that the old daemon was killed and did not leave by itself. Until this wait
  // collects it, its pid cannot be given to the new one, so the comparison of pids above is sound.
  EXPECT_EQ(viejo->esperar()->senal, SIGKILL);
  EXPECT_NE(bitacora_texto().find("canal_barrido"), std::string::npos);
  EXPECT_TRUE(parar(*c));

  // A stranger named by a pid file whose nonce matches the handshake: its command
  // line lacks the script, so it lives; the pid file goes, the handshake stays.
  plataforma::OpcionesProceso dormir;
  dormir.programa = "/bin/sleep";
  dormir.argumentos = {"30"};
  auto extrano = plataforma::Proceso::lanzar(dormir);
  ASSERT_TRUE(extrano);
  // Both files carry the nonce gX, so that check passes and the command line alone is left to
  // spare the process.
  escribir(c->carpeta() / "canal.pid", std::to_string(extrano->pid()) + " 1 gX\n");
  escribir(c->carpeta() / "canal.hs.json", R"({"nonce":"gX","puerto":1})");
  EXPECT_FALSE(barrer_huerfanos(*c));
  EXPECT_TRUE(plataforma::proceso_vivo(extrano->pid()));
  EXPECT_FALSE(fs::exists(c->carpeta() / "canal.pid"));
  EXPECT_TRUE(fs::exists(c->carpeta() / "canal.hs.json"));
  extrano->matar_grupo();
  (void)extrano->esperar();

  // `queda_pid` tells whether canal.pid is still there after the sweep.
  struct Caso { const char* pid; const char* hs; bool queda_pid; };
  const Caso casos[] = {
      {"123 4\n", R"({"nonce":"gX","puerto":1})", true},           // no nonce: untouched
      {"abc 1 gX\n", R"({"nonce":"gX","puerto":1})", true},        // not a number: untouched
      {"123 1 gX\n", R"({"nonce":"gY","puerto":1})", false},       // another nonce: file goes
      {"0 1 gX\n", R"({"nonce":"gX","puerto":1})", false},         // pid 0
  };
  // A pid file that cannot be parsed stays; one that parses but names nothing to kill is removed.
  // In the last case the nonces agree, so only the pid check stops it, and a signal to pid 0 would
  // go to the caller's whole process group, this test included. The handshake survives each time.
  for (const auto& k : casos) {
    escribir(c->carpeta() / "canal.pid", k.pid);
    escribir(c->carpeta() / "canal.hs.json", k.hs);
    EXPECT_FALSE(barrer_huerfanos(*c)) << k.pid;
    EXPECT_EQ(fs::exists(c->carpeta() / "canal.pid"), k.queda_pid) << k.pid;
    EXPECT_TRUE(fs::exists(c->carpeta() / "canal.hs.json"));
  }
}

TEST_F(CanalTest, ConcurrentStartsLeaveOneDaemon) {
  auto c = canal();
  // Each thread writes its own result, read only after both joins. A default-built expected counts
  // as a success, so the equal pids and the generation count carry the proof, not the first
  // assertion.
  std::expected<IdentidadDaemon, ErrorArranque> a, b;
  std::thread h1([&] { a = arrancar_canal(*c); });
  std::thread h2([&] { b = arrancar_canal(*c); });
  h1.join();
  h2.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pid, b->pid);
  EXPECT_EQ(c->generaciones(), 1u) << "only one launch";
  const auto pid = a->pid;
  // A daemon that dies is noticed at the next look-up and replaced, next generation.
  matar_arbol(pid);
  // Waits at most about 1 s, in 100 steps of 10 ms, since a killed process does not vanish at
  // once. The loop ends quietly either way; the check after it decides.
  for (int i = 0; i < 100 && daemon_vivo(*c); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(daemon_vivo(*c));
  auto nuevo_id = arrancar_canal(*c);
  ASSERT_TRUE(nuevo_id);
  EXPECT_EQ(nuevo_id->gen, 2u);
  EXPECT_NE(nuevo_id->pid, pid);
  EXPECT_TRUE(parar(*c));
}

TEST_F(CanalTest, RealDaemonStartsWithoutANetworkAndAnswersQr) {
  auto script = sidecar() / "canal.mjs";
  TL_REQUIERE(fs::exists(sidecar() / "node_modules" / "baileys"), "sidecar packages not installed");
  Canal c(raiz_ / "real" / "canal", script, kClave);
  // The start and the requests keep the back end's own limits (4 s to the handshake,
  // 800 ms a read), and the program keeps to them by asking again: the pump starts a
  // daemon that missed its handshake at its next cycle, and a request that met the
  // daemon busy loading its library right after the handshake is asked again by the
  // next cycle or poll. A machine too busy to give Node its start in 4 s gets the same
  // here, a few times; a daemon that misses on every start still fails. How little
  // work the daemon does before its handshake is the sidecar's own test's.
  constexpr int kVeces = 5;
  auto id = arrancar_canal(c);
  // Five starts at most, counting the one above. Only a missed handshake is tried again; any other
  // error ends the loop and fails the test at once.
  for (int i = 1; i < kVeces && !id && std::holds_alternative<SinHandshake>(id.error()); ++i) id = arrancar_canal(c);
  ASSERT_TRUE(id) << forma_depuracion(id.error());
  auto qr = con_daemon(c, pedir_qr);
  for (int i = 1; i < kVeces && !qr; ++i) qr = con_daemon(c, pedir_qr);
  ASSERT_TRUE(qr);
  // Which of the two comes depends on whether the daemon has already given up on a connection when
  // asked; with no network and no login, no QR can be current.
  EXPECT_TRUE(qr->tipo == EstadoQr::Tipo::Ninguno || qr->tipo == EstadoQr::Tipo::NoConecta);
  auto cli = diario(c);
  ASSERT_TRUE(cli);
  auto lote = cli->leer_eventos();
  // Reading again is harmless because nothing is acknowledged in between: a batch lost on the way
  // would come again.
  for (int i = 1; i < kVeces && !lote; ++i) lote = cli->leer_eventos();
  ASSERT_TRUE(lote) << lote.error();
  EXPECT_TRUE(lote->empty());
  EXPECT_FALSE(hay_sesion(c));
  EXPECT_TRUE(parar(c));
}

TEST(CanalValores, RequestedPortAndHeartbeat) {
  struct Caso { const char* texto; std::uint16_t puerto; std::uint64_t latido; };
  // The same texts go through both parsers. The port falls back to 0 and the heartbeat to 120, but
  // their ranges differ: "65536" is too large for a port yet a valid heartbeat. "0" is a real
  // heartbeat value, not the fallback, and the last two rows sit on either side of the largest
  // 64-bit number.
  const Caso casos[] = {
      {"+8080", 8080, 8080},     {"8080", 8080, 8080},   {"65535", 65535, 65535}, {"65536", 0, 65536},
      {"-1", 0, 120},            {"8080 ", 0, 120},      {"", 0, 120},            {"+", 0, 120},
      {"abc", 0, 120},           {"0", 0, 0},            {"+250", 250, 250},
      {"18446744073709551615", 0, 18446744073709551615ull}, {"18446744073709551616", 0, 120},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(puerto_desde_texto(c.texto), c.puerto) << c.texto;
    EXPECT_EQ(latido_desde_texto(c.texto), c.latido) << c.texto;
  }
  // A null pointer is what getenv gives for an unset variable.
  EXPECT_EQ(puerto_desde_texto(nullptr), 0);
  EXPECT_EQ(latido_desde_texto(nullptr), 120u);
  EXPECT_EQ(latido_desde_texto("\xff"), 120u);
}

TEST(CanalValores, NodeCandidatesInOrder) {
  auto c = candidatos_node(fs::path("/opt/app/bin/tovik"));
  // Three places relative to the executable come first, then four fixed ones. The ".." parts are
  // expected as they stand, so normalising the paths would break this list. With no executable
  // path only the fixed four remain.
  std::vector<fs::path> esperado{"/opt/app/bin/../Resources/node", "/opt/app/bin/../../binaries/node-universal",
                                 "/opt/app/bin/node", "/opt/homebrew/bin/node", "/usr/local/bin/node",
                                 "/opt/homebrew/opt/node/bin/node", "/usr/bin/node"};
  EXPECT_EQ(c, esperado);
  EXPECT_EQ(candidatos_node(std::nullopt).size(), 4u);
  auto n = buscar_node();
  ASSERT_TRUE(n);
  EXPECT_TRUE(fs::is_regular_file(*n));
}

TEST(CanalValores, DebugForms) {
  EXPECT_EQ(forma_depuracion(SinHandshake{true}), "SinHandshake { publicado: true }");
  EXPECT_EQ(forma_depuracion(MurioAlArrancar{std::nullopt}), "MurioAlArrancar { codigo: None }");
  EXPECT_EQ(forma_depuracion(MurioAlArrancar{-2}), "MurioAlArrancar { codigo: Some(-2) }");
  EXPECT_EQ(forma_depuracion(PuertoOcupado{0}), "PuertoOcupado { puerto: 0 }");
  EXPECT_EQ(forma_depuracion(SinAzar{}), "SinAzar");
  EXPECT_EQ(forma_depuracion(error_desde_texto("a \"b\" \\ c\n\t\r")), R"(NoSpawnea("a \"b\" \\ c\n\t\r"))");
  // The length 4 is given because the text holds a zero byte after the x; without it the string
  // would end there and neither control character would be tested.
  EXPECT_EQ(forma_depuracion(Directorio{std::string("x\0y\x01", 4)}), R"(Directorio("x\0y\u{1}"))");
}

TEST(CanalValores, HandshakeFileForms) {
  herramientas::CarpetaTemporal carpeta("tl-hs");
  const fs::path d = carpeta.ruta();
  struct Caso { const char* texto; bool vale; };
  // A handshake needs a text nonce and a whole port from 0 to 65535; further members such as pid
  // are allowed. The row cut off at "pue" is what a reader sees when it meets a half-written file.
  const Caso casos[] = {
      {R"({"nonce":"g1","puerto":8080,"pid":3})", true}, {R"({"nonce":"g1","puerto":0})", true},
      {R"({"nonce":"g1","puerto":65536})", false},       {R"({"nonce":"g1","puerto":-1})", false},
      {R"({"nonce":"g1","puerto":80.5})", false},        {R"({"nonce":"g1","puerto":"80"})", false},
      {R"({"nonce":1,"puerto":80})", false},             {R"({"puerto":80})", false},
      {R"({"nonce":"g1","pue)", false},                  {"[]", false},
  };
  for (const auto& c : casos) {
    escribir(d / "hs.json", c.texto);
    EXPECT_EQ(leer_handshake(d / "hs.json").has_value(), c.vale) << c.texto;
  }
  EXPECT_FALSE(leer_handshake(d / "no-existe.json"));
  // A handshake file of 64 KiB is read; one byte more is no handshake file.
  std::string largo = R"({"nonce":"g1","puerto":80,"relleno":")";
  // Filler up to exactly 65536 bytes; the 2 taken off leaves room for the closing quote and brace.
  largo += std::string(65536 - largo.size() - 2, 'r') + "\"}";
  escribir(d / "hs.json", largo);
  EXPECT_TRUE(leer_handshake(d / "hs.json"));
  // A trailing blank is still valid JSON, so only the size limit can refuse this one.
  escribir(d / "hs.json", largo + " ");
  EXPECT_FALSE(leer_handshake(d / "hs.json"));
}

// Whatever stands in the place of the handshake or the pid file reads as no file, at
// once: a FIFO would otherwise hold a start (and the pump with it) or a sweep for good.
TEST(CanalValores, LoQueNoEsUnArchivoNoEsUnHandshakeNiUnPid) {
  herramientas::CarpetaTemporal home("tl-hs-raro");
  ::setenv("HOME", home.ruta().c_str(), 1);
  auto c = nuevo(home.ruta() / "canal", "/no/hay/canal.mjs");
  fs::create_directories(c->carpeta());
  // A valid handshake outside the channel folder, handed to poner. If a reader took it through the
  // odd file as its own, `visto` would be true.
  escribir(home.ruta() / "hs-bueno.json", R"({"nonce":"gX","puerto":1})");
  for (const auto raro : herramientas::todos_los_raros()) {
    SCOPED_TRACE(herramientas::nombre_de(raro));
    for (const char* nombre : {"canal.hs.json", "canal.pid"}) {
      const fs::path ruta = c->carpeta() / nombre;
      herramientas::poner(raro, ruta, home.ruta() / "hs-bueno.json");
      // The read runs under a time limit, so one that blocks fails this check and does not stall
      // the whole run. The pid name goes through the sweep and the other through leer_handshake;
      // both must come back false.
      auto [a_tiempo, visto] = herramientas::esperar_sin_colgarse(ruta, [&] {
        return std::string(nombre) == "canal.pid" ? barrer_huerfanos(*c) : leer_handshake(ruta).has_value();
      });
      EXPECT_TRUE(a_tiempo) << nombre << ": the read hung";
      EXPECT_FALSE(visto) << nombre;
      std::error_code ec;
      // remove_all, because what was put there may be a folder, and the next odd file needs the
      // same name free.
      fs::remove_all(ruta, ec);
    }
  }
}

TEST(CanalValores, SessionFileAndMediaTray) {
  herramientas::CarpetaTemporal carpeta("tl-ses");
  const fs::path d = carpeta.ruta();
  // The script is empty because nothing is launched; only the folder and the key count here.
  Canal c(d / "canal", "", kClave);
  EXPECT_FALSE(hay_sesion(c));
  fs::create_directories(d / "canal" / "sesion" / "creds.json");
  EXPECT_FALSE(hay_sesion(c)) << "a folder is not a saved login";
  // Removes just the empty creds.json folder. Its parent `sesion` stays and is needed, as escribir
  // creates no folders.
  fs::remove(d / "canal" / "sesion" / "creds.json");
  escribir(d / "canal" / "sesion" / "creds.json", "x");
  EXPECT_TRUE(hay_sesion(c));
  auto b = bandeja_medios(c, "maestra");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->carpeta_canal, (d / "canal").string());
  EXPECT_EQ(b->clave_sesion, kClave);
  EXPECT_EQ(b->clave_maestra, "maestra");
}

}  // namespace
