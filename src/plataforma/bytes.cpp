/*
 * Turns bytes into text and draws random ids, leaving hashing and randomness to OpenSSL. Ids go
 * from the random source through the hex encoder, then are cut and prefixed; digests share that
 * encoder. The id and hex digest functions reduce a failure to an empty string.
 */
#include "plataforma/bytes.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace plataforma {

namespace {

constexpr std::size_t kBytesId = 16;
constexpr std::size_t kDigitosIdPrefijado = 24;

std::string texto_openssl() {
  // Takes the oldest queued error; clearing the rest keeps leftovers out of a later failure's
  // text.
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "error desconocido";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

}  // namespace

std::string a_hex(VistaBytes bytes) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string s;
  s.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High nibble first: 0xAF gives "af".
    s[2 * i] = kDigitos[bytes[i] >> 4];
    s[2 * i + 1] = kDigitos[bytes[i] & 0x0F];
  }
  return s;
}

std::size_t largo_arreglo_json(VistaBytes bytes) {
  // Two brackets and n - 1 commas make n + 1: [0,255,7] takes 4 + 1 + 3 + 1 = 9.
  std::size_t n = bytes.empty() ? 2 : bytes.size() + 1;  // brackets and commas
  for (std::uint8_t b : bytes) n += b < 10 ? 1 : b < 100 ? 2 : 3;
  return n;
}

std::optional<std::array<std::uint8_t, 32>> sha256(std::initializer_list<std::string_view> partes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<std::uint8_t, 32> salida{};
  unsigned int largo = 0;
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  // After a failed step && skips the remaining calls, so a null context is never used.
  for (auto p : partes) ok = ok && EVP_DigestUpdate(ctx.get(), p.data(), p.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), salida.data(), &largo) == 1 && largo == salida.size();
  if (!ok) return std::nullopt;
  return salida;
}

std::string sha256_hex(VistaBytes bytes) {
  auto d = sha256({std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())});
  return d ? a_hex(*d) : std::string();
}

Resultado<Bytes> bytes_aleatorios(std::size_t n) {
  Bytes b(n);
  if (RAND_bytes(b.data(), static_cast<int>(n)) != 1)
    return fallo("el CSPRNG del sistema falló: " + texto_openssl());
  return b;
}

std::string nuevo_id() {
  auto b = bytes_aleatorios(kBytesId);
  return b ? a_hex(*b) : std::string();
}

std::string nuevo_id_con_prefijo(std::string_view prefijo) {
  std::string id = nuevo_id();
  // An empty id from a failed draw stops here, so a bare prefix is never returned.
  if (id.size() < kDigitosIdPrefijado) return {};
  return std::string(prefijo) + id.substr(0, kDigitosIdPrefijado);
}

}  // namespace plataforma
