// Base64 as the page sends a file's bytes: what the strict reader refuses (every
// leniency of OpenSSL's PEM decoder among it), and bytes of every length there and back.
#include "plataforma/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plataforma::a_base64;
using plataforma::desde_base64;

std::string texto(const plataforma::Bytes& b) { return {b.begin(), b.end()}; }

TEST(Base64, LoQueNoEsBase64EstrictoSeRechazaConSuMotivo) {
  const std::string mal = "tiene un carácter fuera de su alfabeto, un blanco o un relleno «=» fuera de lugar";
  struct Caso {
    std::string entrada;
    std::string motivo;
  } casos[] = {
      {"QUJ", "tiene 3 caracteres, que no son múltiplo de 4"},
      {"QUJDR", "tiene 5 caracteres, que no son múltiplo de 4"},
      {"QUJD\n", "tiene 5 caracteres, que no son múltiplo de 4"},
      {"QUJ%", mal},                      // outside the alphabet
      {"QUJ_", mal},                      // the URL alphabet's
      {"QUJ-", mal},                      // PEM's end mark
      {"-UJD", mal},
      {"QUJD-QUJ", mal},                  // what follows a "-" would be dropped
      {std::string("QUJ\0", 4), mal},
      {"QUJ\x80", mal},
      {"QU\xc3\xa1", mal},                // a letter of UTF-8, in two bytes
      {"Q Q=", mal},                      // a blank
      {"QUJD    ", mal},
      {" QUJDRA=", mal},
      {"QUJD\r\nQU", mal},                // a line break
      {"QUJD\tQUJ", mal},
      {"Q===", mal},                      // too much fill
      {"====", mal},
      {"QQ==QQ==", mal},                  // fill in the middle
      {"QU=D", mal},
      {"=QUJ", mal},
      {"QUJDRA==QUJD", mal},
  };
  for (const auto& c : casos) {
    auto r = desde_base64(c.entrada);
    ASSERT_FALSE(r) << c.entrada;
    EXPECT_EQ(r.error(), c.motivo) << c.entrada;
  }
}

TEST(Base64, LoEstrictoSeLee) {
  struct Caso {
    std::string entrada;
    std::string bytes;
  } casos[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"AAECAwQF/+7d", std::string("\x00\x01\x02\x03\x04\x05\xff\xee\xdd", 9)},
      // Fill bits that are not zero read as zero, as the standard lets a decoder.
      {"QR==", "A"},
  };
  for (const auto& c : casos) {
    auto r = desde_base64(c.entrada);
    ASSERT_TRUE(r) << c.entrada << ": " << r.error();
    EXPECT_EQ(texto(*r), c.bytes) << c.entrada;
  }
}

TEST(Base64, BytesDeTodoLargoVanYVuelven) {
  // Around a 3-byte group, and across the slices the codec is called in (3 MiB of
  // bytes, 4 Mi characters).
  for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 255u, 256u, 3u << 20, (3u << 20) + 1, (3u << 20) + 2, 7u << 20}) {
    plataforma::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
    const std::string t = a_base64(b);
    ASSERT_EQ(t.size(), plataforma::largo_base64(n)) << n;
    EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
    auto r = desde_base64(t);
    ASSERT_TRUE(r) << n << ": " << r.error();
    EXPECT_TRUE(*r == b) << n;
  }
  std::string destino = "{\"bytes\":\"";
  plataforma::anadir_base64(destino, plataforma::como_bytes("hola"));
  EXPECT_EQ(destino, "{\"bytes\":\"aG9sYQ==");
}

}  // namespace
