// Hex, the key-state flag, subkeys and envelopes. The key store lives in
// reposo_llavero.cpp and the durable replace in reposo_atomico.cpp.
#include "almacen/reposo.h"
#include "almacen/reposo_interno.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <atomic>
#include <cstring>
#include <string>
#include <memory>

namespace reposo {

using plataforma::fallo;

namespace {

// Derives subkeys from a master key and seals or opens byte envelopes with AES-256-GCM. The
// container functions derive a subkey for the call, pass it to the envelope functions and wipe it;
// those decode it from hex, bind the header and the caller's context into the tag, and return
// bytes or a failure. Apart from that, a process-wide flag records once how the key store fared,
// and the database gate judges the state it is given. Decoded keys are wiped on every return path,
// and a failed OpenSSL call also clears that library's error queue.
constexpr std::size_t kLargoSubclave = 32;

// Wipes a byte buffer when the scope ends, on every path.
class Borrador {
 public:
  // Keeps a reference, so it must be declared after the buffer it guards: locals are destroyed in
  // reverse order, and the wipe then runs while the buffer still exists.
  explicit Borrador(Bytes& b) : b_(b) {}
  ~Borrador() {
    if (!b_.empty()) OPENSSL_cleanse(b_.data(), b_.size());
  }
  Borrador(const Borrador&) = delete;
  Borrador& operator=(const Borrador&) = delete;

 private:
  Bytes& b_;
};

// Lets `Cifrado` release the context on every return; `EVP_CIPHER_CTX_free` also clears the key
// material held inside it.
struct LiberarCifrado {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cifrado = std::unique_ptr<EVP_CIPHER_CTX, LiberarCifrado>;

// Value of one digit, so 'b' gives 11. Uppercase gives -1 like any other character, which is what
// makes the callers refuse it.
int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The subkey's 32 bytes, or the decoder's / the length text.
Resultado<Bytes> decodificar_subclave(std::string_view subclave) {
  auto bytes = decodificar_hex(subclave);
  if (!bytes) return bytes;
  // AES-256 takes its key as a bare pointer and reads 32 bytes from it, so a shorter buffer would
  // be read past its end. 64 digits pass; 62 decode to 31 bytes and are wiped and refused.
  if (bytes->size() != kLargoSubclave) {
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return fallo("la subclave de reposo no mide 32 bytes");
  }
  return bytes;
}

// One text for every cause, because a failed GCM tag does not tell a wrong key from altered bytes
// or another context.
constexpr std::string_view kNoAbre =
    "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo";
constexpr std::string_view kNoSePreparaApertura = "no se pudo preparar el descifrado del sobre de reposo";

// 0: unset, 1: success, 2: failure.
std::atomic<int> g_llavero_ok{0};

}  // namespace

// Overwrites the characters but leaves the length as it was. `OPENSSL_cleanse` is used because a
// plain `memset` on a dying buffer may be optimised away.
void borrar_texto(std::string& texto) {
  if (!texto.empty()) OPENSSL_cleanse(texto.data(), texto.size());
}

std::string_view nombre_origen(Origen origen) {
  return origen == Origen::Creada ? "Creada" : "Recuperada";
}

// The error texts carry the length at most, never a character of the key.
Vacio validar_clave_llavero(std::string_view texto) {
  if (texto.size() != kLargoClave)
    return fallo("la clave del llavero mide " + std::to_string(texto.size()) + " y debería medir " +
                 std::to_string(kLargoClave));
  for (char c : texto)
    if (valor_hex(c) < 0) return fallo("la clave del llavero no es hexadecimal en minúscula");
  return {};
}

// The first call decides for the life of the process: the exchange succeeds only from 0, so a
// later call changes nothing and returns false.
bool fijar_llavero_ok(bool ok) {
  int nada = 0;
  return g_llavero_ok.compare_exchange_strong(nada, ok ? 1 : 2);
}

std::optional<bool> llavero_ok() {
  int v = g_llavero_ok.load();
  if (v == 0) return std::nullopt;
  return v == 1;
}

// Only a recorded success passes. An unset state is refused as firmly as a failed one, with its
// own text, so skipping the key store cannot open the database.
Vacio puerta_llavero(std::optional<bool> estado) {
  if (!estado) return fallo("7a: se intentó abrir la base sin pasar por el llavero; no se abre");
  if (!*estado) return fallo("7a: la clave del llavero falló en el arranque; la base no se abre");
  return {};
}

// Two digits make a byte, high half first: "a7" is 10 << 4 | 7, or 167. Empty text and odd lengths
// are refused before anything is allocated.
Resultado<Bytes> decodificar_hex(std::string_view texto) {
  if (texto.empty() || texto.size() % 2 != 0)
    return fallo("la clave de reposo no tiene forma hexadecimal");
  Bytes b(texto.size() / 2);
  for (std::size_t i = 0; i < b.size(); ++i) {
    int alto = valor_hex(texto[2 * i]);
    int bajo = valor_hex(texto[2 * i + 1]);
    if (alto < 0 || bajo < 0) {
      // The digits before the bad one are already decoded key bytes, so they are wiped too.
      OPENSSL_cleanse(b.data(), b.size());
      return fallo("la clave de reposo no es hexadecimal en minúscula");
    }
    b[i] = static_cast<std::uint8_t>((alto << 4) | bajo);
  }
  return b;
}

// Deterministic: the same master key and purpose give the same subkey, so nothing derived has to
// be stored. The result is hex because the envelope functions take their key as text and decode it
// themselves.
Resultado<std::string> derivar_subclave(std::string_view clave_maestra, std::string_view proposito) {
  auto maestra = decodificar_hex(clave_maestra);
  if (!maestra) return fallo(maestra.error());
  Borrador borrar_maestra(*maestra);

  auto salida = hkdf_sha256(*maestra, como_bytes(kSal), como_bytes(proposito), kLargoSubclave);
  if (!salida) return fallo("no se pudo derivar la subclave de reposo");
  Borrador borrar_salida(*salida);
  return plataforma::a_hex(*salida);
}

std::optional<Bytes> hkdf_sha256(VistaBytes clave, VistaBytes sal, VistaBytes info, std::size_t largo) {
  Bytes salida(largo);
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
  // The context holds its own reference to the algorithm, so this one can go at once; a null
  // pointer is accepted.
  EVP_KDF_free(kdf);
  if (!ctx) {
    ERR_clear_error();
    return std::nullopt;
  }
  char digesto[] = "SHA256";
  auto octetos = [](const char* nombre, VistaBytes b) {
    return OSSL_PARAM_construct_octet_string(nombre, const_cast<std::uint8_t*>(b.data()), b.size());
  };
  // The parameters store pointers, not copies, so `digesto` and the three views must stay alive
  // until the derive call returns. Length 0 makes OpenSSL measure the digest name itself.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digesto, 0),
      octetos(OSSL_KDF_PARAM_KEY, clave),
      octetos(OSSL_KDF_PARAM_SALT, sal),
      octetos(OSSL_KDF_PARAM_INFO, info),
      OSSL_PARAM_construct_end(),
  };
  int rc = EVP_KDF_derive(ctx, salida.data(), salida.size(), params);
  EVP_KDF_CTX_free(ctx);
  if (rc != 1) {
    ERR_clear_error();
    OPENSSL_cleanse(salida.data(), salida.size());
    return std::nullopt;
  }
  return salida;
}


// Sealing and opening must build exactly the same bytes: header, 0x1F, context. Changing the
// separator or the order would make every envelope already written fail its tag.
Bytes datos_asociados(VistaBytes cabecera, std::string_view contexto) {
  Bytes ad;
  ad.reserve(cabecera.size() + 1 + contexto.size());
  ad.insert(ad.end(), cabecera.begin(), cabecera.end());
  ad.push_back(0x1F);
  ad.insert(ad.end(), contexto.begin(), contexto.end());
  return ad;
}

Resultado<Bytes> cerrar_sobre(std::string_view subclave, std::string_view contexto, VistaBytes plano) {
  auto clave = decodificar_subclave(subclave);
  if (!clave) return clave;
  Borrador borrar_clave(*clave);

  Cifrado ctx(EVP_CIPHER_CTX_new());
  // OpenSSL takes lengths as `int`, hence the size limit. The nonce length has to be set before
  // the nonce itself is supplied further down.
  if (!ctx || plano.size() > static_cast<std::size_t>(INT32_MAX) || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kLargoNonce), nullptr) != 1) {
    ERR_clear_error();
    return fallo("no se pudo cerrar el sobre de reposo");
  }
  // A fresh nonce for each envelope: GCM loses its protection if one is repeated under the same
  // key.
  auto nonce = plataforma::bytes_aleatorios(kLargoNonce);
  if (!nonce) return fallo(nonce.error());
  const Bytes ad = datos_asociados(kCabecera, contexto);

  // Layout is header, nonce, ciphertext, tag. GCM ciphertext is as long as the plaintext, so an
  // empty plaintext gives an envelope of exactly `kLargoMinimoSobre` bytes.
  Bytes sobre(kLargoMinimoSobre + plano.size());
  std::memcpy(sobre.data(), kCabecera, kLargoCabecera);
  std::memcpy(sobre.data() + kLargoCabecera, nonce->data(), kLargoNonce);
  std::uint8_t* cifrado = sobre.data() + kLargoCabecera + kLargoNonce;
  int n = 0;
  int fin = 0;
  // The null cipher keeps the one chosen above and adds key and nonce. A null output marks
  // associated data, which must precede the plaintext. That call also sets `n`, so with an empty
  // plaintext `n` holds the associated data's length and the final offset must be 0 instead. The
  // tag can be read only after the final call.
  bool ok = EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, clave->data(), nonce->data()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &n, ad.data(), static_cast<int>(ad.size())) == 1 &&
            (plano.empty() ||
             EVP_EncryptUpdate(ctx.get(), cifrado, &n, plano.data(), static_cast<int>(plano.size())) == 1) &&
            EVP_EncryptFinal_ex(ctx.get(), cifrado + (plano.empty() ? 0 : n), &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kLargoTag),
                                cifrado + plano.size()) == 1;
  if (!ok) {
    ERR_clear_error();
    return fallo("no se pudo cerrar el sobre de reposo");
  }
  return sobre;
}

Resultado<Bytes> abrir_sobre(std::string_view subclave, std::string_view contexto, VistaBytes sobre) {
  // What lies in the envelope (no header, a tag that does not check, a size no GCM call
  // takes) fails the same way on every try; a cipher that could not be prepared (no
  // memory, no cipher in the library) is not the envelope's doing.
  using plataforma::rechazo;
  // The size check also keeps the subtraction for `n` below from wrapping around.
  if (sobre.size() < kLargoMinimoSobre || std::memcmp(sobre.data(), kCabecera, 7) != 0)
    return rechazo("el archivo no está cifrado en reposo (7b): sin sobre");
  auto clave = decodificar_subclave(subclave);
  if (!clave) return clave;
  Borrador borrar_clave(*clave);

  // Uses the header as read from the envelope, so a change to any of its bytes makes the tag fail.
  const Bytes ad = datos_asociados(sobre.first(kLargoCabecera), contexto);
  const std::uint8_t* nonce = sobre.data() + kLargoCabecera;
  const std::size_t n = sobre.size() - kLargoMinimoSobre;
  const std::uint8_t* cifrado = nonce + kLargoNonce;
  std::uint8_t tag[kLargoTag];
  std::memcpy(tag, cifrado + n, kLargoTag);
  if (n > static_cast<std::size_t>(INT32_MAX)) return rechazo(std::string(kNoAbre));

  Bytes plano(n);
  // Decryption writes plaintext before the tag is checked, so on failure the buffer may hold
  // unverified bytes; they are wiped and never returned.
  auto fracaso = [&](std::unexpected<plataforma::Fallo> f) {
    ERR_clear_error();
    if (!plano.empty()) OPENSSL_cleanse(plano.data(), plano.size());
    return f;
  };
  Cifrado ctx(EVP_CIPHER_CTX_new());
  int escrito = 0;
  int fin = 0;
  // Up to the tag, GCM checks nothing: every failure here is the library's.
  bool listo = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kLargoNonce), nullptr) == 1 &&
               EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, clave->data(), nonce) == 1 &&
               EVP_DecryptUpdate(ctx.get(), nullptr, &escrito, ad.data(), static_cast<int>(ad.size())) == 1 &&
               (n == 0 || EVP_DecryptUpdate(ctx.get(), plano.data(), &escrito, cifrado, static_cast<int>(n)) == 1) &&
               EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kLargoTag), tag) == 1;
  if (!listo) return fracaso(fallo(std::string(kNoSePreparaApertura)));
  // The tag is compared here, so this is the one cipher step whose failure is definitive.
  if (EVP_DecryptFinal_ex(ctx.get(), plano.data() + (n == 0 ? 0 : escrito), &fin) != 1)
    return fracaso(rechazo(std::string(kNoAbre)));
  return plano;
}

namespace {

// Runs `op` with the containers' subkey and wipes that text whether `op` succeeded or failed. `op`
// must not keep a reference to it.
template <class Op>
Resultado<Bytes> con_subclave_de_contenedores(std::string_view clave_maestra, Op&& op) {
  auto subclave = derivar_subclave(clave_maestra, kPropositoContenedores);
  if (!subclave) return fallo(subclave.error());
  Resultado<Bytes> r = op(*subclave);
  borrar_texto(*subclave);
  return r;
}

}  // namespace

Resultado<Bytes> cerrar_contenedor(std::string_view clave_maestra, std::string_view contexto, VistaBytes plano) {
  return con_subclave_de_contenedores(
      clave_maestra, [&](const std::string& s) { return cerrar_sobre(s, contexto, plano); });
}

// `contexto` must equal the one given when sealing; the same bytes under another context do not
// open.
Resultado<Bytes> abrir_contenedor(std::string_view clave_maestra, std::string_view contexto, VistaBytes sobre) {
  return con_subclave_de_contenedores(
      clave_maestra, [&](const std::string& s) { return abrir_sobre(s, contexto, sobre); });
}

}  // namespace reposo
