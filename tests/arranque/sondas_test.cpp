// The start-up record: its keys and report, the probes with the fake CLIs, the missing
// PATH and missing Node cases, `ui_ready`, and the heartbeat child.
#include "arranque/sondas.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "herramientas/requisitos.h"
#include "plataforma/directorio.h"
#include "herramientas/carpeta_temporal.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

class Variable {
 public:
  Variable(const char* nombre, std::optional<std::string> valor) : nombre_(nombre) {
    if (const char* v = std::getenv(nombre)) antes_ = v;
    if (valor) setenv(nombre, valor->c_str(), 1);
    else unsetenv(nombre);
  }
  ~Variable() {
    if (antes_) setenv(nombre_, antes_->c_str(), 1);
    else unsetenv(nombre_);
  }

 private:
  const char* nombre_;
  std::optional<std::string> antes_;
};

class SondasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.emplace("HOME", raiz_.string());
    informe_.emplace(lib::kVariableInforme, std::nullopt);
  }
  void TearDown() override {
    lib::matar_latido();
  }

  // Puts a fake CLI from tests/arranque/falsos at `destino`.
  void instalar_falso(const std::string& nombre, const fs::path& destino) {
    fs::create_directories(destino.parent_path());
    fs::copy_file(fs::path(std::getenv("TL_RAIZ")) / "tests/arranque/falsos" / nombre, destino,
                  fs::copy_options::overwrite_existing);
    fs::permissions(destino, fs::perms::owner_all);
  }

  static std::string leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  lib::RuntimeInfo sin_node() {
    lib::AjustesRecoleccion a;
    a.buscar = false;
    return lib::recolectar_runtime_info(a);
  }

  herramientas::CarpetaTemporal carpeta_{"tl-sondas"};
  fs::path raiz_ = carpeta_.ruta();
  std::optional<Variable> home_;
  std::optional<Variable> informe_;
};

TEST(RecortarTexto, CortaEnCuatrocientosCaracteresUnicode) {
  struct Caso {
    std::string entrada, esperado;
  };
  std::string ene400;
  for (int i = 0; i < 400; ++i) ene400 += "ñ";
  const Caso casos[] = {
      {"", ""},
      {std::string(400, 'a'), std::string(400, 'a')},
      {std::string(401, 'a'), std::string(400, 'a') + "…"},
      {ene400, ene400},               // 800 bytes, 400 characters: whole
      {ene400 + "x", ene400 + "…"},  // never cut inside a character
  };
  for (const auto& c : casos) EXPECT_EQ(lib::recortar_texto(c.entrada), c.esperado) << c.entrada.size();
}

TEST_F(SondasTest, ElRegistroTieneSusDiecinueveClavesEnOrden) {
  auto info = sin_node();
  ordered_json j = ordered_json::parse(lib::escribir_runtime_info(info));
  std::vector<std::string> claves;
  for (auto& [k, v] : j.items()) claves.push_back(k);
  const std::vector<std::string> esperadas = {
      "exe",          "path_env",        "launched_from_gui", "ppid",           "arch",
      "pid",          "codesign_flags",  "node_jit",          "node_by_name",   "node_daemon_pid",
      "heartbeat_path", "report_path",   "run_nonce",         "python_probe",   "embeddings_probe",
      "embeddings_stage", "cli_native",  "cli_shebang_gui_path", "cli_shebang_con_node"};
  EXPECT_EQ(claves, esperadas);
  std::vector<std::string> de_sonda;
  for (auto& [k, v] : j["python_probe"].items()) de_sonda.push_back(k);
  EXPECT_EQ(de_sonda, (std::vector<std::string>{"program", "launched", "exit_code", "stdout", "stderr"}));

  EXPECT_EQ(j["exe"], fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(j["launched_from_gui"], false);
  EXPECT_EQ(j["ppid"], -1);
  EXPECT_EQ(j["arch"], "x86_64");
  // The signature row states this platform's own fact, not another system's facility.
  const std::string firma = j["codesign_flags"];
  EXPECT_TRUE(firma.starts_with("(no aplica: Linux ")) << firma;
  for (const char* ajeno : {"macOS", "Windows", "codesign", "Hardened", "Authenticode"})
    EXPECT_EQ(firma.find(ajeno), std::string::npos) << ajeno;
  EXPECT_EQ(j["pid"], ::getpid());
  EXPECT_TRUE(j["run_nonce"].get<std::string>().starts_with(std::to_string(::getpid()) + "-"));
  EXPECT_EQ(j["python_probe"]["program"], "(no se encontró python3 en ninguna ruta absoluta candidata)");
  const fs::path datos = raiz_ / plataforma::kRelativaDatos;
  EXPECT_EQ(j["heartbeat_path"], (datos / "e1f_heartbeat.json").string());
  EXPECT_EQ(j["report_path"], (datos / "e1f_report.json").string());
  EXPECT_EQ(j["embeddings_stage"], (datos / "e1f_probes/onnxruntime").string());
  EXPECT_TRUE(fs::is_directory(datos)) << "the collection creates the data folder";

  // The report: the same record, pretty, two spaces per level.
  lib::escribir_informe(info);
  std::string texto = leer(datos / "e1f_report.json");
  EXPECT_EQ(ordered_json::parse(texto), j);
  EXPECT_TRUE(texto.starts_with("{\n  \"exe\": ")) << texto.substr(0, 40);
  EXPECT_NE(texto.find("\n  \"python_probe\": {\n    \"program\": "), std::string::npos);
}

TEST_F(SondasTest, ElInformeVaDondeDiceLaVariableCreandoSuCarpeta) {
  const fs::path destino = raiz_ / "otra/carpeta/informe.json";
  Variable v(lib::kVariableInforme, destino.string());
  auto info = sin_node();
  EXPECT_EQ(info.report_path, destino.string());
  lib::escribir_informe(info);
  EXPECT_EQ(json::parse(leer(destino))["report_path"], destino.string());
}

TEST_F(SondasTest, ClaudeFalsoEnUnaRutaCandidataConSalidaCortada) {
  instalar_falso("claude", raiz_ / ".local/bin/claude");
  auto info = sin_node();
  const auto& c = info.cli_native;
  EXPECT_EQ(c.program, (raiz_ / ".local/bin/claude").string());
  EXPECT_TRUE(c.launched);
  EXPECT_EQ(c.exit_code, 0);
  std::string cuatrocientos;
  while (cuatrocientos.size() < 400) cuatrocientos += "0123456789";
  EXPECT_EQ(c.salida, cuatrocientos + "…");
  EXPECT_EQ(c.errores, "aviso de claude\n");
  // The earlier candidate wins over a later one.
  instalar_falso("codex", raiz_ / ".npm-global/bin/claude");
  EXPECT_EQ(sin_node().cli_native.program, (raiz_ / ".npm-global/bin/claude").string());
}

TEST_F(SondasTest, SinNodeNoHayLatidoNiSondaConNodeAunqueCodexExista) {
  instalar_falso("codex", raiz_ / ".npm-global/bin/codex");
  Variable path("PATH", raiz_.string());  // no node by name either
  auto info = sin_node();
  EXPECT_FALSE(info.node_jit);
  EXPECT_FALSE(info.embeddings_probe);
  EXPECT_FALSE(info.node_daemon_pid);
  EXPECT_FALSE(lib::pid_latido());
  EXPECT_FALSE(info.node_by_name.launched);
  EXPECT_FALSE(info.node_by_name.exit_code);
  EXPECT_FALSE(info.node_by_name.errores.empty()) << "the system's text of the failed start";
  EXPECT_TRUE(info.cli_shebang_gui_path.launched);
  EXPECT_EQ(info.cli_shebang_con_node.program,
            "(no se encontró codex o el directorio de node en ninguna ruta absoluta candidata)");
  EXPECT_FALSE(info.cli_shebang_con_node.launched);
  EXPECT_EQ(info.cli_native.program, "(no se encontró claude en ninguna ruta absoluta candidata)");
}

TEST_F(SondasTest, SinPathElRegistroLoDiceYLaCarpetaExtraVaDelanteDelPathPorDefecto) {
  instalar_falso("codex", raiz_ / ".local/bin/codex");
  const fs::path carpeta_node = raiz_ / "nodo";
  fs::create_directories(carpeta_node);
  Variable path("PATH", std::nullopt);
  lib::AjustesRecoleccion a;
  a.node = (carpeta_node / "node").string();  // does not exist: every Node run fails to start
  a.lanzar_latido = false;
  auto info = lib::recolectar_runtime_info(a);
  EXPECT_EQ(info.path_env, "(sin PATH)");
  ASSERT_TRUE(info.node_jit);
  EXPECT_FALSE(info.node_jit->launched);
  // (The shell gives itself a default PATH; the node folder is not in it.)
  EXPECT_EQ(info.cli_shebang_gui_path.salida.find(carpeta_node.string()), std::string::npos);
  EXPECT_EQ(info.cli_shebang_con_node.salida, "codex-cli 0.1.0 PATH=" + carpeta_node.string() + ":/usr/bin:/bin\n");

  Variable con_path("PATH", "/x/y");
  auto s = lib::ejecutar_sonda((raiz_ / ".local/bin/codex").string(), {"--version"}, std::string("/extra"));
  EXPECT_EQ(s.salida, "codex-cli 0.1.0 PATH=/extra:/x/y\n");
}

TEST_F(SondasTest, ProgramaQueNoArrancaYCodigosDeSalida) {
  auto no = lib::ejecutar_sonda((raiz_ / "no-existe").string(), {});
  EXPECT_FALSE(no.launched);
  EXPECT_FALSE(no.exit_code);
  EXPECT_EQ(no.salida, "");
  EXPECT_NE(no.errores.find("No such file"), std::string::npos) << no.errores;

  auto tres = lib::ejecutar_sonda("/bin/sh", {"-c", "printf 'a\\377b'; exit 3"});
  EXPECT_TRUE(tres.launched);
  EXPECT_EQ(tres.exit_code, 3);
  EXPECT_EQ(tres.salida, "a\xEF\xBF\xBD" "b") << "invalid bytes replaced";
}

// A bare name is looked up along PATH only: one that only the working folder holds is
// not started (a build's test folder holds a `node` link, which the by-name Node probe
// once ran).
TEST_F(SondasTest, UnNombreQueSoloTieneLaCarpetaDeTrabajoNoArranca) {
  const fs::path en_path = raiz_ / "en-path";
  fs::create_directories(en_path);
  for (const fs::path& guion : {raiz_ / "sonda-local", en_path / "sonda-en-path"}) {
    herramientas::escribir_todo(guion, "#!/bin/sh\necho " + guion.filename().string() + "\n");
    fs::permissions(guion, fs::perms::owner_all);
  }
  const fs::path antes = fs::current_path();
  fs::current_path(raiz_);
  struct Caso {
    const char* path;  // nullptr: unset
    const char* programa;
  };
  const Caso casos[] = {
      {"", "sonda-local"},   // an empty PATH is one empty piece
      {":", "sonda-local"},  // empty pieces are not the working folder
      {"/no/hay::", "sonda-local"},
      {"", "sonda-en-path"},
      {nullptr, "sonda-local"},  // unset: the default PATH
  };
  for (const auto& c : casos) {
    std::optional<Variable> path;
    path.emplace("PATH", c.path ? std::optional<std::string>(c.path) : std::nullopt);
    auto r = lib::ejecutar_sonda(c.programa, {});
    EXPECT_FALSE(r.launched) << c.programa << " with PATH " << (c.path ? c.path : "(unset)");
    EXPECT_NE(r.errores.find("No such file"), std::string::npos) << r.errores;
  }
  Variable path("PATH", "/no/hay:" + en_path.string());
  auto encontrada = lib::ejecutar_sonda("sonda-en-path", {});
  fs::current_path(antes);
  ASSERT_TRUE(encontrada.launched) << encontrada.errores;
  EXPECT_EQ(encontrada.salida, "sonda-en-path\n");
}

TEST_F(SondasTest, LaSondaJitDeNodeImprimeSusTresMiembros) {
  auto node = lib::buscar_node();
  TL_REQUIERE(node, "no Node here");
  auto s = lib::sondear_node_jit(*node);
  ASSERT_TRUE(s.launched) << s.errores;
  EXPECT_EQ(s.exit_code, 0);
  auto j = json::parse(s.salida);
  EXPECT_EQ(j["jit_ok"], true);
  EXPECT_EQ(j["arch"], "x64");
  EXPECT_TRUE(j["node"].get<std::string>().starts_with("v"));
}

TEST_F(SondasTest, UiReadyReescribeElArchivoConLaSegundaLlamada) {
  auto info = sin_node();
  auto r1 = lib::ui_ready(info, json{{"oscuro", true}}, "1.0.0");
  ASSERT_TRUE(r1) << r1.error();
  auto r2 = lib::ui_ready(info, json("claro"), "1.0.1");
  ASSERT_TRUE(r2) << r2.error();
  EXPECT_EQ(*r2, (raiz_ / plataforma::kRelativaDatos / "e1a_ui_ready.json").string());
  std::string texto = leer(*r2);
  EXPECT_EQ(texto, "{\"arch\":\"x86_64\",\"exe\":" + json(info.exe).dump() + ",\"pid\":" + std::to_string(info.pid) +
                       ",\"theme\":\"claro\",\"ui_rendered\":true,\"version_shown\":\"1.0.1\"}");
}

TEST_F(SondasTest, UiReadyDevuelveElErrorCuandoNoPuedeEscribir) {
  auto info = sin_node();
  fs::create_directories(raiz_ / plataforma::kRelativaDatos / "e1a_ui_ready.json");  // a folder in the way
  auto r = lib::ui_ready(info, json(nullptr), "1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Is a directory");
}

// ---------------------------------------------------------------- heartbeat

TEST_F(SondasTest, ElLatidoAvanzaYSeDetieneAlMatarlo) {
  auto node = lib::buscar_node();
  TL_REQUIERE(node, "no Node here");
  const fs::path ruta = raiz_ / "con \"comillas\" y \\barras" / "latido.json";
  fs::create_directories(ruta.parent_path());
  auto hijo = lib::lanzar_latido(*node, ruta.string(), "123-456");
  ASSERT_TRUE(hijo) << hijo.error();
  const pid_t pid = hijo->pid();
  lib::guardar_latido(std::move(*hijo));
  EXPECT_EQ(lib::pid_latido(), pid);

  auto leer_tick = [&]() -> std::optional<ordered_json> {
    auto j = ordered_json::parse(leer(ruta), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  };
  std::optional<ordered_json> primero, despues;
  for (int i = 0; i < 60 && !(despues && (*despues)["tick"] >= 2); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (auto j = leer_tick()) (primero ? despues : primero) = j;
  }
  ASSERT_TRUE(primero && despues);
  EXPECT_GT((*despues)["tick"].get<int>(), (*primero)["tick"].get<int>());
  std::vector<std::string> claves;
  for (auto& [k, v] : despues->items()) claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"tick", "pid", "parent", "nonce", "ts"}));
  EXPECT_EQ((*despues)["pid"], pid);
  EXPECT_EQ((*despues)["parent"], ::getpid());
  EXPECT_EQ((*despues)["nonce"], "123-456");

  lib::matar_latido();
  EXPECT_FALSE(lib::pid_latido());
  EXPECT_FALSE(plataforma::proceso_vivo(pid));
  lib::matar_latido();  // an empty slot: nothing
}

TEST_F(SondasTest, ElLatidoTerminaSoloCuandoSuPadreMuere) {
  auto node = lib::buscar_node();
  TL_REQUIERE(node, "no Node here");
  const fs::path ruta = raiz_ / "latido.json";
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  pid_t intermedio = ::fork();
  ASSERT_GE(intermedio, 0);
  if (intermedio == 0) {
    // The heartbeat's parent: starts it, reports its pid, and dies without a word.
    auto hijo = lib::lanzar_latido(*node, ruta.string(), "n");
    pid_t p = hijo ? hijo->pid() : -1;
    (void)!::write(tubo[1], &p, sizeof p);
    if (hijo) {
      for (int i = 0; i < 50 && !fs::exists(ruta); ++i) ::usleep(100000);
    }
    ::_exit(0);
  }
  ::close(tubo[1]);
  pid_t latido = -1;
  ASSERT_EQ(::read(tubo[0], &latido, sizeof latido), static_cast<ssize_t>(sizeof latido));
  ::close(tubo[0]);
  ASSERT_GT(latido, 0);
  int estado = 0;
  ::waitpid(intermedio, &estado, 0);
  EXPECT_TRUE(fs::exists(ruta)) << "it ticked while its parent lived";
  bool vivo = true;
  for (int i = 0; i < 50 && vivo; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vivo = plataforma::proceso_vivo(latido);
  }
  EXPECT_FALSE(vivo) << "the orphaned heartbeat stopped by itself";
  if (vivo) plataforma::matar_arbol(latido);
}

}  // namespace
