// A private session for a test that needs a keyring: the shell words that start an
// unlocked gnome-keyring on the session bus of a `dbus-run-session`, and the clean-up
// that ends what such a session leaves behind.
//
// Ending the bus does not end the keyring: the daemon `--unlock` starts leaves the
// session's process group, and one the bus starts on demand (`--start --foreground`)
// outlives the bus. Every such process carries the test's private HOME, so once the
// session is over `terminar_procesos_con_home` ends every process of this user whose
// environment names that HOME: a polite SIGTERM, then SIGKILL after `gracia`, and it
// returns once they are gone. A test that still wants to check what its session left
// (a heartbeat, say) checks first.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace herramientas {

// Shell words (bash): an unlocked keyring with the secrets component, its variables
// exported into the rest of the script.
inline constexpr std::string_view kArrancarLlavero =
    "eval \"$(printf ci | gnome-keyring-daemon --unlock --components=secrets)\" >/dev/null";

// The processes (this one excepted) whose environment holds HOME=`home` exactly.
inline std::vector<pid_t> procesos_con_home(const std::filesystem::path& home) {
  const std::string buscada = "HOME=" + home.string();
  std::vector<pid_t> r;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string nombre = e.path().filename().string();
    if (nombre.empty() || nombre.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(nombre));
    if (pid == ::getpid()) continue;
    std::ifstream f(e.path() / "environ", std::ios::binary);  // another user's: unreadable
    const std::string entorno{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    for (std::size_t i = 0; i < entorno.size();) {
      std::size_t fin = entorno.find('\0', i);
      if (fin == std::string::npos) fin = entorno.size();
      if (std::string_view(entorno).substr(i, fin - i) == buscada) {
        r.push_back(pid);
        break;
      }
      i = fin + 1;
    }
  }
  return r;
}

// Ends every process `procesos_con_home` finds; answers how many there were.
inline std::size_t terminar_procesos_con_home(const std::filesystem::path& home,
                                              std::chrono::milliseconds gracia = std::chrono::seconds(3)) {
  const std::vector<pid_t> al_principio = procesos_con_home(home);
  for (pid_t p : al_principio) ::kill(p, SIGTERM);
  const auto limite = std::chrono::steady_clock::now() + gracia;
  while (!procesos_con_home(home).empty() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Found again by its HOME, so a pid that went and was reused is left alone. A killed
  // process keeps its environment until it has exited, a moment after the signal, so
  // the call waits for that too.
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto quedan = procesos_con_home(home); !quedan.empty() && std::chrono::steady_clock::now() < fin;
       quedan = procesos_con_home(home)) {
    for (pid_t p : quedan) ::kill(p, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return al_principio.size();
}

}  // namespace herramientas
