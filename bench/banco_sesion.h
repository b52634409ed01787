// What the benches that run the whole program share: the private session they run
// in, so the program never meets the person's data folder or keyring, and the way a
// run is ended, as a closed window ends it.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "herramientas/carpeta_temporal.h"
#include "herramientas/sesion_privada.h"
#include "plataforma/proceso.h"

namespace banco {

inline std::string comillas(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Runs this same program again with the variable `marca` set, inside a private D-Bus
// session with an unlocked gnome-keyring, a HOME and runtime folder of its own (in a
// temporary folder named after `prefijo`), and the given arguments; ends whatever the
// session left running, and answers the run's exit status.
inline int en_sesion_privada(const char* marca, const char* prefijo, const std::vector<std::string>& argumentos) {
  namespace fs = std::filesystem;
  herramientas::CarpetaTemporal raiz(prefijo);
  const fs::path h = raiz / "h";
  fs::create_directories(h);
  fs::create_directories(raiz / "rt");
  fs::permissions(raiz / "rt", fs::perms::owner_all);
  std::string programa = "exec " + comillas(fs::canonical("/proc/self/exe").string());
  for (const auto& a : argumentos) programa += " " + comillas(a);
  const std::string orden =
      "env -u GNOME_KEYRING_CONTROL -u DBUS_SESSION_BUS_ADDRESS -u TOVIK_LUNVARE_E1F_REPORT " + std::string(marca) +
      "=1 HOME=" + comillas(h.string()) + " XDG_RUNTIME_DIR=" + comillas((raiz / "rt").string()) +
      " XDG_DATA_HOME=" + comillas((h / "datos").string()) + " XDG_CACHE_HOME=" + comillas((h / "cache").string()) +
      " XDG_CONFIG_HOME=" + comillas((h / "config").string()) + " dbus-run-session -- bash -c " +
      comillas(std::string(herramientas::kArrancarLlavero) + "; " + programa);
  const int rc = std::system(orden.c_str());
  herramientas::terminar_procesos_con_home(h);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 1;
}

// As a closed window: SIGTERM to the run's process group, then the wait for it; a run
// still there after 10 s is killed.
inline void parar(plataforma::Proceso& p) {
  ::kill(-p.pid(), SIGTERM);
  for (int i = 0; i < 1000 && !p.recogido(); ++i) {
    (void)p.sondear();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!p.recogido()) {
    p.matar_grupo();
    (void)p.esperar();
  }
}

}  // namespace banco
