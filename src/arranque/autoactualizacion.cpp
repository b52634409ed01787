/*
 * Checks updates signed with Ed25519 and puts a verified one in place of a program file. Key and
 * signature texts pass through the same two decoders, first Base64 and then a split into lines,
 * before their fixed-size fields are cut out. The installer does all its checking on bytes in
 * memory, then writes those same bytes to a hidden file beside the target and renames it over the
 * target. Nothing is shared between calls; each failure returns as a text with its cause.
 */
#include "arranque/autoactualizacion.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "plataforma/archivo.h"
#include "plataforma/descriptores.h"

namespace lib {
namespace {

using Bytes = std::vector<std::uint8_t>;
using plataforma::fallo;

constexpr std::size_t kFirmaBytes = 64;

// Strict standard-alphabet Base64 through OpenSSL's decoder.
std::optional<Bytes> base64(std::string_view t) {
  // Base64 codes 3 bytes in 4 characters, so a length that is no multiple of 4 is refused before
  // decoding.
  if (t.empty() || t.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeUpdate skips whitespace without complaint; refusing it here leaves one accepted
  // spelling, with no line breaks inside.
  for (char c : t) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') {
      return std::nullopt;
    }
  }
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(),
                                                                     EVP_ENCODE_CTX_free);
  if (!ctx) return std::nullopt;
  // Room for the largest result plus 3 spare bytes: 56 characters give 56 / 4 * 3 + 3 = 45, of
  // which a 42-byte key uses 42.
  Bytes salida(t.size() / 4 * 3 + 3);
  int n = 0, m = 0;
  EVP_DecodeInit(ctx.get());
  // Zero is no error here: it reports that the padding ended the data. Only a negative result
  // means bad input.
  if (EVP_DecodeUpdate(ctx.get(), salida.data(), &n,
                       reinterpret_cast<const unsigned char*>(t.data()),
                       static_cast<int>(t.size())) < 0) {
    return std::nullopt;
  }
  if (EVP_DecodeFinal(ctx.get(), salida.data() + n, &m) < 0) return std::nullopt;
  // `n` and `m` count real bytes without padding, so the callers' exact size checks hold.
  salida.resize(static_cast<std::size_t>(n + m));
  return salida;
}

// Splits a text into lines that each end in "\n" (a final "\r" is dropped).
std::optional<std::vector<std::string>> lineas(const Bytes& b) {
  std::string t(b.begin(), b.end());
  std::vector<std::string> r;
  std::size_t i = 0;
  // A final "\n" opens no extra line: "a\nb\n" and "a\nb" both give two. An empty line in the
  // middle is kept and counts, so the callers' line counts are exact.
  while (i < t.size()) {
    std::size_t fin = t.find('\n', i);
    if (fin == std::string::npos) fin = t.size();  // a last line without its feed
    std::string l = t.substr(i, fin - i);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    r.push_back(std::move(l));
    i = fin + 1;
  }
  return r;
}

// Ed25519 is checked in one call over the whole message, with no digest named because the
// algorithm does its own hashing.
bool verificar_ed25519(const std::array<std::uint8_t, 32>& publica,
                       std::span<const std::uint8_t> mensaje, std::span<const std::uint8_t> firma) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> clave(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publica.data(), publica.size()),
      EVP_PKEY_free);
  if (!clave) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, clave.get()) != 1) {
    return false;
  }
  // Only 1 means a match: 0 is a mismatch and a negative value an error, so testing for non-zero
  // would accept errors.
  return EVP_DigestVerify(ctx.get(), firma.data(), firma.size(), mensaje.data(), mensaje.size()) ==
         1;
}

std::optional<Bytes> blake2b512(std::span<const std::uint8_t> datos) {
  // Sized for the largest digest OpenSSL has, then cut to the length it reports, 64 bytes for
  // BLAKE2b-512.
  Bytes d(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_Digest(datos.data(), datos.size(), d.data(), &n, EVP_blake2b512(), nullptr) != 1) {
    return std::nullopt;
  }
  d.resize(n);
  return d;
}

}  // namespace

// Decodes twice: the outer Base64 gives the two-line text, and the second line's Base64 gives the
// 42 bytes, laid out as 2 of algorithm, 8 of key id and 32 of public key. The size is checked
// before any byte is indexed, so the copies at offsets 2 and 10 stay inside.
plataforma::Resultado<ClaveActualizacion> leer_clave_actualizacion(std::string_view texto) {
  const std::string paso = "la clave de actualizaciones no es válida: ";
  auto exterior = base64(texto);
  if (!exterior) return fallo(paso + "no es Base64");
  auto ls = lineas(*exterior);
  if (!ls || ls->size() != 2) return fallo(paso + "no tiene dos líneas");
  if (!(*ls)[0].starts_with("untrusted comment:")) return fallo(paso + "falta el comentario");
  auto bytes = base64((*ls)[1]);
  if (!bytes || bytes->size() != 42) return fallo(paso + "la línea de la clave no tiene 42 bytes");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fallo(paso + "el algoritmo no es Ed");
  ClaveActualizacion c;
  std::copy_n(bytes->begin() + 2, 8, c.id.begin());
  std::copy_n(bytes->begin() + 10, 32, c.publica.begin());
  return c;
}

// Two signatures must hold: one over the data or its digest, and one over the first signature
// joined with the trusted comment. The shape of all four lines is checked before any cryptography
// runs.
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
  if (!firma_bytes || firma_bytes->size() != 2 + 8 + kFirmaBytes) {
    return fallo(paso + "la línea de la firma no tiene 74 bytes");
  }
  auto global = base64(l[3]);
  if (!global || global->size() != kFirmaBytes) {
    return fallo(paso + "la firma del comentario no tiene 64 bytes");
  }
  const Bytes& f = *firma_bytes;
  bool prehash = f[0] == 'E' && f[1] == 'D';
  if (!prehash && !(f[0] == 'E' && f[1] == 'd')) return fallo(paso + "algoritmo desconocido");
  // Comparing ids first lets a signature made with another key be told apart from altered data.
  // The id proves nothing by itself; the Ed25519 check below decides.
  if (!std::equal(clave.id.begin(), clave.id.end(), f.begin() + 2)) {
    return fallo("la firma de la actualización es de otra clave");
  }
  std::span<const std::uint8_t> sig(f.data() + 10, kFirmaBytes);

  // Declared outside the branch because `mensaje` only points into it; inside, the digest would be
  // gone before the check reads it.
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
  // The message is the 64 raw signature bytes followed by the text after "trusted comment: ",
  // without prefix or line end. This ties the comment to this one signature, so it can't be moved
  // to another.
  Bytes firmado(sig.begin(), sig.end());
  std::string comentario = l[2].substr(kConfianza.size());
  firmado.insert(firmado.end(), comentario.begin(), comentario.end());
  if (!verificar_ed25519(clave.publica, firmado, *global)) {
    return fallo("el comentario de confianza de la firma no coincide con su firma");
  }
  return {};
}

namespace {

plataforma::Resultado<Bytes> leer_descarga(const std::string& ruta) {
  auto datos = plataforma::leer_archivo(ruta);
  if (!datos) return fallo("no se pudo leer la actualización " + ruta + ": " + datos.error());
  return datos;
}

}  // namespace

// The key is parsed first, so an unusable key is reported without reading the download.
plataforma::Vacio verificar_actualizacion(const std::string& ruta, std::string_view firma,
                                          std::string_view clave_base64) {
  auto clave = leer_clave_actualizacion(clave_base64);
  if (!clave) return fallo(clave.error());
  auto datos = leer_descarga(ruta);
  if (!datos) return fallo(datos.error());
  return verificar_firma(*datos, firma, *clave);
}

plataforma::Vacio instalar_actualizacion(const std::string& descarga, std::string_view firma,
                                         std::string_view clave_base64,
                                         const std::string& destino) {
  auto datos = leer_descarga(descarga);
  if (!datos) return fallo(datos.error());
  // The bytes written are the bytes verified: the download is not read again.
  return instalar_bytes_actualizacion(*datos, firma, clave_base64, destino);
}

plataforma::Vacio instalar_bytes_actualizacion(std::span<const std::uint8_t> datos,
                                               std::string_view firma,
                                               std::string_view clave_base64,
                                               const std::string& destino) {
  auto clave = leer_clave_actualizacion(clave_base64);
  if (!clave) return fallo(clave.error());
  // Nothing on disk has been touched yet, so a refused update leaves no partial file.
  if (auto v = verificar_firma(datos, firma, *clave); !v) return v;

  const std::string paso = "no se pudo instalar la actualización en " + destino + ": ";
  // The target must already exist: its mode is what the new file takes on.
  struct stat st {};
  if (::stat(destino.c_str(), &st) != 0) {
    return fallo(paso + "stat: " + plataforma::texto_errno(errno));
  }
  std::size_t barra = destino.rfind('/');
  // Same folder as the target, because rename can't cross file systems: "/opt/x/app" gives
  // "/opt/x/.app.parcial", and a bare "app" gives ".app.parcial".
  std::string parcial = (barra == std::string::npos ? std::string() : destino.substr(0, barra + 1)) +
                        "." + destino.substr(barra == std::string::npos ? 0 : barra + 1) +
                        ".parcial";
  auto fd = plataforma::abrir("crear", parcial, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!fd) return fallo(paso + fd.error());
  plataforma::Descriptor d(*fd);
  // Shared way out for failures between the creation and the rename: drops the descriptor, removes
  // the partial file and puts the common prefix before the cause.
  auto deshacer = [&](std::string texto) {
    d.reiniciar();
    ::unlink(parcial.c_str());
    return fallo(paso + texto);
  };
  std::string_view texto(reinterpret_cast<const char*>(datos.data()), datos.size());
  if (auto w = plataforma::escribir_todo(d.fd(), texto); !w) return deshacer(w.error());
  // Set explicitly, since the mode given at creation is narrowed by the umask and ignored when the
  // file already exists. It comes after the write, which can clear set-id bits, and before the
  // flush.
  if (::fchmod(d.fd(), st.st_mode & 07777) != 0) return deshacer("fchmod: " + plataforma::texto_errno(errno));
  // The durable replace (plataforma/archivo.h).
  if (auto s = plataforma::sincronizar(d.fd()); !s) return deshacer("fsync: " + s.error());
  d.reiniciar();
  if (::rename(parcial.c_str(), destino.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno and the message would name the wrong cause.
    int e = errno;
    ::unlink(parcial.c_str());
    return fallo(paso + "rename: " + plataforma::texto_errno(e));
  }
  if (auto s = plataforma::sincronizar_carpeta_de(destino); !s) return fallo(paso + "fsync de la carpeta: " + s.error());
  return {};
}

}  // namespace lib
