// A private temporary folder for one test, removed with everything in it when the
// test ends. Suites of several builds may run at once on one machine, so no test
// uses a fixed name under the shared temporary folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace prueba {

class CarpetaTemporal {
 public:
  CarpetaTemporal() {
    std::string plantilla = ::testing::TempDir() + "/tl-arranque-XXXXXX";
    if (mkdtemp(plantilla.data()) != nullptr) ruta_ = plantilla;
    EXPECT_FALSE(ruta_.empty()) << "mkdtemp";
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    if (!ruta_.empty()) std::filesystem::remove_all(ruta_, ec);
  }
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::string& ruta() const { return ruta_; }
  std::string operator/(const std::string& nombre) const { return ruta_ + "/" + nombre; }

 private:
  std::string ruta_;
};

}  // namespace prueba
