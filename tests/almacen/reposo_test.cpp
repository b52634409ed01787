// Hex, subkeys, envelopes, the key-state flag and the durable replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "almacen/reposo.h"
#include "almacen/reposo_interno.h"
#include "herramientas/requisitos.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/openssl_sin_algoritmos.h"

namespace fs = std::filesystem;
using reposo::Bytes;

namespace {

// The 32 bytes 0x00..0x1f as hex, the master key of the shared check vectors.
const std::string kMaestra = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Copies the text's bytes as they are. A literal passed directly ends at its first NUL; a
// std::string keeps the NULs inside it.
Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }

// For literals known to be valid hex only: the result is dereferenced without asking whether
// decoding worked.
Bytes desde_hex(std::string_view h) { return *reposo::decodificar_hex(h); }

// The containers subkey as 64 hex characters. Derivation is deterministic, so each call gives the
// same text and a test may seal with one call and open with another.
std::string subclave_de_prueba() { return *reposo::derivar_subclave(kMaestra, reposo::kPropositoContenedores); }

using herramientas::CarpetaTemporal;

// Binary mode and a whole-buffer copy keep NULs and 0xff bytes intact. A file that cannot be
// opened reads as an empty string, not as an error.
std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The stream closes on return, so the bytes are there for a child
// process started afterwards.
void escribir(const fs::path& p, std::string_view datos) {
  std::ofstream f(p, std::ios::binary);
  f.write(datos.data(), static_cast<std::streamsize>(datos.size()));
}

// Looks at entry names directly inside the folder, without descending. The hyphen matters:
// "de-aqui.7b" does not count, while a link whose name carries ".7b-" does, whatever it points to.
bool hay_temporales(const fs::path& carpeta) {
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().filename().string().find(".7b-") != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(Hex, CodificaEnMinusculaConCeros) {
  // 0x00 and 0x10 show that both digits of a byte are written even when one is zero; 0xAB shows
  // the lower case.
  const Bytes bytes = {0x00, 0xAB, 0x10};
  EXPECT_EQ(plataforma::a_hex(bytes), "00ab10");
  EXPECT_EQ(plataforma::a_hex({}), "");
  EXPECT_EQ(reposo::decodificar_hex("00ab10").value(), bytes);
}

TEST(Hex, RechazaLoQueNoEsHexEnMinuscula) {
  const std::string forma = "la clave de reposo no tiene forma hexadecimal";
  const std::string alfabeto = "la clave de reposo no es hexadecimal en minúscula";
  // Empty or odd-length text fails on its form; text of even length goes on to the alphabet. The
  // last case is four bytes, two digits and one two-byte letter, so its length passes and the
  // letter is what gets rejected.
  const struct {
    std::string texto, error;
  } casos[] = {{"", forma}, {"abc", forma}, {"AB", alfabeto}, {"0g", alfabeto}, {"0 ", alfabeto}, {"ab\xc3\xa1", alfabeto}};
  for (const auto& c : casos) {
    auto r = reposo::decodificar_hex(c.texto);
    ASSERT_FALSE(r) << c.texto;
    EXPECT_EQ(r.error(), c.error) << c.texto;
  }
}

TEST(ClaveLlavero, ValidaLargoYAlfabeto) {
  const std::string alfabeto = "la clave del llavero no es hexadecimal en minúscula";
  // An empty error marks the one key that must be accepted. The alphabet cases all measure exactly
  // 64 bytes, so they can fail on nothing but their characters.
  const struct {
    std::string texto, error;
  } casos[] = {
      {kMaestra, ""},
      {kMaestra.substr(1), "la clave del llavero mide 63 y debería medir 64"},
      {kMaestra + "0", "la clave del llavero mide 65 y debería medir 64"},
      {"", "la clave del llavero mide 0 y debería medir 64"},
      {std::string(64, 'A'), alfabeto},
      {std::string(63, 'a') + "g", alfabeto},
      // The length counts bytes: 62 ASCII digits and one two-byte letter are 64 bytes.
      {std::string(62, 'a') + "\xc3\xa1", alfabeto},
  };
  for (const auto& c : casos) {
    auto r = reposo::validar_clave_llavero(c.texto);
    // Success is mapped to the empty string, so one comparison covers the accepted key and each
    // rejection.
    EXPECT_EQ(r ? "" : r.error(), c.error) << c.texto;
  }
}

TEST(Subclave, HkdfDelRfc5869CasoUno) {
  // The arguments are input key, salt, info and output length. SHA-256 yields 32 bytes a round, so
  // 42 bytes need a second round cut to 10, which also exercises the chaining between rounds.
  auto okm = reposo::hkdf_sha256(Bytes(22, 0x0b), desde_hex("000102030405060708090a0b0c"),
                                 desde_hex("f0f1f2f3f4f5f6f7f8f9"), 42);
  ASSERT_TRUE(okm);
  EXPECT_EQ(plataforma::a_hex(*okm),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

TEST(Subclave, VectoresDeLosDosPropositos) {
  // Fixed outputs for the same master key under two purposes. If either changes, envelopes sealed
  // under the old subkey no longer open, so a failure here means a break in the stored format and
  // not a value to refresh.
  EXPECT_EQ(reposo::derivar_subclave(kMaestra, reposo::kPropositoSesionCanal).value(),
            "2040e91a340425bdbb42e670a57fad05fc826b96362a335570fccfd809162369");
  EXPECT_EQ(reposo::derivar_subclave(kMaestra, reposo::kPropositoContenedores).value(),
            "e5ba79f6b8420eafb7ff4adc5a5a96f9a28c773a02a061ee5f2cedb948901983");
}

TEST(Subclave, PasaLosErroresDelDecodificador) {
  // "abc" has an odd length and the 64 capitals have the right form but the wrong alphabet. Each
  // text comes from decoding the master key, and derivation hands it on unchanged.
  EXPECT_EQ(reposo::derivar_subclave("abc", "x").error(), "la clave de reposo no tiene forma hexadecimal");
  EXPECT_EQ(reposo::derivar_subclave(std::string(64, 'F'), "x").error(),
            "la clave de reposo no es hexadecimal en minúscula");
}

TEST(Sobre, DisposicionYVueltaCompleta) {
  const std::string sub = subclave_de_prueba();
  // Empty text gives the smallest envelope, 36 bytes, and 70000 bytes goes past what a 16-bit
  // length could count.
  for (std::string plano : {std::string(), std::string("hola"), std::string(70000, 'x')}) {
    auto sobre = reposo::cerrar_sobre(sub, "documentos/a.pdf", reposo::como_bytes(plano));
    ASSERT_TRUE(sobre) << sobre.error();
    // The 36 bytes are 8 of header, 12 of nonce and 16 of tag; the ciphertext sits between nonce
    // and tag and is as long as the plain text. "hola" therefore seals to 40 bytes.
    ASSERT_EQ(sobre->size(), 36 + plano.size());
    EXPECT_EQ(Bytes(sobre->begin(), sobre->begin() + 8), Bytes(std::begin(reposo::kCabecera), std::end(reposo::kCabecera)));
    auto abierto = reposo::abrir_sobre(sub, "documentos/a.pdf", *sobre);
    ASSERT_TRUE(abierto) << abierto.error();
    EXPECT_EQ(*abierto, b(plano));
  }
}

TEST(Sobre, CadaCierreLlevaSuNonce) {
  const std::string sub = subclave_de_prueba();
  auto uno = reposo::cerrar_sobre(sub, "medio:x", reposo::como_bytes("igual"));
  auto otro = reposo::cerrar_sobre(sub, "medio:x", reposo::como_bytes("igual"));
  ASSERT_TRUE(uno && otro);
  // Same key, context and text, yet different bytes: the nonce is fresh on each call. Repeating
  // one under the same key would break the cipher's guarantees, so callers must not expect equal
  // output for equal input.
  EXPECT_NE(*uno, *otro);
  EXPECT_EQ(reposo::abrir_sobre(sub, "medio:x", *uno).value(), b("igual"));
  EXPECT_EQ(reposo::abrir_sobre(sub, "medio:x", *otro).value(), b("igual"));
}

TEST(Sobre, DatosAsociados) {
  // The 8 header bytes, then 0x1F, then the context: 8 + 1 + 7 = 16 bytes here. This is
  // authenticated but not stored beyond the header, so whoever opens an envelope must supply the
  // same context.
  EXPECT_EQ(reposo::datos_asociados(reposo::kCabecera, "medio:a"),
            (Bytes{0x8B, 'T', 'L', 'R', 'P', 0x00, 0x1A, 0x01, 0x1F, 'm', 'e', 'd', 'i', 'o', ':', 'a'}));
}

TEST(Sobre, CadaRechazoConSuTexto) {
  const std::string sub = subclave_de_prueba();
  const std::string otra = *reposo::derivar_subclave(kMaestra, reposo::kPropositoSesionCanal);
  const Bytes sobre = *reposo::cerrar_sobre(sub, "documentos/a.pdf", reposo::como_bytes("contenido"));
  const std::string sin_sobre = "el archivo no está cifrado en reposo (7b): sin sobre";
  const std::string no_abre = "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo";
  const std::string mide = "la subclave de reposo no mide 32 bytes";
  // Returns a copy with byte i XORed by x. A nonzero x is certain to change that byte, and the
  // shared envelope stays whole for the next case.
  auto con = [&](std::size_t i, std::uint8_t x) {
    Bytes s = sobre;
    s[i] ^= x;
    return s;
  };
  // The minimum size and the first seven header bytes decide whether this is an envelope at all.
  // The eighth is left to authentication, so changing it gives the "no abre" error. "contenido"
  // seals to 45 bytes; cut to 44 it is still above the minimum and fails on its tag. A subkey of
  // 62 digits decodes to 31 bytes and fails on size, while 63 digits do not decode.
  const struct {
    const char* caso;
    std::string subclave, contexto;
    Bytes datos;
    std::string error;
  } casos[] = {
      {"35 bytes", sub, "documentos/a.pdf", Bytes(35, 0), sin_sobre},
      {"un pdf", sub, "documentos/a.pdf", b("%PDF-1.7\n" + std::string(64, ' ')), sin_sobre},
      {"primer byte", sub, "documentos/a.pdf", con(0, 0x01), sin_sobre},
      {"séptimo byte", sub, "documentos/a.pdf", con(6, 0x01), sin_sobre},
      {"octavo byte", sub, "documentos/a.pdf", con(7, 0x01), no_abre},
      {"un byte del nonce", sub, "documentos/a.pdf", con(8, 0x80), no_abre},
      {"un byte cifrado", sub, "documentos/a.pdf", con(20, 0x01), no_abre},
      {"un byte del tag", sub, "documentos/a.pdf", con(sobre.size() - 1, 0x01), no_abre},
      {"truncado", sub, "documentos/a.pdf", Bytes(sobre.begin(), sobre.end() - 1), no_abre},
      {"otro contexto", sub, "documentos/b.pdf", sobre, no_abre},
      {"otra subclave", otra, "documentos/a.pdf", sobre, no_abre},
      {"subclave de 62", sub.substr(0, 62), "documentos/a.pdf", sobre, mide},
      {"subclave de 63", sub.substr(0, 63), "documentos/a.pdf", sobre, "la clave de reposo no tiene forma hexadecimal"},
      {"subclave en mayúscula", std::string(64, 'A'), "documentos/a.pdf", sobre,
       "la clave de reposo no es hexadecimal en minúscula"},
  };
  for (const auto& c : casos) {
    auto r = reposo::abrir_sobre(c.subclave, c.contexto, c.datos);
    ASSERT_FALSE(r) << c.caso;
    EXPECT_EQ(r.error(), c.error) << c.caso;
    // What lies in the envelope fails the same way on every try; a bad subkey does not.
    EXPECT_EQ(r.error().definitivo(), c.error == sin_sobre || c.error == no_abre) << c.caso;
  }
  // Sealing checks the subkey as opening does and reports it with the same texts.
  EXPECT_EQ(reposo::cerrar_sobre(sub.substr(0, 62), "x", {}).error(), mide);
  EXPECT_EQ(reposo::cerrar_sobre(sub.substr(0, 63), "x", {}).error(), "la clave de reposo no tiene forma hexadecimal");
}

// OpenSSL that cannot set the cipher up (no memory, no cipher) says nothing of the
// envelope: a failure of its own, not definitive, and the same envelope opens once
// OpenSSL works again. What is wrong with an envelope is still told as such.
TEST(Sobre, UnCifradorQueNoSePreparaNoEsCulpaDelSobre) {
  // The subkey and the good envelope are made before the algorithms are taken away, since making
  // them needs OpenSSL working.
  const std::string sub = subclave_de_prueba();
  const std::string contexto = "medio:m-5f0a3c9e1b7d2e48a6c0f1d3-9e8d7c6b.jpg";
  const Bytes sobre = *reposo::cerrar_sobre(sub, contexto, reposo::como_bytes("foto"));
  Bytes alterado = sobre;
  // The last byte belongs to the tag, so this copy keeps a valid size and header and fails only at
  // authentication.
  alterado.back() ^= 0x01;
  // Declared outside the block so the results outlive it: they are obtained without algorithms and
  // examined once OpenSSL is back.
  plataforma::Resultado<Bytes> abierto, cerrado, sin_sobre;
  {
    herramientas::OpenSSLSinAlgoritmos sin;
    ASSERT_TRUE(sin.activo());
    abierto = reposo::abrir_sobre(sub, contexto, sobre);
    cerrado = reposo::cerrar_sobre(sub, "medio:x", reposo::como_bytes("foto"));
    // 35 bytes are one short of the minimum. The size is judged before any cipher is prepared, so
    // the answer stays definitive even now.
    sin_sobre = reposo::abrir_sobre(sub, "medio:x", Bytes(35, 0));
  }
  ASSERT_FALSE(abierto);
  EXPECT_EQ(abierto.error(), "no se pudo preparar el descifrado del sobre de reposo");
  EXPECT_FALSE(abierto.error().definitivo());
  ASSERT_FALSE(cerrado);
  EXPECT_EQ(cerrado.error(), "no se pudo cerrar el sobre de reposo");
  EXPECT_FALSE(cerrado.error().definitivo());
  ASSERT_FALSE(sin_sobre);
  EXPECT_TRUE(sin_sobre.error().definitivo());

  // The bytes that failed inside the block open here, which is why that failure must not be
  // definitive: a caller that gave up on the file would lose a good one.
  auto otra_vez = reposo::abrir_sobre(sub, contexto, sobre);
  ASSERT_TRUE(otra_vez) << otra_vez.error();
  EXPECT_EQ(*otra_vez, b("foto"));
  auto malo = reposo::abrir_sobre(sub, contexto, alterado);
  ASSERT_FALSE(malo);
  EXPECT_EQ(malo.error(), "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo");
  EXPECT_TRUE(malo.error().definitivo());
}

TEST(Contenedor, UsaLaSubclaveDeContenedores) {
  auto sobre = reposo::cerrar_contenedor(kMaestra, "medios/x.jpg", reposo::como_bytes("foto"));
  ASSERT_TRUE(sobre);
  // The container call takes the master key and derives the subkey itself. Opening its output with
  // the containers subkey directly proves which purpose it used; the other purpose would give "no
  // abre".
  EXPECT_EQ(reposo::abrir_sobre(subclave_de_prueba(), "medios/x.jpg", *sobre).value(), b("foto"));
  EXPECT_EQ(reposo::abrir_contenedor(kMaestra, "medios/x.jpg", *sobre).value(), b("foto"));
  EXPECT_EQ(reposo::abrir_contenedor(kMaestra, "medios/y.jpg", *sobre).error(),
            "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo");
  EXPECT_EQ(reposo::cerrar_contenedor("xyz", "medios/x.jpg", {}).error(),
            "la clave de reposo no tiene forma hexadecimal");
}

// The envelope as any Node peer builds it: sealed here, opened there, and back.
TEST(Sobre, NodeAbreLoDeAquiYViceversa) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  // The script is located from the source root given in the environment; without it there is no
  // path to run.
  const char* raiz = std::getenv("TL_RAIZ");
  ASSERT_NE(raiz, nullptr);
  const std::string guion = std::string(raiz) + "/tests/almacen/sobre.mjs";
  CarpetaTemporal t;
  const std::string sub = subclave_de_prueba();
  // Non-ASCII letters make both sides agree on the context's bytes, since it enters the
  // authenticated data: another encoding of the same name would not open.
  const std::string contexto = "medio:año-ñ.jpg";
  // The explicit length of 18 keeps the NUL in the middle and the final 0xff; built from the bare
  // literal, the string would stop after "binario".
  const std::string plano = std::string("binario\0con ceros\xff", 18) + std::string(1000, 'z');
  // Runs the script through the shell, reading one file and writing another, and returns 0 only if
  // it succeeded. Context and paths go in single quotes, so none of them may contain one; the
  // subkey is plain hex and needs none.
  auto node = [&](const std::string& modo, const fs::path& de, const fs::path& a) {
    const std::string orden = herramientas::node() + " '" + guion + "' " + modo + " " + sub + " '" + contexto + "' '" +
                              de.string() + "' '" + a.string() + "'";
    return std::system(orden.c_str());
  };

  auto sobre = reposo::cerrar_sobre(sub, contexto, reposo::como_bytes(plano));
  ASSERT_TRUE(sobre);
  escribir(t.ruta() / "de-aqui.7b", std::string(sobre->begin(), sobre->end()));
  ASSERT_EQ(node("abrir", t.ruta() / "de-aqui.7b", t.ruta() / "abierto-en-node"), 0);
  EXPECT_EQ(leer(t.ruta() / "abierto-en-node"), plano);

  escribir(t.ruta() / "plano", plano);
  ASSERT_EQ(node("cerrar", t.ruta() / "plano", t.ruta() / "de-node.7b"), 0);
  const std::string de_node = leer(t.ruta() / "de-node.7b");
  auto abierto = reposo::abrir_sobre(sub, contexto, reposo::como_bytes(de_node));
  ASSERT_TRUE(abierto) << abierto.error();
  EXPECT_EQ(*abierto, b(plano));
  // The envelope made by Node is bound to its context too: the right key with another name does
  // not open it.
  EXPECT_FALSE(reposo::abrir_sobre(sub, "medio:otro.jpg", reposo::como_bytes(de_node)));
}

TEST(LlaveroOk, SeFijaUnaSolaVezYLaPuertaLoLee) {
  // The flag belongs to the process and cannot be unset, so this line holds only while nothing has
  // fixed it earlier, and the order of the lines below matters.
  EXPECT_EQ(reposo::llavero_ok(), std::nullopt);
  EXPECT_EQ(reposo::puerta_llavero().error(), "7a: se intentó abrir la base sin pasar por el llavero; no se abre");
  EXPECT_EQ(reposo::puerta_llavero(false).error(), "7a: la clave del llavero falló en el arranque; la base no se abre");
  // Given a value, the gate judges that value and does not store it: the flag is still unset
  // afterwards, or the next call could not fix it.
  EXPECT_TRUE(reposo::puerta_llavero(true));
  EXPECT_TRUE(reposo::fijar_llavero_ok(false));
  // The first value wins. A later true is refused and changes nothing, so a start-up that failed
  // cannot be turned into a good one.
  EXPECT_FALSE(reposo::fijar_llavero_ok(true));
  EXPECT_EQ(reposo::llavero_ok(), std::optional<bool>(false));
  EXPECT_EQ(reposo::puerta_llavero().error(), "7a: la clave del llavero falló en el arranque; la base no se abre");
}

TEST(EscribirAtomico, CreaYReemplazaEntero) {
  CarpetaTemporal t;
  const fs::path destino = t.ruta() / "a.pdf";
  ASSERT_TRUE(reposo::escribir_atomico(destino, reposo::como_bytes(std::string(10000, 'v'))));
  EXPECT_EQ(leer(destino), std::string(10000, 'v'));
  // Each write is shorter than the one before, 10000 bytes, then 5, then none, so any remainder of
  // the old content would show.
  ASSERT_TRUE(reposo::escribir_atomico(destino, reposo::como_bytes("nuevo")));
  EXPECT_EQ(leer(destino), "nuevo");
  ASSERT_TRUE(reposo::escribir_atomico(destino, {}));
  EXPECT_EQ(leer(destino), "");
  EXPECT_FALSE(hay_temporales(t.ruta()));
}

TEST(EscribirAtomico, NombreDelTemporal) {
  // Beside the target, one fixed length whatever the target's name, one per name.
  const std::string pid = std::to_string(getpid());
  // 255 bytes is the usual limit for a file name on Linux, so a temporary name made by adding to
  // the target's would not fit.
  const std::string largo(255, 'n');
  // The second name is not valid UTF-8: the temporary name has to come from raw bytes, with no
  // text conversion.
  for (const fs::path& destino : {fs::path("/x/a.pdf"), fs::path("/x/\xff\xfe"), fs::path("/x") / largo}) {
    const fs::path t = reposo::ruta_temporal(destino);
    EXPECT_EQ(t.parent_path(), fs::path("/x")) << destino;
    const std::string n = t.filename().string();
    // A dot, 16 hex digits, ".7b-" and the process id. With process id 1234 that is 1 + 16 + 4 + 4
    // = 25 characters.
    EXPECT_EQ(n.size(), 1 + 16 + 4 + pid.size()) << n;
    EXPECT_EQ(n.front(), '.') << n;
    EXPECT_TRUE(n.ends_with(".7b-" + pid)) << n;
    // Searching from position 1, the first character that is not hex is the dot of ".7b-" at 17,
    // so positions 1 to 16 are all digits.
    EXPECT_EQ(n.find_first_not_of("0123456789abcdef", 1), 17u) << n;
  }
  // The digits depend on the file name alone, not on its folder. Equal names in two folders do not
  // collide, because each temporary file lies beside its own target.
  EXPECT_EQ(reposo::ruta_temporal("/x/a.pdf").filename(), reposo::ruta_temporal("/y/a.pdf").filename());
  EXPECT_NE(reposo::ruta_temporal("/x/a.pdf"), reposo::ruta_temporal("/x/b.pdf"));
  // A bare name has an empty parent, which becomes "." so the temporary file still has a folder.
  EXPECT_EQ(reposo::ruta_temporal("a.pdf").parent_path(), fs::path("."));
}

TEST(EscribirAtomico, UnRenombreFallidoNoTocaNadaNiDejaTemporal) {
  CarpetaTemporal t;
  // A folder with an entry in the target's place: the rename cannot replace it.
  const fs::path destino = t.ruta() / "ocupado";
  fs::create_directory(destino);
  escribir(destino / "viejo", "intacto");
  auto r = reposo::escribir_atomico(destino, reposo::como_bytes("nuevo"));
  ASSERT_FALSE(r);
  // Within one process the path is the same each time it is computed, so the test can name the
  // temporary file that the call used. The system's own reason after the colon is left out of the
  // comparison.
  const std::string temporal = reposo::ruta_temporal(destino).string();
  EXPECT_EQ(r.error().rfind("no se pudo mover " + temporal + " a " + destino.string() + ": ", 0), 0u) << r.error();
  EXPECT_EQ(leer(destino / "viejo"), "intacto");
  EXPECT_FALSE(hay_temporales(t.ruta()));
}

TEST(EscribirAtomico, FallosAntesDelRenombre) {
  EXPECT_EQ(reposo::escribir_atomico("/", reposo::como_bytes("x")).error(), "/ no tiene directorio padre");
  EXPECT_EQ(reposo::escribir_atomico("", reposo::como_bytes("x")).error(), " no tiene directorio padre");

  CarpetaTemporal t;
  // The missing folder is not created: opening the temporary file is the first step that fails,
  // and the error names that file and not the target.
  const fs::path falta = t.ruta() / "no-existe" / "a.pdf";
  auto r = reposo::escribir_atomico(falta, reposo::como_bytes("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no se pudo abrir " + reposo::ruta_temporal(falta).string() + ": No such file or directory");

  // /dev/full accepts the open and refuses every write: the write step fails and the
  // temporary file (here the device itself is not ours to remove) is the target's.
  if (access("/dev/full", W_OK) == 0) {
    // A folder of its own, so that the search for leftovers sees only this case.
    CarpetaTemporal u;
    const fs::path destino = u.ruta() / "lleno";
    // The link is planted under the name the write is going to use. Opening follows it to the
    // device, and the first write then fails as a full disk would.
    fs::create_symlink("/dev/full", reposo::ruta_temporal(destino));
    auto w = reposo::escribir_atomico(destino, reposo::como_bytes("x"));
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "no se pudo escribir " + reposo::ruta_temporal(destino).string() + ": No space left on device");
    // The rename is not reached after a failed write, so no target appears.
    EXPECT_FALSE(fs::exists(destino));
    // The search goes by name and would find the link even though it points elsewhere; passing
    // means the link itself was removed.
    EXPECT_FALSE(hay_temporales(u.ruta()));
  }
}
