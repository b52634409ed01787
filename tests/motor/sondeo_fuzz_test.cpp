// The probe's fuzz entry run over its seeds and a stream of generated inputs, so every
// build exercises it (libFuzzer goes further: fuzz/sondeo_fuzz.cpp, run by fuzz/fuzz.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo);

namespace {

int probar(const std::string& entrada) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(entrada.data()), entrada.size());
}

TEST(SondeoFuzz, SeedsAndGeneratedInputs) {
  const std::vector<std::string> semillas = {
      std::string("\x00\x00", 2) + R"({"loggedIn":true,"authMethod":"claude.ai"})",
      std::string("\x01\x00", 2) + "Logged in using ChatGPT",
      std::string("\x01\x01", 2) + std::string("x\0Error: rate limit reached", 27),
      std::string("\x03\xff", 2) + "Sesión vencida\n" + "sesi[oó]n (ha )?(expirad|vencid)",
      std::string("\x00\x02", 2) + "{\"loggedIn\":false}\xff\xfe",
      "\xc0\x00((a|b)|[c\n(((",
  };
  for (const auto& s : semillas) EXPECT_EQ(probar(s), 0);

  // Bytes drawn mostly from the characters the matcher and the JSON reader treat
  // specially, with some of everything else.
  const std::string especiales = "()[]|?:{}\"\\ \n\t\0ó-loggedIn:true,429.*";
  std::mt19937 azar(20261216);
  std::uniform_int_distribution<int> largo(0, 300), byte(0, 255), cual(0, 3);
  for (int i = 0; i < 20000; ++i) {
    std::string entrada;
    const int n = largo(azar);
    for (int j = 0; j < n; ++j) {
      entrada.push_back(cual(azar) == 0 ? static_cast<char>(byte(azar))
                                        : especiales[static_cast<std::size_t>(byte(azar)) % especiales.size()]);
    }
    ASSERT_EQ(probar(entrada), 0);
  }
}

}  // namespace
