// A fresh folder under the system's temporary folder, removed with everything in it
// when the test ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// Ties a folder made by mkdtemp to the lifetime of one object, with two free helpers beside it
// that move whole files as raw bytes.
class CarpetaTemporal {
 public:
  CarpetaTemporal() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "tl-prueba-XXXXXX").string();
    char* r = ::mkdtemp(plantilla.data());
    // When mkdtemp fails ruta_ stays empty, which is the one sign of it.
    if (r != nullptr) ruta_ = r;
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    // The error_code form reports no failure by throwing, which would end the process from a
    // destructor.
    std::filesystem::remove_all(ruta_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::filesystem::path& ruta() const { return ruta_; }
  std::filesystem::path operator/(const std::string& nombre) const { return ruta_ / nombre; }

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
