// OpenSSL with none of its algorithms at hand while the value lives: every fetch from
// the default library context (ciphers, digests, the key derivation) asks for a
// provider that does not exist, and fails as it does when OpenSSL cannot allocate. The
// operations that need it then fail for a reason that lies in none of their inputs,
// whoever runs the test (root too). It goes back to no default properties, which is
// what a process has unless its OpenSSL configuration sets some.
#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>

namespace herramientas {

class OpenSSLSinAlgoritmos {
 public:
  OpenSSLSinAlgoritmos() : activo_(EVP_set_default_properties(nullptr, "provider=ninguno") == 1) {}
  ~OpenSSLSinAlgoritmos() {
    if (activo_) EVP_set_default_properties(nullptr, "");
    ERR_clear_error();
  }
  OpenSSLSinAlgoritmos(const OpenSSLSinAlgoritmos&) = delete;
  OpenSSLSinAlgoritmos& operator=(const OpenSSLSinAlgoritmos&) = delete;

  bool activo() const { return activo_; }

 private:
  bool activo_;
};

}  // namespace herramientas
