// The entry point of every test suite. Each test process runs under folders of its own
// (HOME, with the data, configuration, cache and state folders below it, and a private
// runtime folder) and a session bus address that leads nowhere. So no test reaches the
// person's data folder, event log or keyring, whatever it calls: a test that needs a
// keyring starts a bus and a gnome-keyring of its own and hands them to what it runs.
//
// The folders go when the process ends. A process started by a test inherits
// TL_ENTORNO_PROPIO and keeps the environment it was given (a test re-run inside its
// own bus, for one).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

void poner(const char* nombre, const std::string& valor) { ::setenv(nombre, valor.c_str(), 1); }

// Answers the folder to remove at the end ("" when the environment was kept).
std::string apartar_entorno() {
  if (std::getenv("TL_ENTORNO_PROPIO") != nullptr) return "";
  const char* tmp = std::getenv("TMPDIR");
  std::string plantilla = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tl-prueba-XXXXXX";
  if (::mkdtemp(plantilla.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  const std::string raiz = plantilla;
  const std::string hogar = raiz + "/h";
  ::mkdir(hogar.c_str(), 0700);
  ::mkdir((raiz + "/rt").c_str(), 0700);
  poner("HOME", hogar);
  poner("XDG_CONFIG_HOME", hogar + "/.config");
  poner("XDG_DATA_HOME", hogar + "/.local/share");
  poner("XDG_CACHE_HOME", hogar + "/.cache");
  poner("XDG_STATE_HOME", hogar + "/.local/state");
  poner("XDG_RUNTIME_DIR", raiz + "/rt");
  poner("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + raiz + "/sin-bus");
  for (const char* v : {"DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE", "GNOME_KEYRING_CONTROL"}) ::unsetenv(v);
  poner("NO_AT_BRIDGE", "1");  // GTK would look for the accessibility bus on the dead one
  poner("TL_ENTORNO_PROPIO", "1");
  return raiz;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string raiz = apartar_entorno();
  ::testing::InitGoogleTest(&argc, argv);
  const int r = RUN_ALL_TESTS();
  if (!raiz.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(raiz, ec);
  }
  return r;
}
