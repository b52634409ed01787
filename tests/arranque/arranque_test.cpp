// The program's start run as a whole process: each gate's exit code, its text on
// standard error and the files it leaves; a good start under a virtual display that
// logs `arranque` first and leaves no heartbeat behind when it quits, also when told to
// stop before its window exists; and a second start while one runs, which goes at once
// and leaves the first alone.
#include <chrono>
#include <functional>
#include <sstream>
#include <vector>

#include "proceso_entero.h"
#include "herramientas/requisitos.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using proceso_entero::comillas;
using proceso_entero::leer;
using ArranqueTest = proceso_entero::ProcesoEntero;

std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

bool tiene_linea(const std::string& texto, const std::string& linea) {
  for (const auto& l : lineas(texto))
    if (l == linea) return true;
  return false;
}

std::string motivo(const fs::path& archivo) {
  auto j = json::parse(leer(archivo), nullptr, false);
  return j.is_object() && j["motivo"].is_string() ? j["motivo"].get<std::string>() : "(sin motivo en " + archivo.string() + ")";
}

// One gate: how its surroundings are broken, the code it ends with, the text it must
// say on standard error (the one its own file or the event log holds), and what else
// it leaves.
struct Puerta {
  const char* nombre;
  bool con_llavero;        // a private bus with an unlocked keyring, or a bus that is not there
  const char* antes;       // shell words before the program (variables to drop)
  std::function<void(const fs::path& hogar, const fs::path& datos)> preparar;
  int codigo;
  std::function<std::string(const fs::path& datos)> texto;
  std::function<void(const fs::path& datos, const std::string& dicho)> ademas;
};

std::set<std::string> archivos(const fs::path& datos) {
  std::set<std::string> r;
  if (!fs::exists(datos)) return r;
  for (const auto& e : fs::directory_iterator(datos)) r.insert(e.path().filename().string());
  r.erase("e1f_heartbeat.json");  // a tick may land before the exit
  return r;
}

const Puerta kPuertas[] = {
    {"SinLlavero78", false, "", nullptr, 78,
     [](const fs::path& d) { return motivo(d / "e7a_llavero.json"); },
     [](const fs::path& d, const std::string& dicho) {
       EXPECT_TRUE(dicho.starts_with("no se pudo leer la clave del llavero del escritorio (Secret Service): ")) << dicho;
       // Before the at-rest step: nothing else of this start.
       EXPECT_EQ(archivos(d), (std::set<std::string>{"e1f_report.json", "e7a_llavero.json", "instancia.lock"}));
       auto j = json::parse(leer(d / "e7a_llavero.json"));
       EXPECT_EQ(j.size(), 2u) << j.dump();
       EXPECT_EQ(j["llavero_ok"], false);
     }},
    {"ContenedorSinSellar79", true, "",
     [](const fs::path&, const fs::path& d) {
       fs::create_directories(d / "documentos");
       std::ofstream(d / "documentos/contrato.pdf", std::ios::binary)
           << std::string("\x8BTLRP\x00\x1A\x01", 8) << std::string(40, 'x');  // the seal's mark, but no seal
     },
     79, [](const fs::path& d) { return motivo(d / "e7b_reposo.json"); },
     [](const fs::path& d, const std::string& dicho) {
       EXPECT_NE(dicho.find("contrato.pdf"), std::string::npos) << dicho;
       auto a = json::parse(leer(d / "e7a_llavero.json"));
       EXPECT_EQ(a["llavero_ok"], true);
       EXPECT_EQ(a["origen"], "Creada");
       auto b = json::parse(leer(d / "e7b_reposo.json"));
       EXPECT_EQ(b["reposo_ok"], false);
       EXPECT_EQ(b.size(), 2u) << b.dump();
       EXPECT_FALSE(fs::exists(d / "e3k_prestamo.json"));
       EXPECT_FALSE(fs::exists(d / "e7c_bitacora.log"));
     }},
    // A data folder that cannot exist has no file to say why: standard error is all.
    {"CarpetaDeDatosImposible79", true, "",
     [](const fs::path& h, const fs::path&) { std::ofstream(h / "Library") << "un archivo donde va una carpeta"; },
     79,
     [](const fs::path& d) { return "no se pudo crear " + d.string() + ": " + d.parent_path().parent_path().string() + " no es una carpeta"; },
     [](const fs::path& d, const std::string&) { EXPECT_FALSE(fs::exists(d)); }},
    // The event log's gate has no file of its own.
    {"BitacoraImposible80", true, "",
     [](const fs::path&, const fs::path& d) {
       fs::create_directories(d / "e7c_bitacora.log");  // a folder where the log file goes
       fs::create_directories(d / "prestamo");
       std::ofstream(d / "prestamo/viejo.bin") << "copia";
     },
     80, nullptr,
     [](const fs::path& d, const std::string& dicho) {
       EXPECT_TRUE(dicho.starts_with("no se pudo abrir " + (d / "e7c_bitacora.log").string() + ": ")) << dicho;
       EXPECT_EQ(json::parse(leer(d / "e7b_reposo.json"))["reposo_ok"], true);
       auto p = json::parse(leer(d / "e3k_prestamo.json"));
       EXPECT_EQ(p["prestamo_ok"], true);
       EXPECT_EQ(p["barridos"], 1);
       EXPECT_TRUE(fs::is_empty(d / "e7c_bitacora.log"));
     }},
    {"SinPantalla101", true, "env -u DISPLAY -u WAYLAND_DISPLAY ", nullptr, 101,
     [](const fs::path&) { return std::string("error al arrancar Tovik Lunvare: no hay pantalla: no se pudo abrir (DISPLAY vacío)"); },
     [](const fs::path& d, const std::string& dicho) {
       const std::string log = leer(d / "e7c_bitacora.log");
       EXPECT_NE(log.find(" evento=\"panico\" "), std::string::npos) << log;
       EXPECT_NE(log.find(dicho), std::string::npos) << log;
     }},
};

void PrintTo(const Puerta& p, std::ostream* os) { *os << p.nombre; }

class PuertaTest : public proceso_entero::ProcesoEntero, public ::testing::WithParamInterface<Puerta> {};

TEST_P(PuertaTest, DiceSuTextoEnStderrYSaleConSuCodigo) {
  const Puerta& p = GetParam();
  if (p.preparar) p.preparar(raiz_ / "h", datos_);
  const std::string err = (raiz_ / "stderr.txt").string();
  const std::string orden = std::string(p.antes) + comillas(programa_) + " >/dev/null 2>" + comillas(err);
  int codigo = -1;
  if (p.con_llavero) {
    codigo = con_llavero(orden);
  } else {
    int e = std::system((entorno() + "DBUS_SESSION_BUS_ADDRESS=" + comillas("unix:path=" + (raiz_ / "no-hay-bus").string()) +
                         " " + orden)
                            .c_str());
    codigo = WIFEXITED(e) ? WEXITSTATUS(e) : -1;
  }
  const std::string dicho = leer(err);
  EXPECT_EQ(codigo, p.codigo) << dicho << leer(raiz_ / "salida.txt");
  // The gate's text is the last thing said, on a line of its own.
  auto l = lineas(dicho);
  ASSERT_FALSE(l.empty()) << "nothing on standard error";
  if (p.texto) {
    EXPECT_EQ(l.back(), p.texto(datos_)) << dicho;
  }
  if (p.ademas) p.ademas(datos_, l.back());
}

INSTANTIATE_TEST_SUITE_P(Puertas, PuertaTest, ::testing::ValuesIn(kPuertas),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(ArranqueTest, UnBuenArranqueEmpiezaLaBitacoraYSaleLimpio) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string log = comillas((datos_ / "e7c_bitacora.log").string());
  const std::string pulso = comillas((datos_ / "e1f_heartbeat.json").string());
  // Up until the heartbeat ticked once (Node may take a while to start on a busy machine).
  const std::string guion = comillas(programa_) +
                            " & p=$!; "
                            "for i in $(seq 1 200); do [ -s " + log + " ] && break; sleep 0.1; done; "
                            "for i in $(seq 1 200); do [ -s " + pulso + " ] && break; sleep 0.1; done; "
                            "sleep 0.5; kill -TERM $p; wait $p";
  EXPECT_EQ(con_llavero(guion), 0) << leer(raiz_ / "salida.txt");
  std::string texto = leer(datos_ / "e7c_bitacora.log");
  std::string primera = texto.substr(0, texto.find('\n'));
  EXPECT_NE(primera.find(" evento=\"arranque\" "), std::string::npos) << primera;
  EXPECT_NE(primera.find("llavero_ok=true reposo_ok=true"), std::string::npos) << primera;
  for (const char* f : {"e7a_llavero.json", "e7b_reposo.json", "e3k_prestamo.json", "e1f_report.json"})
    EXPECT_TRUE(fs::exists(datos_ / f)) << f;
  auto pid = pid_latido();
  ASSERT_TRUE(pid) << "Node was found, so a heartbeat ran";
  auto latido = json::parse(leer(datos_ / "e1f_heartbeat.json"), nullptr, false);
  EXPECT_FALSE(latido.is_discarded());
  EXPECT_FALSE(plataforma::proceso_vivo(*pid)) << "the exit handler killed the heartbeat";
}

// A stop request made during the start, once the heartbeat runs and before the window
// exists, waits for the shell: the program leaves with 0 through its exit steps (the
// heartbeat goes with them) instead of dying of the signal.
TEST_F(ArranqueTest, UnaParadaDuranteElArranqueSaleLimpioPorLosPasosDeSalida) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string informe = comillas((datos_ / "e1f_report.json").string());
  const std::string guion = comillas(programa_) +
                            " & p=$!; "
                            "for i in $(seq 1 2000); do [ -e " + informe + " ] && break; sleep 0.01; done; "
                            "kill -TERM $p; wait $p";
  EXPECT_EQ(con_llavero(guion), 0) << leer(raiz_ / "salida.txt");
  auto pid = pid_latido();
  ASSERT_TRUE(pid) << "Node was found, so a heartbeat ran";
  EXPECT_FALSE(plataforma::proceso_vivo(*pid)) << "the exit steps killed the heartbeat";
}

// Quitting while the pump runs its cycles (and with it the threads it started) ends
// with 0 through the exit steps and, under the sanitizers, without a report: nothing a
// thread still uses is destroyed before the process ends.
TEST_F(ArranqueTest, ConElBombeoEnMarchaSaleLimpio) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string bombeo = comillas((datos_ / "e3j_bombeo.json").string());
  // Under the sanitizers the start is slow (every key derivation): up to two minutes.
  const std::string guion = comillas(programa_) +
                            " & p=$!; "
                            "for i in $(seq 1 1200); do [ -s " + bombeo + " ] && break; sleep 0.1; done; "
                            "sleep 2; kill -TERM $p; wait $p";
  EXPECT_EQ(con_llavero(guion), 0) << leer(raiz_ / "salida.txt");
  EXPECT_TRUE(fs::exists(datos_ / "e3j_bombeo.json")) << "the pump never wrote its status";
  const std::string salida = leer(raiz_ / "salida.txt");
  for (const char* informe : {"AddressSanitizer", "runtime error", "LeakSanitizer"})
    EXPECT_EQ(salida.find(informe), std::string::npos) << salida;
}

// While one runs, a later start goes with 0 and runs nothing of its own: on the same
// session bus it reaches the running one; with no bus to ask, the lock in the data
// folder stops it. "At once" is measured as the later start's own work, under 2 s of
// processor time (loading the web view's libraries is most of it), and as its end
// coming while the first still runs; a wall clock would also count every other
// process of a busy machine.
TEST_F(ArranqueTest, UnSegundoArranqueSeVaEnseguidaYDejaUnSoloPrograma) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
  const std::string prog = comillas(programa_);
  const std::string r = raiz_.string() + "/";
  // Each later start: its code, whether the first still ran when it ended, its user and
  // system seconds, what it said, and how many programs of this HOME run right after it.
  auto segundo = [&](const std::string& nombre, const std::string& antes) {
    return "{ time " + antes + prog + " >/dev/null 2>" + comillas(r + nombre + ".err") + "; } 2>" +
           comillas(r + nombre + ".cpu") + "; c=$?; v=0; kill -0 $p 2>/dev/null && v=1; echo \"$c $v\" >" +
           comillas(r + nombre + ".txt") + "; cuantos >" + comillas(r + nombre + ".n") + "; ";
  };
  const std::string bombeo = comillas((datos_ / "e3j_bombeo.json").string());
  const std::string guion =
      "TIMEFORMAT='%3U %3S'; exe=$(readlink -f " + prog + "); cuantos() { n=0; "
      "for e in $(find /proc/[0-9]*/exe -maxdepth 0 -lname \"$exe\" 2>/dev/null); do "
      "grep -qzxF \"HOME=$HOME\" \"${e%/exe}/environ\" 2>/dev/null && n=$((n+1)); done; echo $n; }; " +
      prog + " >/dev/null 2>&1 & p=$!; "
      // Up and running: its loop turned and the setup hook started the pump; then a
      // moment for the web view's own processes to settle.
      "for i in $(seq 1 300); do [ -s " + bombeo + " ] && break; sleep 0.1; done; sleep 1; " +
      segundo("bus", "") +
      segundo("sin_bus", "DBUS_SESSION_BUS_ADDRESS=" + comillas("unix:path=" + r + "no-hay-bus") + " ") +
      "kill -TERM $p; wait $p";
  EXPECT_EQ(con_llavero(guion), 0) << leer(raiz_ / "salida.txt");

  for (const auto& [nombre, dicho] : {std::pair<std::string, std::string>{"bus", "Tovik Lunvare ya está en marcha: se muestra su ventana"},
                                      {"sin_bus", "Tovik Lunvare ya está en marcha"}}) {
    SCOPED_TRACE(nombre);
    int codigo = -1, vivo = -1;
    std::istringstream(leer(raiz_ / (nombre + ".txt"))) >> codigo >> vivo;
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(vivo, 1) << "the later start ended only after the first";
    double usuario = -1, sistema = -1;
    const std::string cpu = leer(raiz_ / (nombre + ".cpu"));
    std::istringstream(cpu) >> usuario >> sistema;
    EXPECT_GE(usuario, 0) << cpu;
    EXPECT_GE(sistema, 0) << cpu;
    EXPECT_LT(usuario + sistema, 2.0) << cpu;
    const std::string err = leer(raiz_ / (nombre + ".err"));
    EXPECT_TRUE(tiene_linea(err, dicho)) << err;
    EXPECT_EQ(leer(raiz_ / (nombre + ".n")), "1\n");
  }
  // Nothing of the later starts: one `arranque`, and every start file is the first's.
  const std::string texto = leer(datos_ / "e7c_bitacora.log");
  std::size_t arranques = 0;
  for (const auto& l : lineas(texto)) arranques += l.find(" evento=\"arranque\" ") != std::string::npos;
  EXPECT_EQ(arranques, 1u) << texto;
  auto informe = json::parse(leer(datos_ / "e1f_report.json"));
  auto llavero = json::parse(leer(datos_ / "e7a_llavero.json"));
  EXPECT_EQ(llavero["pid"], informe["pid"]);
  EXPECT_EQ(json::parse(leer(datos_ / "e3k_prestamo.json"))["pid"], informe["pid"]);
}

}  // namespace
