// A fresh folder of one test's own under the system's temporary folder (TMPDIR),
// removed with everything in it when the test ends. Suites of several builds run at
// once on one machine, so no test uses a fixed name under the shared temporary
// folder. Also the two whole-file helpers the tests write and read fixtures with, and a
// fault of the file system that holds as root too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace herramientas {

class CarpetaTemporal {
 public:
  // `prefijo` names the folder ("<prefijo>-XXXXXX"), so a left-over one says whose it
  // is; `base` is where it is made (default: the system's temporary folder).
  explicit CarpetaTemporal(std::string_view prefijo = "tl-prueba", std::filesystem::path base = {}) {
    if (base.empty()) base = std::filesystem::temp_directory_path();
    std::string plantilla = (base / (std::string(prefijo) + "-XXXXXX")).string();
    if (::mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp " + plantilla);
    ruta_ = plantilla;
  }
  // A test may have taken the folder's own rights away: they come back first.
  ~CarpetaTemporal() {
    std::error_code ec;
    std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(ruta_, ec);
  }
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::filesystem::path& ruta() const { return ruta_; }
  std::filesystem::path operator/(std::string_view nombre) const { return ruta_ / nombre; }

 private:
  std::filesystem::path ruta_;
};

inline std::string leer_todo(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void escribir_todo(const std::filesystem::path& ruta, const std::string& bytes) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A folder (not empty) in the place of the file `ruta`: read, replaced or looked at, it
// fails with a system error, whoever runs the test (mode bits do not stop root). The
// file, when there was one, is kept aside; the function returned puts it back.
inline std::function<void()> carpeta_en_lugar_de(const std::filesystem::path& ruta) {
  const std::filesystem::path aparte = ruta.string() + ".aparte";
  if (std::filesystem::exists(ruta)) std::filesystem::rename(ruta, aparte);
  std::filesystem::create_directories(ruta / "dentro");
  return [ruta, aparte] {
    std::filesystem::remove_all(ruta);
    if (std::filesystem::exists(aparte)) std::filesystem::rename(aparte, ruta);
  };
}

}  // namespace herramientas
