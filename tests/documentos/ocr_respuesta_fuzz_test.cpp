// The OCR answer's fuzz entry (fuzz/ocr_respuesta_fuzz.cpp) run over its seeds and a
// stream of their mutations, so every build exercises it; libFuzzer goes further
// (fuzz/fuzz.sh).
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

TEST(OcrRespuestaFuzz, SemillasYSusMutaciones) {
  const char* raiz = std::getenv("TL_RAIZ");
  ASSERT_NE(raiz, nullptr);
  std::vector<std::string> semillas;
  for (const auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(raiz) / "fuzz/semillas/ocr_respuesta")) {
    semillas.push_back(herramientas::leer_todo(e.path()));
  }
  ASSERT_GE(semillas.size(), 4u);
  for (const std::string& s : semillas) ASSERT_EQ(probar(s), 0);

  // Bytes overwritten (often with JSON's own punctuation), runs cut out, the tail cut.
  std::mt19937 azar(20261216);
  std::uniform_int_distribution<int> byte(0, 255), cuantas(1, 6), cual(0, 3);
  const std::string signos = "{}[]\":,\\\n\r-.0e";
  for (int i = 0; i < 4000; ++i) {
    std::string m = semillas[static_cast<std::size_t>(i) % semillas.size()];
    for (int k = cuantas(azar); k > 0 && !m.empty(); --k) {
      std::uniform_int_distribution<std::size_t> donde(0, m.size() - 1);
      const std::size_t p = donde(azar);
      switch (cual(azar)) {
        case 0:
          m[p] = static_cast<char>(byte(azar));
          break;
        case 1:
          m[p] = signos[static_cast<std::size_t>(byte(azar)) % signos.size()];
          break;
        case 2:
          m.erase(p, static_cast<std::size_t>(byte(azar) % 16));
          break;
        default:
          m.resize(p);
          break;
      }
    }
    ASSERT_EQ(probar(m), 0) << i;
  }
}

}  // namespace
