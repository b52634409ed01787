// The whole program end to end under a virtual display with a keyring: it starts, its
// own front end draws and reports it (`ui_ready`), the page's start opens the encrypted
// database, everything it made in the data folder is the user's alone, and after
// quitting no heartbeat or channel daemon of this run is left. (The WebDriver run of
// tests/e2e drives the same program's screens and reads the schema's version.)
#include <chrono>
#include <sstream>
#include <thread>

#include "proceso_entero.h"
#include "herramientas/requisitos.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using proceso_entero::comillas;
using proceso_entero::leer;
using ExtremoAExtremo = proceso_entero::ProcesoEntero;

// Processes whose command line mentions `texto`.
std::vector<pid_t> procesos_con(const std::string& texto) {
  std::vector<pid_t> r;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string nombre = e.path().filename().string();
    if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(nombre);
    if (pid == ::getpid()) continue;
    auto linea = plataforma::linea_de_orden(pid);
    if (linea && linea->find(texto) != std::string::npos && plataforma::proceso_vivo(pid)) r.push_back(pid);
  }
  return r;
}

TEST_F(ExtremoAExtremo, ArrancaDibujaSuInterfazYSaleSinDejarProcesos) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string listo = comillas((datos_ / "e1a_ui_ready.json").string());
  const std::string latido = comillas((datos_ / "e1f_heartbeat.json").string());
  // The data folder is listed while the program runs, with the database open (the
  // page's first read opens it) and the heartbeat child's first tick written (Node may
  // start after the page is ready).
  const std::string memoria = comillas((datos_ / "lunvare.db-shm").string());
  const std::string listado = comillas((raiz_ / "listado.txt").string());
  const std::string hilos = comillas((raiz_ / "hilos.txt").string());
  const std::string guion = comillas(programa_) +
                            " & p=$!; "
                            "for i in $(seq 1 300); do [ -s " + listo + " ] && [ -s " + latido + " ] && [ -e " + memoria + " ] && break; sleep 0.1; done; "
                            "find " + comillas(datos_.string()) + " -mindepth 1 -printf '%m %P\\n' >" + listado +
                            "; cat /proc/$p/task/*/comm >" + hilos + "; kill -TERM $p; wait $p";
  EXPECT_EQ(con_llavero(guion), 0) << leer(raiz_ / "salida.txt");
  auto listo_json = json::parse(leer(datos_ / "e1a_ui_ready.json"), nullptr, false);
  ASSERT_FALSE(listo_json.is_discarded()) << leer(raiz_ / "salida.txt");
  EXPECT_EQ(listo_json["version_shown"], "ver. 3007262307") << listo_json.dump();
  // The page's theme probe drew both themes in the real web view, and they differ.
  EXPECT_EQ(listo_json["theme"]["switches"], true) << listo_json.dump();
  EXPECT_EQ(listo_json["theme"]["light"]["bgApp"], "#f8fafc") << listo_json.dump();
  EXPECT_EQ(listo_json["theme"]["dark"]["bgApp"], "#0f172a") << listo_json.dump();
  EXPECT_EQ(listo_json["ui_rendered"], true);
  EXPECT_TRUE(fs::exists(datos_ / "lunvare.db"));

  // Nothing there is open to others: files 0600 at most, folders 0700.
  std::set<std::string> vistos;
  std::string abiertos;
  std::istringstream en(leer(raiz_ / "listado.txt"));
  for (std::string modo, nombre; en >> modo && std::getline(en >> std::ws, nombre);) {
    vistos.insert(nombre);
    if ((std::stoi(modo, nullptr, 8) & 077) != 0) abiertos += modo + " " + nombre + "\n";
  }
  EXPECT_EQ(abiertos, "");
  for (const char* f : {"lunvare.db", "lunvare.db-wal", "lunvare.db-shm", "e1f_heartbeat.json", "e1f_report.json",
                        "e7c_bitacora.log", "webview"})
    EXPECT_TRUE(vistos.contains(f)) << f << " was not there to check";
  // The pump runs on a thread a person can tell in `top`.
  std::set<std::string> nombres;
  std::istringstream en_hilos(leer(raiz_ / "hilos.txt"));
  for (std::string n; std::getline(en_hilos, n);) nombres.insert(n);
  EXPECT_TRUE(nombres.contains("tl-bombeo")) << leer(raiz_ / "hilos.txt");
  // The setup hook started the pump; with no agent linked (or, on a cycle before the
  // page migrated, no schema yet) it starts no daemon.
  auto bombeo = json::parse(leer(datos_ / "e3j_bombeo.json"), nullptr, false);
  ASSERT_FALSE(bombeo.is_discarded()) << leer(raiz_ / "salida.txt");
  EXPECT_TRUE(bombeo["estado"] == "sin canal vinculado" || bombeo["estado"] == "sin esquema todavía")
      << bombeo.dump();
  EXPECT_FALSE(fs::exists(datos_ / "canal" / "canal.pid"));
  // The indexer started with the pump, before the page migrated: it waited for the
  // schema instead of logging a failed pass.
  const std::string bitacora = leer(datos_ / "e7c_bitacora.log");
  EXPECT_EQ(bitacora.find("indexador_falla"), std::string::npos) << bitacora;

  auto pid = pid_latido();
  ASSERT_TRUE(pid);
  // Its Node children ran on the Node the build chose (the tree's own one when the
  // system's is too old), found by the program's own lookup.
  auto informe = json::parse(leer(datos_ / "e1f_report.json"), nullptr, false);
  ASSERT_TRUE(informe.is_object() && informe["node_jit"].is_object()) << informe.dump();
  EXPECT_EQ(fs::canonical(informe["node_jit"]["program"].get<std::string>()), fs::canonical(herramientas::node()));
  EXPECT_FALSE(plataforma::proceso_vivo(*pid)) << "heartbeat still running";
  // Nothing started from this run's data folder survives it (daemon, heartbeat).
  // (A process killed a moment ago may take a little while to be gone under load.)
  std::vector<pid_t> restos = procesos_con(raiz_.string());
  for (int i = 0; i < 50 && !restos.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    restos = procesos_con(raiz_.string());
  }
  std::string lineas;
  for (pid_t p : restos) lineas += std::to_string(p) + " " + plataforma::linea_de_orden(p).value_or("") + "\n";
  EXPECT_EQ(lineas, "");
}

}  // namespace
