// The page codec on OpenSSL 3 (EVP ciphers, EVP_MAC HMAC, PBKDF2, RAND_bytes).
#include "tl_db/cifra.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>

namespace tl_db::codec {
namespace {

using plataforma::fallo;

constexpr std::size_t kUtil = kPagina - kReserva;  // 4016 encrypted bytes on a page

// The algorithms are fetched once: implicit fetches on every init are slow.
struct Algoritmos {
  EVP_CIPHER* aes = nullptr;
  EVP_MAC* hmac = nullptr;
  Algoritmos() {
    aes = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  }
};
const Algoritmos& algoritmos() {
  static const Algoritmos a;
  return a;
}

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Wipes a small key buffer when it goes.
template <std::size_t N>
struct Borrable {
  std::array<unsigned char, N> b{};
  ~Borrable() { OPENSSL_cleanse(b.data(), b.size()); }
};

}  // namespace

bool leer_hex_crudo(std::string_view texto, unsigned char* salida, std::size_t bytes) {
  if (texto.size() != bytes * 2 + 3) return false;
  if ((texto[0] != 'x' && texto[0] != 'X') || texto[1] != '\'' || texto.back() != '\'')
    return false;
  for (std::size_t i = 0; i < bytes; ++i) {
    int alto = valor_hex(texto[2 + 2 * i]);
    int bajo = valor_hex(texto[3 + 2 * i]);
    if (alto < 0 || bajo < 0) {
      OPENSSL_cleanse(salida, bytes);
      return false;
    }
    salida[i] = static_cast<unsigned char>(alto * 16 + bajo);
  }
  return true;
}

plataforma::Resultado<std::unique_ptr<Cifra>> Cifra::crear(std::string_view texto,
                                                           const std::optional<Sal>& sal_archivo) {
  std::unique_ptr<Cifra> c(new Cifra());
  Borrable<kClave + kSal> crudo;
  if (leer_hex_crudo(texto, crudo.b.data(), kClave + kSal)) {
    std::memcpy(c->clave_.data(), crudo.b.data(), kClave);
    std::memcpy(c->sal_.data(), crudo.b.data() + kClave, kSal);
  } else {
    if (sal_archivo) {
      c->sal_ = *sal_archivo;
    } else if (RAND_bytes(c->sal_.data(), static_cast<int>(kSal)) != 1) {
      return fallo("codec: sin azar para la sal");
    }
    if (leer_hex_crudo(texto, crudo.b.data(), kClave)) {
      std::memcpy(c->clave_.data(), crudo.b.data(), kClave);
    } else if (PKCS5_PBKDF2_HMAC(texto.data(), static_cast<int>(texto.size()), c->sal_.data(),
                                 static_cast<int>(kSal), kIteraciones, EVP_sha512(),
                                 static_cast<int>(kClave), c->clave_.data()) != 1) {
      return fallo("codec: la derivación de la clave falló");
    }
  }
  Sal sal_hmac = c->sal_;
  for (auto& b : sal_hmac) b ^= 0x3a;
  if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(c->clave_.data()), static_cast<int>(kClave),
                        sal_hmac.data(), static_cast<int>(kSal), 2, EVP_sha512(),
                        static_cast<int>(kClave), c->clave_hmac_.data()) != 1)
    return fallo("codec: la derivación de la clave HMAC falló");
  if (!c->iniciar()) return fallo("codec: OpenSSL no preparó el cifrado");
  return c;
}

bool Cifra::iniciar() {
  const Algoritmos& a = algoritmos();
  if (a.aes == nullptr || a.hmac == nullptr) return false;
  cifrador_ = EVP_CIPHER_CTX_new();
  descifrador_ = EVP_CIPHER_CTX_new();
  mac_ = EVP_MAC_CTX_new(a.hmac);
  if (!cifrador_ || !descifrador_ || !mac_) return false;
  if (EVP_EncryptInit_ex2(cifrador_, a.aes, clave_.data(), nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(cifrador_, 0) != 1)
    return false;
  if (EVP_DecryptInit_ex2(descifrador_, a.aes, clave_.data(), nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(descifrador_, 0) != 1)
    return false;
  char sha512[] = "SHA512";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, sha512, 0),
                         OSSL_PARAM_construct_end()};
  return EVP_MAC_init(mac_, clave_hmac_.data(), kClave, params) == 1;
}

Cifra::~Cifra() {
  EVP_CIPHER_CTX_free(cifrador_);
  EVP_CIPHER_CTX_free(descifrador_);
  EVP_MAC_CTX_free(mac_);
  OPENSSL_cleanse(clave_.data(), clave_.size());
  OPENSSL_cleanse(clave_hmac_.data(), clave_hmac_.size());
}

// HMAC over the ciphertext and IV (contiguous in the page) and the LE page number.
bool Cifra::hmac(std::uint32_t pgno, const unsigned char* pagina, unsigned char* salida) {
  const std::size_t desde = pgno == 1 ? kSal : 0;
  const unsigned char le[4] = {static_cast<unsigned char>(pgno), static_cast<unsigned char>(pgno >> 8),
                               static_cast<unsigned char>(pgno >> 16),
                               static_cast<unsigned char>(pgno >> 24)};
  std::size_t largo = 0;
  return EVP_MAC_init(mac_, nullptr, 0, nullptr) == 1 &&
         EVP_MAC_update(mac_, pagina + desde, kUtil - desde + kIv) == 1 &&
         EVP_MAC_update(mac_, le, sizeof le) == 1 && EVP_MAC_final(mac_, salida, &largo, kHmac) == 1 &&
         largo == kHmac;
}

bool Cifra::cifrar(std::uint32_t pgno, const unsigned char* plano, unsigned char* salida) {
  std::lock_guard<std::mutex> cerrojo(mutex_);
  const std::size_t desde = pgno == 1 ? kSal : 0;
  unsigned char* reserva = salida + kUtil;
  // The reserve is the IV (random for every write) and then the HMAC.
  if (!nuevo_iv(reserva)) return false;
  int n1 = 0, n2 = 0;
  if (EVP_EncryptInit_ex2(cifrador_, nullptr, nullptr, reserva, nullptr) != 1 ||
      EVP_EncryptUpdate(cifrador_, salida + desde, &n1, plano + desde,
                        static_cast<int>(kUtil - desde)) != 1 ||
      EVP_EncryptFinal_ex(cifrador_, salida + desde + n1, &n2) != 1 ||
      static_cast<std::size_t>(n1 + n2) != kUtil - desde)
    return false;
  if (pgno == 1) std::memcpy(salida, sal_.data(), kSal);
  return hmac(pgno, salida, reserva + kIv);
}

bool Cifra::nuevo_iv(unsigned char* iv) {
  if (usado_ + kIv > azar_.size()) {
    if (RAND_bytes(azar_.data(), static_cast<int>(azar_.size())) != 1) return false;
    usado_ = 0;
  }
  std::memcpy(iv, azar_.data() + usado_, kIv);
  usado_ += kIv;
  return true;
}

bool Cifra::descifrar(std::uint32_t pgno, const unsigned char* cifrado, unsigned char* salida) {
  std::lock_guard<std::mutex> cerrojo(mutex_);
  unsigned char esperado[kHmac];
  if (!hmac(pgno, cifrado, esperado)) return false;
  if (CRYPTO_memcmp(esperado, cifrado + kUtil + kIv, kHmac) != 0) return false;
  const std::size_t desde = pgno == 1 ? kSal : 0;
  int n1 = 0, n2 = 0;
  if (EVP_DecryptInit_ex2(descifrador_, nullptr, nullptr, cifrado + kUtil, nullptr) != 1 ||
      EVP_DecryptUpdate(descifrador_, salida + desde, &n1, cifrado + desde,
                        static_cast<int>(kUtil - desde)) != 1 ||
      EVP_DecryptFinal_ex(descifrador_, salida + desde + n1, &n2) != 1 ||
      static_cast<std::size_t>(n1 + n2) != kUtil - desde)
    return false;
  if (pgno == 1) std::memcpy(salida, kMagia.data(), kSal);
  std::memcpy(salida + kUtil, cifrado + kUtil, kReserva);
  return true;
}

}  // namespace tl_db::codec
