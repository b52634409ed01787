// ocr (the language data): puts the recognition engine's language file
// ("{codigo}.traineddata") into the tessdata folder, verified, once; every OCR run
// checks it again first.
//
// Where a file comes from, in this order:
//   1. the copy a Debian package installed (tesseract-ocr-spa, tesseract-ocr-eng under
//      /usr/share/tesseract-ocr/5/tessdata), when it is there and has the size and
//      SHA-256 the build fixed for it;
//   2. a download with /usr/bin/curl from the build's host ("/4.0.0/{codigo}.traineddata.gz"),
//      checked by size and SHA-256, unpacked in memory (zlib, at most 32 MiB), and
//      checked again by size and SHA-256. A row whose digests the build left empty is
//      refused before curl runs: no unchecked file is ever installed.
// Either way the bytes are written to ".{codigo}.traineddata.parcial" beside the
// target, flushed, renamed over it (the folder flushed after), and the installed file
// is verified once more.
//
// Owns: the tessdata folder's contents. Files there: "{codigo}.traineddata" (the only
// one the sidecar reads), ".{codigo}.traineddata.gz" (curl's output; deleted when curl
// fails, when a check fails and after an installation), ".{codigo}.traineddata.parcial".
// No state in memory: each call starts over from the check of the installed file.
//
// Threads: both calls block their caller (a download takes up to 600 s). They are
// meant for one thread at a time per folder (the indexer's); `idioma_instalado` only
// reads and may run beside anything.
//
// Failures: `DescargaIdioma` (curl cannot run, exits non-zero: "curl salió con Some(N):
// {stderr}", the download cannot be read, or "{archivo}: huella no fijada en esta
// compilación"), `IdiomaIncorrecto` (size, digest or gzip check), `IdiomaGrande`
// (more than 32 MiB unpacked), `GuardarIdioma` (folder, partial file, rename, or the
// final check: "el modelo instalado no pasó su propia verificación").
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "documentos/ocr.h"
#include "plataforma/bytes.h"

namespace ocr {

inline constexpr std::uint64_t kMaximoIdiomaBytes = 33'554'432;  // unpacked, 32 MiB; exactly this passes
inline constexpr const char* kMaximoCurlSegundos = "600";

// One language as the download host serves it.
struct FilaDescarga {
  std::string codigo;                // "spa", "eng"
  std::uint64_t comprimido = 0;      // bytes of the .gz
  std::uint64_t descomprimido = 0;   // bytes of the .traineddata
  std::string huella_comprimido;     // 64 lowercase hex digits; empty: not fixed
  std::string huella_descomprimido;  // the same for the unpacked file
};

// One language as a system package installs it.
struct FilaSistema {
  std::string codigo;
  std::filesystem::path ruta;  // the package's file
  std::uint64_t bytes = 0;
  std::string huella;  // 64 lowercase hex digits; empty: never used
};

// Where language files come from. Index 0 of each table is "spa", index 1 "eng".
struct FuenteIdiomas {
  std::string host;  // "host", "host:port", optionally followed by a path prefix
  std::vector<FilaDescarga> descarga;
  std::vector<FilaSistema> sistema;
  std::string curl = "/usr/bin/curl";
};

// The build's settings (see ocr_idioma.cmake).
const FuenteIdiomas& fuente_de_la_compilacion();

// The application data folder joined with "modelos/tessdata".
std::filesystem::path carpeta_tessdata();

// "spa" for index 0, "eng" for any other.
const char* codigo_idioma(std::uint8_t indice);

// The installed file's path when it is there and matches either source's size and
// digest; otherwise none. Reads and hashes the whole file; changes nothing.
std::optional<std::filesystem::path> idioma_instalado(const std::filesystem::path& carpeta, std::uint8_t indice,
                                                      const FuenteIdiomas& fuente);
std::optional<std::filesystem::path> idioma_instalado(const std::filesystem::path& carpeta, std::uint8_t indice);

// The installed file's path, installing it first when needed (see the contract above).
std::expected<std::filesystem::path, ErrorOcr> instalar_idioma(const std::filesystem::path& carpeta,
                                                               std::uint8_t indice, const FuenteIdiomas& fuente);
std::expected<std::filesystem::path, ErrorOcr> instalar_idioma(const std::filesystem::path& carpeta,
                                                               std::uint8_t indice);

// curl's 13 arguments: HTTPS only, TLS 1.2 or newer, 600 s, a file announced larger
// than `comprimido` refused by curl, the output file, the address. No redirects.
std::vector<std::string> argumentos_curl(std::uint64_t comprimido, const std::filesystem::path& salida,
                                         const std::string& direccion);

// Gzip (RFC 1952, members one after another) unpacked in memory with zlib, reading at
// most `tope` + 1 bytes of output.
struct Desbordado {};  // more than `tope` bytes
using Descompresion = std::variant<plataforma::Bytes, Desbordado, std::string /* the decoder's error */>;
Descompresion descomprimir_gzip(plataforma::VistaBytes comprimido, std::uint64_t tope);

}  // namespace ocr
