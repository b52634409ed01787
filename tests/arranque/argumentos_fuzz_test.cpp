// The argument map's fuzz entry (fuzz/argumentos_fuzz.cpp) run over its seeds and a
// stream of their mutations, so every build exercises it; libFuzzer goes further
// (fuzz/argumentos_fuzz.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "herramientas/carpeta_temporal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo);

namespace {

int probar(const std::string& entrada) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(entrada.data()), entrada.size());
}

TEST(ArgumentosFuzz, SemillasYSusMutaciones) {
  const char* raiz = std::getenv("TL_RAIZ");
  ASSERT_NE(raiz, nullptr);
  std::vector<std::string> semillas;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(raiz) / "fuzz/semillas/argumentos"))
    semillas.push_back(herramientas::leer_todo(e.path()));
  ASSERT_GE(semillas.size(), 8u);
  for (const std::string& s : semillas) ASSERT_EQ(probar(s), 0) << s;

  // Bytes overwritten (often with JSON's own punctuation and digits), runs cut out or
  // repeated, the tail cut.
  std::mt19937 azar(20261216);
  std::uniform_int_distribution<int> byte(0, 255), cuantas(1, 6), cual(0, 4);
  const std::string signos = "{}[]\":,\\-.0123456789e";
  for (int i = 0; i < 6000; ++i) {
    std::string m = semillas[static_cast<std::size_t>(i) % semillas.size()];
    for (int k = cuantas(azar); k > 0 && !m.empty(); --k) {
      std::uniform_int_distribution<std::size_t> donde(0, m.size() - 1);
      const std::size_t p = donde(azar);
      switch (cual(azar)) {
        case 0: m[p] = static_cast<char>(byte(azar)); break;
        case 1: m[p] = signos[static_cast<std::size_t>(byte(azar)) % signos.size()]; break;
        case 2: m.erase(p, static_cast<std::size_t>(byte(azar) % 16)); break;
        case 3: m.insert(p, m.substr(p, static_cast<std::size_t>(byte(azar) % 16))); break;
        default: m.resize(p); break;
      }
    }
    ASSERT_EQ(probar(m), 0) << m;
  }
}

}  // namespace
