// The page codec of the encrypted database: SQLCipher 4 default format.
//
// A page is 4096 bytes with 80 reserved bytes at its end: [IV 16][HMAC-SHA512 64].
// The usable 4016 bytes (on page 1 the 4000 after the 16-byte salt) are AES-256-CBC
// without padding under the encryption key; the HMAC (under the HMAC key) covers the
// ciphertext, the IV and the page number as 4 little-endian bytes. Keys come from the
// key text: x'<64 hex>' is the raw key, x'<96 hex>' the raw key followed by the salt,
// anything else a passphrase through PBKDF2-HMAC-SHA512 with 256,000 iterations over
// the file's salt. The HMAC key is PBKDF2-HMAC-SHA512(key, salt XOR 0x3a, 2, 32).
//
// Thread safety: one `Cifra` may be used from several threads (an internal mutex
// serialises its OpenSSL contexts). Key material is wiped when it goes.
// Failures: `crear` fails only when OpenSSL does; `cifrar` reports false on any
// OpenSSL failure (the caller must then write nothing); `descifrar` reports false when
// the HMAC does not verify or OpenSSL fails. No key byte ever reaches a text.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "plataforma/resultado.h"

namespace tl_db::codec {

inline constexpr std::size_t kPagina = 4096;
inline constexpr std::size_t kReserva = 80;
inline constexpr std::size_t kSal = 16;
inline constexpr std::size_t kIv = 16;
inline constexpr std::size_t kHmac = 64;
inline constexpr std::size_t kClave = 32;
inline constexpr int kIteraciones = 256000;

// "SQLite format 3" and its zero byte: how a plain database starts.
inline constexpr std::array<unsigned char, 16> kMagia = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                                        'o', 'r', 'm', 'a', 't', ' ', '3', 0};

using Sal = std::array<unsigned char, kSal>;

class Cifra {
 public:
  // Derives the keys from `texto` (the key as the key pragma received it). The salt is
  // the one in an x'<96 hex>' key, else `sal_archivo` (the file's first 16 bytes),
  // else a fresh random one (a new file).
  static plataforma::Resultado<std::unique_ptr<Cifra>> crear(std::string_view texto,
                                                             const std::optional<Sal>& sal_archivo);
  ~Cifra();
  Cifra(const Cifra&) = delete;
  Cifra& operator=(const Cifra&) = delete;

  const Sal& sal() const { return sal_; }

  // Encrypts one 4096-byte page image into `salida` (which must not alias `plano`).
  [[nodiscard]] bool cifrar(std::uint32_t pgno, const unsigned char* plano, unsigned char* salida);
  // Verifies and decrypts one page; page 1 gets the plain-database signature back in
  // place of the salt. False (and `salida` unspecified) when the page does not verify.
  [[nodiscard]] bool descifrar(std::uint32_t pgno, const unsigned char* cifrado,
                               unsigned char* salida);

 private:
  Cifra() = default;
  bool hmac(std::uint32_t pgno, const unsigned char* pagina, unsigned char* salida);
  bool iniciar();

  bool nuevo_iv(unsigned char* iv);

  std::mutex mutex_;  // guards the three OpenSSL contexts and the IV pool
  // Random bytes drawn in bulk: one RAND_bytes call per 256 page writes, not per page.
  std::array<unsigned char, 4096> azar_{};
  std::size_t usado_ = sizeof(azar_);
  std::array<unsigned char, kClave> clave_{};
  std::array<unsigned char, kClave> clave_hmac_{};
  Sal sal_{};
  EVP_CIPHER_CTX* cifrador_ = nullptr;
  EVP_CIPHER_CTX* descifrador_ = nullptr;
  EVP_MAC_CTX* mac_ = nullptr;
};

// Parses an x'<hex>' key text of exactly `bytes` bytes; nothing when it is not one.
bool leer_hex_crudo(std::string_view texto, unsigned char* salida, std::size_t bytes);

}  // namespace tl_db::codec
