// A fake claude or codex CLI (tests/motor/falsos) copied into a private folder of its
// own, with the `control` file beside it that tells it what to do, and a private
// HOME and temporary folder for the test process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "herramientas/carpeta_temporal.h"
#include "herramientas/entorno_guardado.h"

namespace cli_falso {

namespace fs = std::filesystem;
using herramientas::CarpetaTemporal;
using herramientas::escribir_todo;
using herramientas::leer_todo;

// Sets HOME and TMPDIR to folders of the test; the old values come back at the end.
class EntornoPrivado {
 public:
  EntornoPrivado() {
    fs::create_directories(home());
    fs::create_directories(tmp());
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("TMPDIR", tmp().c_str(), 1);
  }
  fs::path home() const { return raiz_ / "home"; }
  fs::path tmp() const { return raiz_ / "tmp"; }
  fs::path raiz() const { return raiz_.ruta(); }

 private:
  CarpetaTemporal raiz_;
  // Declared after the folder, so the old values come back before it is removed.
  herramientas::EntornoGuardado previos_{"HOME", "TMPDIR"};
};

// The fake `nombre` ("claude" or "codex") in a folder of its own; `control` is shell
// text the fake sources before it acts (see the scripts for the variables).
class Falso {
 public:
  explicit Falso(const std::string& nombre, const std::string& control = "") {
    ruta_ = carpeta_ / nombre;
    fs::copy_file(fs::path(std::getenv("TL_RAIZ")) / "tests/motor/falsos" / nombre, ruta_);
    fs::permissions(ruta_, fs::perms::owner_all);
    controlar(control);
  }
  void controlar(const std::string& control) { escribir_todo(carpeta_ / "control", control + "\n"); }
  std::string ruta() const { return ruta_.string(); }
  fs::path carpeta() const { return carpeta_.ruta(); }
  // Where REGISTRO="{registro()}" makes the fake record its argv, env and stdin.
  std::string registro() const { return (carpeta_ / "registro").string(); }
  std::vector<std::string> argv() const { return partes(leer_todo(registro() + ".argv")); }
  std::vector<std::string> entorno() const { return partes(leer_todo(registro() + ".env")); }
  std::string entrada() const { return leer_todo(registro() + ".entrada"); }

  static std::vector<std::string> partes(const std::string& texto) {
    std::vector<std::string> v;
    std::string actual;
    for (char c : texto) {
      if (c == '\0') {
        v.push_back(actual);
        actual.clear();
      } else {
        actual.push_back(c);
      }
    }
    return v;
  }

 private:
  CarpetaTemporal carpeta_;
  fs::path ruta_;
};

// NAME=value entries as a map.
inline std::map<std::string, std::string> como_mapa(const std::vector<std::string>& pares) {
  std::map<std::string, std::string> m;
  for (const auto& p : pares) {
    auto igual = p.find('=');
    m[p.substr(0, igual)] = igual == std::string::npos ? "" : p.substr(igual + 1);
  }
  return m;
}

}  // namespace cli_falso
