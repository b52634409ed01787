// The WhatsApp channel of the program as the build leaves it, in the real window: the
// program in its build folder, its channel script the real daemon found through the
// build's link beside it (no copy, no simulator). ctest runs this suite in a network
// namespace of its own with the loopback interface only (tests/herramientas/sin_red.sh),
// so the daemon meets what it meets on a machine without a network: its library loads,
// tries to connect and fails. The link command starts the daemon; it publishes the
// launch's nonce, stays up through its library's failed attempts, and the pairing
// commands get its own answers: it says it cannot connect, and the pairing dialog tells
// the person so.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

namespace fs = std::filesystem;
using e2e::Json;
using namespace std::chrono_literals;

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The NUL-separated entries of /proc/<pid>/cmdline or environ.
std::vector<std::string> entradas(const fs::path& p) {
  std::vector<std::string> r;
  std::stringstream s(leer(p));
  for (std::string e; std::getline(s, e, '\0');) r.push_back(e);
  return r;
}

std::map<std::string, std::string> entorno_de(pid_t pid) {
  std::map<std::string, std::string> r;
  for (const auto& e : entradas("/proc/" + std::to_string(pid) + "/environ")) {
    if (auto igual = e.find('='); igual != std::string::npos) r[e.substr(0, igual)] = e.substr(igual + 1);
  }
  return r;
}

// Running and not a zombie waiting to be reaped.
bool vive(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  const std::string stat = leer("/proc/" + std::to_string(pid) + "/stat");
  const auto fin = stat.rfind(')');
  return fin != std::string::npos && fin + 2 < stat.size() && stat[fin + 2] != 'Z';
}

// The interfaces of this process's network namespace (/proc/net/dev).
std::vector<std::string> interfaces_de_red() {
  std::vector<std::string> r;
  std::istringstream s(leer("/proc/net/dev"));
  std::string linea;
  for (int i = 0; i < 2 && std::getline(s, linea); ++i) {
  }
  while (std::getline(s, linea)) {
    const auto dos_puntos = linea.find(':');
    if (dos_puntos == std::string::npos) continue;
    const auto inicio = linea.find_first_not_of(' ');
    r.push_back(linea.substr(inicio, dos_puntos - inicio));
  }
  return r;
}

// The daemon's log read: its library's closes ("cerrado: <code>", one for each failed
// attempt) and every line besides those and its start's (a failure before the library
// was reached, a load that failed, a rejection nobody handled).
struct Registro {
  int cierres = 0;
  std::vector<std::string> otras;
};
Registro registro_del_daemon(const fs::path& canal) {
  static const std::regex cierre(R"(^\S+ cerrado: \d+$)"), arranque(R"(^\S+ arranque gen \d+$)");
  Registro r;
  std::istringstream s(leer(canal / "canal.log"));
  for (std::string linea; std::getline(s, linea);) {
    if (std::regex_match(linea, cierre)) {
      ++r.cierres;
    } else if (!std::regex_match(linea, arranque)) {
      r.otras.push_back(linea);
    }
  }
  return r;
}

// "pid gen nonce" of the program's canal.pid.
struct ArchivoPid {
  pid_t pid = 0;
  std::string gen, nonce;
};
std::optional<ArchivoPid> leer_pid(const fs::path& canal) {
  std::istringstream s(leer(canal / "canal.pid"));
  ArchivoPid a;
  if (!(s >> a.pid >> a.gen >> a.nonce)) return std::nullopt;
  return a;
}

TEST(CanalReal, ElProgramaDeLaCompilacionArrancaElDaemonRealYRecibeSusRespuestas) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  // Offline for sure: nothing but the loopback interface to send through.
  const char* sin_red = std::getenv("TL_SIN_RED_MOTIVO");
  const auto interfaces = interfaces_de_red();
  TL_REQUIERE(sin_red == nullptr && interfaces == std::vector<std::string>{"lo"},
              (sin_red ? std::string(sin_red)
                       : "not in a network of its own (ctest runs it through tests/herramientas/sin_red.sh), interfaces " +
                             ::testing::PrintToString(interfaces)));
  // The program's own lookup, ../../sidecar/canal.mjs from its folder, meets the
  // build's link to the source folder.
  const fs::path carpeta_programa = fs::path(TL_PROGRAMA).parent_path();
  const fs::path enlace = (carpeta_programa / ".." / ".." / "sidecar").lexically_normal();
  ASSERT_TRUE(fs::is_symlink(enlace)) << enlace;
  const fs::path fuentes = std::getenv("TL_SIDECAR") ? std::getenv("TL_SIDECAR") : "";
  TL_REQUIERE(fs::exists(fuentes / "node_modules" / "baileys"), "sidecar packages not installed");
  ASSERT_EQ(fs::canonical(enlace / "canal.mjs"), fs::canonical(fuentes / "canal.mjs"));

  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const fs::path canal = programa->datos() / "canal";

  // No agent owns the channel: nothing starts the daemon but the link command.
  EXPECT_EQ(s.invocar("lunvare_canal_qr", Json::object()), Json::parse(R"({"estado":"ninguno","motivo":null})"));
  EXPECT_FALSE(fs::exists(canal / "canal.hs.json"));

  const Json vincular = s.invocar("lunvare_canal_vincular", Json::object());
  ASSERT_TRUE(vincular.is_object() && vincular.contains("estado")) << vincular.dump();
  // The start was accepted: the program wrote canal.pid after the handshake came.
  const auto pid_archivo = leer_pid(canal);
  ASSERT_TRUE(pid_archivo) << leer(canal / "canal.pid") << "\n" << leer(programa->datos() / "e3j_bombeo.json");
  const pid_t daemon = pid_archivo->pid;
  EXPECT_EQ(pid_archivo->gen, "1");
  ASSERT_TRUE(vive(daemon));

  // Node itself runs the real script by the path through the link, with the channel
  // folder; its handshake carries the nonce this launch gave it.
  const auto orden = entradas("/proc/" + std::to_string(daemon) + "/cmdline");
  ASSERT_EQ(orden.size(), 3u) << ::testing::PrintToString(orden);
  EXPECT_EQ(fs::weakly_canonical(orden[1]), fs::canonical(fuentes / "canal.mjs")) << orden[1];
  EXPECT_EQ(fs::path(orden[1]).lexically_normal().parent_path(), enlace) << orden[1];
  EXPECT_EQ(fs::weakly_canonical(orden[2]), fs::weakly_canonical(canal));
  const auto entorno = entorno_de(daemon);
  const std::string nonce = entorno.count("TL_CANAL_NONCE") ? entorno.at("TL_CANAL_NONCE") : "";
  EXPECT_EQ(nonce.rfind("g1-p" + entorno.at("TL_CANAL_PADRE") + "-t", 0), 0u) << nonce;
  EXPECT_EQ(pid_archivo->nonce, nonce);
  const Json hs = Json::parse(leer(canal / "canal.hs.json"), nullptr, false);
  ASSERT_TRUE(hs.is_object()) << leer(canal / "canal.hs.json");
  EXPECT_EQ(hs.value("nonce", ""), nonce);
  EXPECT_GT(hs.value("puerto", 0), 0);

  // Its own answers: asked to pair with no network, its library tries and fails, and it
  // reports that it cannot connect (while it loads its library a request may go
  // unanswered: the page asks again).
  Json qr = Json::object();
  for (const auto fin = std::chrono::steady_clock::now() + 30s;
       qr.value("estado", "") != "no_conecta" && std::chrono::steady_clock::now() < fin;) {
    qr = s.invocar("lunvare_canal_qr", Json::object());
    const std::string estado = qr.value("estado", "");
    ASSERT_TRUE(estado == "ninguno" || estado == "desconocido" || estado == "no_conecta") << qr.dump();
    if (estado != "no_conecta") std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(qr, Json::parse(R"({"estado":"no_conecta"})"));
  EXPECT_EQ(s.invocar("lunvare_transporte_estado", Json::object()), Json::parse(R"({"vinculado":false})"));
  EXPECT_FALSE(fs::exists(canal / "sesion" / "creds.json"));
  // That answer came from the library's own failed connection, not from a failure
  // before it ("no conecta: <error>").
  EXPECT_GE(registro_del_daemon(canal).cierres, 1) << leer(canal / "canal.log");
  EXPECT_EQ(registro_del_daemon(canal).otras, std::vector<std::string>{}) << leer(canal / "canal.log");

  // What the person meets: the pairing dialog of an agent's frame says so in words.
  ASSERT_TRUE(e2e::crear_agente(s, {.id = "2f9d7c41-8a3b-4e6f-b5d2-7c1e0a9f3b64", .nombre = "Mostrador",
                                    .instrucciones = "Atendemos consultas del local."},
                                error))
      << error;
  ASSERT_TRUE(s.recargar()) << s.ultimo_error();
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-whatsapp-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='abrir-modal-whatsapp']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='whatsapp-generar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"modal-whatsapp\"]')?.dataset.estado === "
                            "'no_conecta';", 30s))
      << s.texto("[data-testid='modal-whatsapp']");
  EXPECT_EQ(s.texto("[data-testid='whatsapp-estado']"), "No se pudo abrir la conexión");
  EXPECT_NE(s.texto("[data-testid='whatsapp-aviso']").find("Revisá que esta computadora tenga internet"), std::string::npos);
  EXPECT_TRUE(s.esperar("[data-testid='whatsapp-reintentar']"));
  CAPTURAR(s, "canal-real-sin-red");

  // Still the same daemon: it stayed up through every request and through its own
  // retries (2 s, then 4 s after the first failure; the dialog's press tried once
  // more), and was never replaced.
  for (const auto fin = std::chrono::steady_clock::now() + 40s;
       registro_del_daemon(canal).cierres < 4 && std::chrono::steady_clock::now() < fin;) {
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_GE(registro_del_daemon(canal).cierres, 4) << leer(canal / "canal.log");
  EXPECT_EQ(registro_del_daemon(canal).otras, std::vector<std::string>{}) << leer(canal / "canal.log");
  EXPECT_EQ(s.invocar("lunvare_canal_qr", Json::object()), Json::parse(R"({"estado":"no_conecta"})"));
  EXPECT_TRUE(vive(daemon));
  const auto despues = leer_pid(canal);
  ASSERT_TRUE(despues);
  EXPECT_EQ(despues->pid, daemon);
  EXPECT_EQ(despues->gen, "1");
  EXPECT_EQ(Json::parse(leer(canal / "canal.hs.json"), nullptr, false).value("nonce", ""), nonce);
  EXPECT_EQ(leer(programa->datos() / "e3j_bombeo.json").find("MurioAlArrancar"), std::string::npos);
}

}  // namespace
