// Runs the whole program as a process for a test: its own HOME and runtime folder,
// and, where the key store must work, its own D-Bus session with an unlocked
// gnome-keyring, so no suite shares a key store with it. Whatever of the run still
// runs when the test ends (the keyring the session started, above all) is ended then.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "plataforma/proceso.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/sesion_privada.h"

namespace proceso_entero {

namespace fs = std::filesystem;
using json = nlohmann::json;

inline std::string comillas(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

inline std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class ProcesoEntero : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(raiz_ / "h");
    fs::create_directories(raiz_ / "rt");
    fs::permissions(raiz_ / "rt", fs::perms::owner_all);
    datos_ = raiz_ / "h/Library/Application Support/com.brenu.tovikLunvare";
  }
  void TearDown() override {
    // Whatever the outcome, no heartbeat of this run may outlive it.
    if (auto pid = pid_latido(); pid && plataforma::proceso_vivo(*pid)) {
      plataforma::matar_arbol(*pid);
      ADD_FAILURE() << "the heartbeat child " << *pid << " was still running";
    }
    herramientas::terminar_procesos_con_home(raiz_ / "h");
  }

  std::string entorno() const {
    return "env -u GNOME_KEYRING_CONTROL -u TOVIK_LUNVARE_E1F_REPORT HOME=" + comillas((raiz_ / "h").string()) +
           " XDG_RUNTIME_DIR=" + comillas((raiz_ / "rt").string()) + " XDG_DATA_HOME=" +
           comillas((raiz_ / "h/datos").string()) + " XDG_CACHE_HOME=" + comillas((raiz_ / "h/cache").string()) + " ";
  }

  // Runs `guion` (bash) inside a private session bus with an unlocked keyring; answers
  // its exit status.
  int con_llavero(const std::string& guion) const {
    std::string orden = entorno() + "dbus-run-session -- bash -c " +
                        comillas(std::string(herramientas::kArrancarLlavero) + "; " + guion) +
                        " >" + comillas((raiz_ / "salida.txt").string()) + " 2>&1";
    int e = std::system(orden.c_str());
    return WIFEXITED(e) ? WEXITSTATUS(e) : -1;
  }

  std::set<std::string> archivos() const {
    std::set<std::string> r;
    if (!fs::exists(datos_)) return r;
    for (const auto& e : fs::directory_iterator(datos_)) r.insert(e.path().filename().string());
    return r;
  }

  std::optional<pid_t> pid_latido() const {
    auto j = json::parse(leer(datos_ / "e1f_report.json"), nullptr, false);
    if (j.is_discarded() || !j["node_daemon_pid"].is_number()) return std::nullopt;
    return j["node_daemon_pid"].get<pid_t>();
  }

  herramientas::CarpetaTemporal carpeta_{"tl-arranque"};
  fs::path raiz_ = carpeta_.ruta(), datos_;
  const std::string programa_ = TL_PROGRAMA;
};

}  // namespace proceso_entero
