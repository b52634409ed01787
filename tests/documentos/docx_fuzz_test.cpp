// The DOCX fuzz entry (fuzz/docx_fuzz.cpp) run over the builder's archives and a
// stream of their mutations, so every build exercises it; libFuzzer goes further
// (fuzz/fuzz.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zip_prueba.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo);

namespace {

int probar(const std::string& entrada) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(entrada.data()), entrada.size());
}

TEST(DocxFuzz, ArchivosDelConstructorYSusMutaciones) {
  const std::vector<std::string> semillas = zip_prueba::archivos_de_muestra();
  for (const std::string& s : semillas) ASSERT_EQ(probar(s), 0);

  // Mutations that hit the fields the reader trusts: bytes overwritten (often with
  // 0x00 or 0xFF, which make sizes and offsets extreme), runs cut out, the tail cut.
  std::mt19937 azar(20261216);
  std::uniform_int_distribution<int> byte(0, 255), cuantas(1, 8), cual(0, 3);
  for (int i = 0; i < 4000; ++i) {
    std::string m = semillas[static_cast<std::size_t>(i) % semillas.size()];
    const int n = cuantas(azar);
    for (int k = 0; k < n && !m.empty(); ++k) {
      std::uniform_int_distribution<std::size_t> donde(0, m.size() - 1);
      const std::size_t p = donde(azar);
      switch (cual(azar)) {
        case 0:
          m[p] = static_cast<char>(byte(azar));
          break;
        case 1:
          m[p] = byte(azar) < 128 ? '\0' : '\xFF';
          break;
        case 2:
          m.erase(p, static_cast<std::size_t>(byte(azar)) % 16);
          break;
        default:
          m.resize(p);
      }
    }
    ASSERT_EQ(probar(m), 0);
  }
}

}  // namespace
