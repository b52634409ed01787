// Runs a keyring test against a real gnome-keyring of its own.
//
// The session keyring is shared by every suite, and these tests need an empty store,
// plant bad values and lock collections. So each test runs itself again inside a
// fresh `dbus-run-session` with its own unlocked gnome-keyring and its own HOME, data
// and runtime folders; the outer run only reports how the inner one ended, and then
// ends whatever the private session left running.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "herramientas/carpeta_temporal.h"
#include "herramientas/sesion_privada.h"

namespace llavero_aislado {

// True inside the re-run: the test body goes on there.
inline bool dentro() { return std::getenv("TL_LLAVERO_AISLADO") != nullptr; }

inline std::string comillas(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// How the current test's re-run is reached.
enum class Bus { Propio, Muerto };

// Runs the current test again (filter = its full name) and returns its exit status.
// With Bus::Propio it gets a private bus and keyring; with Bus::Muerto the session bus
// address names a socket that does not exist.
inline int correr(Bus bus) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filtro = std::string(info->test_suite_name()) + "." + info->name();
  const std::string binario = std::filesystem::read_symlink("/proc/self/exe").string();
  herramientas::CarpetaTemporal carpeta("tl-llavero");
  const std::string d = carpeta.ruta().string();

  std::string orden = "cd " + comillas(d) + " && env -u GNOME_KEYRING_CONTROL HOME=" + comillas(d + "/h") +
                      " XDG_DATA_HOME=" + comillas(d + "/h/datos") + " XDG_CONFIG_HOME=" + comillas(d + "/h/cfg") +
                      " XDG_CACHE_HOME=" + comillas(d + "/h/cache") + " XDG_RUNTIME_DIR=" + comillas(d + "/rt") +
                      " TL_LLAVERO_AISLADO=1 ";
  const std::string prueba = comillas(binario) + " --gtest_filter=" + comillas(filtro);
  if (bus == Bus::Propio) {
    orden += "bash -c " +
             comillas("mkdir -p \"$HOME\" && mkdir -m 700 \"$XDG_RUNTIME_DIR\" && exec dbus-run-session -- bash -c " +
                      comillas(std::string(herramientas::kArrancarLlavero) + " && " + prueba) +
                      " 2>&1");
  } else {
    orden += "DBUS_SESSION_BUS_ADDRESS=" + comillas("unix:path=" + d + "/no-hay-bus") + " " + prueba;
  }
  const int estado = std::system(orden.c_str());
  herramientas::terminar_procesos_con_home(d + "/h");
  return estado;
}

}  // namespace llavero_aislado

// Opens a keyring test: outside, re-runs it on the chosen bus and checks it passed.
#define LLAVERO_AISLADO(bus)                                              \
  if (!llavero_aislado::dentro()) {                                       \
    EXPECT_EQ(llavero_aislado::correr(llavero_aislado::Bus::bus), 0);     \
    return;                                                               \
  }
