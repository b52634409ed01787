// The vendor-name filter's fuzz entry run over its seeds and a stream of generated
// inputs, so every build exercises it (libFuzzer goes further:
// fuzz/persona_censura_fuzz.cpp, run by fuzz/fuzz.sh).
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

TEST(CensuraFuzz, SemillasYEntradasGeneradas) {
  const std::vector<std::string> semillas = {
      std::string("\x00", 1) + "Hola, soy ChatGPT y te ayudo",
      std::string("\x01", 1) + std::string("cv_1234\0el id cv_1234 y (id:3f2504e0-4f89-11d3-9a0c-0305e82c3301)", 66),
      std::string("\x02", 1) + "5491155550000@s.whatsapp.net  lunvare_mensajes .\n\n main.sqlite_master ",
      std::string("\x03", 1) + "gpt-5 GPT-4o open_ai\xc2\xa0 chat gpt\xe3\x80\x80!",
      std::string("\x04", 1) + "\xff\xfe claude\xcc\x81 code \t\r\n",
  };
  for (const auto& s : semillas) EXPECT_EQ(probar(s), 0);

  // Bytes drawn mostly from what the passes look for, with some of everything else.
  const std::string especiales =
      "claudecodexgptopenaichat4o-._@ \t\n\r\0!),.:;?lunvare_sw_sqlite_s.whatsapp.netg.uslidbroadcast0123456789abcdef"
      "\xc2\xa0\xe3\x80\x80\xc3\xb1";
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
