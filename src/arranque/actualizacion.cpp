/*
 * Checks an update's bytes against an Ed25519 signature and public key written in the minisign
 * text layout, each wrapped once more in Base64. The key is decoded first; the signature text is
 * then split into its four lines, its key id is matched with the key's, and two signatures are
 * verified: one over the data and one over the trusted comment. Every step that fails ends the
 * check with its own text, so success is reached only past both verifications.
 */
#include "arranque/actualizacion.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace lib {
namespace {

using Bytes = std::vector<std::uint8_t>;
using plataforma::fallo;

constexpr std::size_t kFirmaBytes = 64;

// Strict standard-alphabet Base64 through OpenSSL's decoder.
std::optional<Bytes> base64(std::string_view t) {
  // Padded Base64 comes in groups of four, so any other length is refused, and so is an empty
  // text.
  if (t.empty() || t.size() % 4 != 0) return std::nullopt;
  for (char c : t) {
    // OpenSSL's decoder skips white space by itself; this test is what makes the decoding strict,
    // refusing line feeds and spaces too.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') {
      return std::nullopt;
    }
  }
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                     EVP_ENCODE_CTX_free);
  if (!ctx) return std::nullopt;
  // Three bytes per group of four, with three to spare. The 100 characters of a signature line get
  // 78 bytes of room and decode to 74.
  Bytes salida(t.size() / 4 * 3 + 3);
  int n = 0, m = 0;
  EVP_DecodeInit(ctx.get());
  if (EVP_DecodeUpdate(ctx.get(), salida.data(), &n,
                       reinterpret_cast<const unsigned char*>(t.data()),
                       static_cast<int>(t.size())) < 0) {
    return std::nullopt;
  }
  if (EVP_DecodeFinal(ctx.get(), salida.data() + n, &m) < 0) return std::nullopt;
  // The decoder leaves out the bytes that padding stands for, so the true length is the sum of
  // both counts and not the room reserved.
  salida.resize(static_cast<std::size_t>(n + m));
  return salida;
}

// Splits a text into lines that each end in "\n" (a final "\r" is dropped).
std::optional<std::vector<std::string>> lineas(const Bytes& b) {
  std::string t(b.begin(), b.end());
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t fin = t.find('\n', i);
    if (fin == std::string::npos) fin = t.size();  // a last line without its feed
    std::string l = t.substr(i, fin - i);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.push_back(std::move(l));
    // Stepping past the feed ends the loop after a final one, so `a\nb\n` and `a\nb` both give two
    // lines. An empty line in the middle is kept and counts towards the line totals the callers
    // demand.
    i = fin + 1;
  }
  return r;
}

// Any failure, from a key that cannot be loaded to a wrong signature, answers false.
bool verificar_ed25519(const std::array<std::uint8_t, 32>& publica,
                       std::span<const std::uint8_t> mensaje, std::span<const std::uint8_t> firma) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> clave(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publica.data(), publica.size()),
      EVP_PKEY_free);
  if (!clave) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing; OpenSSL requires a null one here and
  // takes the message in a single call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, clave.get()) != 1) {
    return false;
  }
  // Only 1 means a match: 0 is a mismatch and negative values are errors, so the result must not
  // be used as a plain truth value.
  return EVP_DigestVerify(ctx.get(), firma.data(), firma.size(), mensaje.data(), mensaje.size()) ==
         1;
}

std::optional<Bytes> blake2b512(std::span<const std::uint8_t> datos) {
  Bytes d(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_Digest(datos.data(), datos.size(), d.data(), &n, EVP_blake2b512(), nullptr) != 1) {
    return std::nullopt;
  }
  d.resize(n);
  return d;
}

}  // namespace

// The decoded text holds a comment line and a Base64 line of 42 bytes: 2 for the algorithm, 8 for
// the key id and 32 for the public key.
plataforma::Resultado<ClaveActualizacion> leer_clave_actualizacion(std::string_view texto) {
  const std::string paso = "la clave de actualizaciones no es válida: ";
  auto exterior = base64(texto);
  if (!exterior) return fallo(paso + "no es Base64");
  auto ls = lineas(*exterior);
  if (!ls || ls->size() != 2) return fallo(paso + "no tiene dos líneas");
  if (!(*ls)[0].starts_with("untrusted comment:")) return fallo(paso + "falta el comentario");
  auto bytes = base64((*ls)[1]);
  if (!bytes || bytes->size() != 42) return fallo(paso + "la línea de la clave no tiene 42 bytes");
  // The key says `Ed` even when its signatures are of the prehashed kind, `ED`; that choice is
  // read from the signature alone.
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fallo(paso + "el algoritmo no es Ed");
  ClaveActualizacion c;
  std::copy_n(bytes->begin() + 2, 8, c.id.begin());
  std::copy_n(bytes->begin() + 10, 32, c.publica.begin());
  return c;
}

plataforma::Vacio verificar_firma(std::span<const std::uint8_t> datos, std::string_view firma,
                                  const ClaveActualizacion& clave) {
  const std::string paso = "la firma de la actualización no es válida: ";
  auto exterior = base64(firma);
  if (!exterior) return fallo(paso + "no es Base64");
  auto ls = lineas(*exterior);
  if (!ls || ls->size() != 4) return fallo(paso + "no tiene cuatro líneas");
  const auto& l = *ls;
  const std::string kConfianza = "trusted comment: ";
  if (!l[0].starts_with("untrusted comment:") || !l[2].starts_with(kConfianza)) {
    return fallo(paso + "faltan sus comentarios");
  }
  auto firma_bytes = base64(l[1]);
  // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature, so the
  // offsets 2 and 10 used below are in range only after this test.
  if (!firma_bytes || firma_bytes->size() != 2 + 8 + kFirmaBytes) {
    return fallo(paso + "la línea de la firma no tiene 74 bytes");
  }
  auto global = base64(l[3]);
  if (!global || global->size() != kFirmaBytes) {
    return fallo(paso + "la firma del comentario no tiene 64 bytes");
  }
  const Bytes& f = *firma_bytes;
  // `ED` signs the BLAKE2b-512 digest of the data, `Ed` the data itself. The case of the second
  // letter is the whole difference.
  bool prehash = f[0] == 'E' && f[1] == 'D';
  if (!prehash && !(f[0] == 'E' && f[1] == 'd')) return fallo(paso + "algoritmo desconocido");
  // Comparing ids first tells a signature made with another key apart from data that was altered,
  // which would otherwise both end in the same mismatch.
  if (!std::equal(clave.id.begin(), clave.id.end(), f.begin() + 2)) {
    return fallo("la firma de la actualización es de otra clave");
  }
  std::span<const std::uint8_t> sig(f.data() + 10, kFirmaBytes);

  // Declared outside the branch because `mensaje` only views it and must stay valid until the
  // verification.
  std::optional<Bytes> resumen;
  std::span<const std::uint8_t> mensaje = datos;
  if (prehash) {
    resumen = blake2b512(datos);
    if (!resumen) return fallo(paso + "no se pudo resumir el archivo");
    mensaje = *resumen;
  }
  if (!verificar_ed25519(clave.publica, mensaje, sig)) {
    return fallo("la actualización no coincide con su firma");
  }
  // The second signature covers the 64 bytes of the first followed by the comment without its
  // prefix, which binds the comment to this very signature. A comment moved from another signature
  // therefore does not verify.
  Bytes firmado(sig.begin(), sig.end());
  std::string comentario = l[2].substr(kConfianza.size());
  firmado.insert(firmado.end(), comentario.begin(), comentario.end());
  if (!verificar_ed25519(clave.publica, firmado, *global)) {
    return fallo("el comentario de confianza de la firma no coincide con su firma");
  }
  return {};
}

plataforma::Vacio verificar_actualizacion(const std::string& ruta, std::string_view firma,
                                          std::string_view clave_base64) {
  // The key is parsed before the file is opened, so a bad key is reported without reading a
  // possibly large update.
  auto clave = leer_clave_actualizacion(clave_base64);
  if (!clave) return fallo(clave.error());
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return fallo("no se pudo leer la actualización " + ruta);
  // The whole file is held in memory, since the verification takes its message in one piece.
  Bytes datos((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return fallo("no se pudo leer la actualización " + ruta);
  return verificar_firma(datos, firma, *clave);
}

}  // namespace lib
