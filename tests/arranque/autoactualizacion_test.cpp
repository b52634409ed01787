/*
 * Exercises the updater's signature checks with keys generated on the spot. LlaveDePrueba plays
 * the publisher: it signs bytes and writes the public key and signature texts in the two-layer
 * Base64 layout the library reads. The tests hand those texts to the key parser and the in-memory
 * check, then to the check of a file on disk, and last to the installer that replaces a program.
 * Many refusals are compared by their exact message, so a new wording or another order of checks
 * shows up here.
 */
#include "arranque/autoactualizacion.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "herramientas/carpeta_temporal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string b64(const Bytes& b) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes at the end. A 42-byte key line needs 4 * 14 + 1 = 57; the call returns
  // 56 and the resize drops the NUL, which would otherwise end up inside the joined texts.
  std::string r(4 * ((b.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()), b.data(),
                          static_cast<int>(b.size()));
  r.resize(static_cast<std::size_t>(n));
  return r;
}
std::string b64(const std::string& s) { return b64(Bytes(s.begin(), s.end())); }

// A signing key made for the test, with the texts the update tooling publishes.
struct LlaveDePrueba {
  // The deleter is a function pointer, so it must be given even while there is no key yet.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> clave{nullptr, EVP_PKEY_free};
  Bytes id = Bytes(8);

  LlaveDePrueba() {
    // The id is the same in every instance, 1 to 8, so two keys differ only in their key pair. A
    // test can therefore get past the id comparison with the wrong key.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(i + 1);
    clave.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  }

  Bytes firmar(const Bytes& m) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                               EVP_MD_CTX_free);
    // Ed25519 hashes internally: OpenSSL wants a null digest here and the whole message in the
    // single EVP_DigestSign call below, not in pieces.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, clave.get());
    Bytes sig(64);
    std::size_t n = sig.size();
    EVP_DigestSign(ctx.get(), sig.data(), &n, m.data(), m.size());
    return sig;
  }

  std::string texto_publico() const {
    Bytes pub(32);
    std::size_t n = pub.size();
    EVP_PKEY_get_raw_public_key(clave.get(), pub.data(), &n);
    // Two algorithm letters, 8 id bytes and 32 key bytes make the 42 that the parser insists on.
    // The line is encoded alone, then again together with its comment line.
    Bytes linea = {'E', 'd'};
    linea.insert(linea.end(), id.begin(), id.end());
    linea.insert(linea.end(), pub.begin(), pub.end());
    return b64("untrusted comment: clave de prueba 0807060504030201\n" + b64(linea) + "\n");
  }

  std::string texto_firma(const Bytes& datos, const std::string& confianza = "timestamp:1",
                          bool prehash = false) const {
    // Plain mode signs the data itself under the letters Ed. With prehash the signed message is
    // the 64-byte BLAKE2b-512 digest and the letters become ED, which is how a verifier can tell
    // which of the two to check.
    Bytes mensaje = datos;
    if (prehash) {
      mensaje.resize(64);
      unsigned int n = 0;
      EVP_Digest(datos.data(), datos.size(), mensaje.data(), &n, EVP_blake2b512(), nullptr);
    }
    Bytes sig = firmar(mensaje);
    Bytes linea = {'E', prehash ? std::uint8_t('D') : std::uint8_t('d')};
    linea.insert(linea.end(), id.begin(), id.end());
    linea.insert(linea.end(), sig.begin(), sig.end());
    // The second signature covers the 64 raw signature bytes followed by the trusted comment,
    // without its label. That ties the comment to this one signature, so neither can be swapped
    // alone.
    Bytes global = sig;
    global.insert(global.end(), confianza.begin(), confianza.end());
    return b64("untrusted comment: firma\n" + b64(linea) + "\ntrusted comment: " + confianza +
               "\n" + b64(firmar(global)) + "\n");
  }
};

const Bytes kDatos = {'b', 'i', 'n', 'a', 'r', 'i', 'o', 0, 1, 2, 3};

TEST(Actualizacion, AceptaUnArchivoBienFirmadoConYSinResumen) {
  LlaveDePrueba llave;
  auto clave = lib::leer_clave_actualizacion(llave.texto_publico());
  ASSERT_TRUE(clave.has_value()) << clave.error();
  EXPECT_TRUE(lib::verificar_firma(kDatos, llave.texto_firma(kDatos), *clave).has_value());
  EXPECT_TRUE(
      lib::verificar_firma(kDatos, llave.texto_firma(kDatos, "t", true), *clave).has_value());
}

TEST(Actualizacion, RechazaLoAlterado) {
  LlaveDePrueba llave, otra;
  auto clave = *lib::leer_clave_actualizacion(llave.texto_publico());
  Bytes alterado = kDatos;
  // Flips the lowest bit of the 'a' (0x61 becomes 0x60), keeping the length; the other variant
  // keeps the content and adds a zero byte.
  alterado[3] ^= 1;
  Bytes mas_largo = kDatos;
  mas_largo.push_back(0);
  const std::string buena = llave.texto_firma(kDatos);

  // The trusted comment changed after signing.
  Bytes crudo;
  {
    std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                       EVP_ENCODE_CTX_free);
    // Decoding yields at most three bytes per four characters, so the text's own size is room
    // enough. The real length is what the update wrote plus what the final call added.
    crudo.resize(buena.size());
    int n = 0, m = 0;
    EVP_DecodeInit(ctx.get());
    EVP_DecodeUpdate(ctx.get(), crudo.data(), &n, reinterpret_cast<const unsigned char*>(buena.data()),
                     static_cast<int>(buena.size()));
    EVP_DecodeFinal(ctx.get(), crudo.data() + n, &m);
    crudo.resize(static_cast<std::size_t>(n + m));
  }
  std::string texto(crudo.begin(), crudo.end());
  // 11 is the length of "timestamp:1", the default of texto_firma. Only the comment changes, so
  // the data signature still holds and the refusal has to come from the second one.
  texto.replace(texto.find("timestamp:1"), 11, "timestamp:2");

  struct Caso {
    const char* que;
    Bytes datos;
    std::string firma;
    std::string error;
  };
  const Caso casos[] = {
      {"un byte cambiado", alterado, buena, "la actualización no coincide con su firma"},
      {"un byte de más", mas_largo, buena, "la actualización no coincide con su firma"},
      {"firmado por otra llave con el mismo id", kDatos, otra.texto_firma(kDatos),
       "la actualización no coincide con su firma"},
      {"comentario de confianza cambiado", kDatos, b64(texto),
       "el comentario de confianza de la firma no coincide con su firma"},
      {"firma que no es Base64", kDatos, "%%%%",
       "la firma de la actualización no es válida: no es Base64"},
      {"firma vacía", kDatos, "", "la firma de la actualización no es válida: no es Base64"},
      {"firma de dos líneas", kDatos, b64(std::string("a\nb\n")),
       "la firma de la actualización no es válida: no tiene cuatro líneas"},
  };
  for (const auto& c : casos) {
    auto r = lib::verificar_firma(c.datos, c.firma, clave);
    ASSERT_FALSE(r.has_value()) << c.que;
    EXPECT_EQ(r.error(), c.error) << c.que;
  }

  LlaveDePrueba otro_id;
  // This signer differs in both key and id. Expecting the message about another key, not the
  // mismatch one, fixes that the id is compared before the signature.
  otro_id.id[0] = 9;
  auto r = lib::verificar_firma(kDatos, otro_id.texto_firma(kDatos), clave);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la firma de la actualización es de otra clave");
}

TEST(Actualizacion, ClavesMalFormadas) {
  // Right letters but only 5 bytes, so the length is what fails. The next one has the full 42
  // bytes and the wrong letters: R and W are how a correct line begins once encoded, not its raw
  // bytes.
  Bytes corta = {'E', 'd', 1, 2, 3};
  Bytes otra_alg(42, 0);
  otra_alg[0] = 'R';
  otra_alg[1] = 'W';
  const std::pair<std::string, std::string> casos[] = {
      {"", "no es Base64"},
      {"no base64!", "no es Base64"},
      {b64(std::string("una sola linea\n")), "no tiene dos líneas"},
      {b64("comentario\n" + b64(Bytes(42, 0)) + "\n"), "falta el comentario"},
      {b64("untrusted comment: x\n" + b64(corta) + "\n"), "la línea de la clave no tiene 42 bytes"},
      {b64("untrusted comment: x\n" + b64(otra_alg) + "\n"), "el algoritmo no es Ed"},
  };
  for (const auto& [texto, motivo] : casos) {
    auto r = lib::leer_clave_actualizacion(texto);
    ASSERT_FALSE(r.has_value()) << texto;
    EXPECT_EQ(r.error(), "la clave de actualizaciones no es válida: " + motivo);
  }
}

TEST(Actualizacion, VerificaElArchivoDescargado) {
  LlaveDePrueba llave;
  herramientas::CarpetaTemporal carpeta;
  std::string ruta = carpeta / "descarga-actualizacion.bin";
  {
    std::ofstream f(ruta, std::ios::binary);
    f.write(reinterpret_cast<const char*>(kDatos.data()), static_cast<std::streamsize>(kDatos.size()));
  }
  const std::string firma = llave.texto_firma(kDatos);
  EXPECT_TRUE(lib::verificar_actualizacion(ruta, firma, llave.texto_publico()).has_value());
  {
    // Opening for reading and writing keeps the rest of the file, where writing alone would
    // truncate it. Just the first byte changes, 'b' to 'B', and the closing brace flushes it
    // before the check reads the file.
    std::fstream f(ruta, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(0);
    f.put('B');
  }
  auto r = lib::verificar_actualizacion(ruta, firma, llave.texto_publico());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la actualización no coincide con su firma");
  std::remove(ruta.c_str());
  // With the file gone the check must fail too, even though the signature and key are good; the
  // message is left open.
  EXPECT_FALSE(lib::verificar_actualizacion(ruta, firma, llave.texto_publico()).has_value());
}

std::string leer(const std::string& ruta) {
  // A file that cannot be opened reads as an empty string, so a vanished program fails the
  // comparisons below instead of matching.
  std::ifstream f(ruta, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void escribir(const std::string& ruta, const std::string& texto) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << texto;
}

TEST(Actualizacion, SoloSeInstalaLoQuePasaLaFirma) {
  LlaveDePrueba llave;
  herramientas::CarpetaTemporal carpeta;
  const std::string programa = carpeta / "programa-instalado";
  const std::string descarga = carpeta / "programa-descargado";
  escribir(programa, "versión vieja");
  ::chmod(programa.c_str(), 0755);
  const std::string nuevo = "versión nueva";
  // Signed over the new text without the "!" that the first download carries, so the same
  // signature refuses that one and accepts the second.
  const std::string firma = llave.texto_firma(Bytes(nuevo.begin(), nuevo.end()));

  // A tampered download leaves the program as it was, with no partial file beside it.
  escribir(descarga, nuevo + "!");
  auto r = lib::instalar_actualizacion(descarga, firma, llave.texto_publico(), programa);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la actualización no coincide con su firma");
  EXPECT_EQ(leer(programa), "versión vieja");
  EXPECT_FALSE(std::filesystem::exists(carpeta / ".programa-instalado.parcial"));

  escribir(descarga, nuevo);
  r = lib::instalar_actualizacion(descarga, firma, llave.texto_publico(), programa);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(leer(programa), nuevo);
  struct stat st {};
  ASSERT_EQ(::stat(programa.c_str(), &st), 0);
  // The replaced program must still be executable, with the 0755 set on the old one; the
  // downloaded file was never given that mode here.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(std::filesystem::exists(carpeta / ".programa-instalado.parcial"));

  // A missing target is a failure, not a fresh install.
  auto sin = lib::instalar_actualizacion(descarga, firma, llave.texto_publico(), carpeta / "no-existe");
  ASSERT_FALSE(sin.has_value());
  // Only the start of the message is fixed, since the rest depends on the path.
  EXPECT_TRUE(sin.error().starts_with("no se pudo instalar la actualización en ")) << sin.error();
  std::remove(programa.c_str());
  std::remove(descarga.c_str());
}

}  // namespace
