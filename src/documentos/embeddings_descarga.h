// embeddings (the model download): the fixed table of the three model files, the
// test of their presence, the one-time download through curl, and the status file
// `e4h_modelo.json`.
//
// Owns: the model folder's contents (data folder / "modelos/bge-m3"): a file appears
// there only by a rename of its "{nombre}.parcial" after its size and digest were
// checked; the status file in the data folder, rewritten in place (it is evidence, a
// torn one is no worse than a missing one); the process-wide verified-once flag.
//
// Threads: `modelo_presente` runs on any thread at the same time as a download (it only
// reads final files, and the flag is an atomic set once). `descargar_modelo` runs on
// the download thread, once per process; tests call it on their own thread with their
// own source.
//
// Failures (returned, logged once by the download thread as `embeddings_descarga_falla`):
// the folder's "no se pudo crear {}: {}"; "{nombre}: huella no fijada en esta
// compilación"; "curl no arrancó: {}"; "descarga de {} falló (curl {}): {}" with
// "Some(code)" or "None" (ended by a signal); the partial file's read error;
// "{} no es el archivo fijado: {} bytes / {}…" (digest) or "… {} bytes, no {}" (size);
// "instalar {}: {}".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace embeddings {

inline constexpr std::string_view kArchivoEstado = "e4h_modelo.json";
inline constexpr std::size_t kTrozoHuellaBytes = 1048576;  // files are hashed 1 MiB at a time

// One row of the file table.
struct ArchivoModelo {
  std::string nombre;  // local file name
  std::string ruta;    // path on the hub, below the host
  std::string sha256;  // 64 lowercase hex digits; empty when the build fixed none
  std::uint64_t bytes = 0;
};

// Where the files come from: the hub's host ("host" or "host:port") and the rows in
// the order they are fetched.
struct FuenteModelo {
  std::string host;
  std::vector<ArchivoModelo> filas;
  std::string curl = "/usr/bin/curl";
  // How often the growing partial file's size is looked at while curl runs.
  std::chrono::milliseconds vigilancia{100};
};

// The build's table: modelo.onnx, tokenizer.json, tokenizer_config.json under the
// repository of the build settings, with their digests and exact sizes.
const FuenteModelo& fuente_de_la_compilacion();

// The application data folder joined with "modelos/bge-m3".
std::filesystem::path carpeta_modelo();

struct Huella {
  std::uint64_t bytes = 0;
  std::string sha256;  // 64 lowercase hex digits
};
// Reads the whole file in 1 MiB chunks. Failure: "abrir {ruta}: {causa}" or
// "leer {ruta}: {causa}".
plataforma::Resultado<Huella> huella_archivo(const std::filesystem::path& ruta);

// True when folder/nombre has exactly `bytes` bytes (looked at before hashing) and its
// digest is `sha256`; any error, and a row without a digest, is false.
bool archivo_verificado(const std::filesystem::path& carpeta, const ArchivoModelo& fila);

// Until `verificado` is set: every row must pass `archivo_verificado`, in order,
// stopping at the first failure; when all pass the flag is set. Afterwards only each
// file's size is compared. No lock.
bool modelo_presente(const std::filesystem::path& carpeta, const std::vector<ArchivoModelo>& filas,
                     std::atomic<bool>& verificado);
// The build's table with the process-wide flag.
bool modelo_presente(const std::filesystem::path& carpeta);

// The 16 arguments: only HTTPS, also after redirects; TLS 1.2 or newer; at most
// 3600 s; a file announced larger than `bytes` refused by curl itself.
std::vector<std::string> argumentos_curl(std::string_view direccion, const std::filesystem::path& parcial,
                                         std::uint64_t bytes);

// Rewrites the data folder's `e4h_modelo.json` in place: {"detalle","estado","pid"}
// compact, keys in byte order. Best effort: every error is ignored.
void escribir_estado_descarga(std::string_view estado, std::string_view detalle);

// The download: every row not already right is fetched to "{nombre}.parcial", checked
// and renamed into place; the first failure ends it. The status file follows along
// ("descargando" per file, then "listo" or "fallo").
plataforma::Vacio descargar_modelo(const std::filesystem::path& carpeta, const FuenteModelo& fuente);
plataforma::Vacio descargar_modelo(const std::filesystem::path& carpeta);

// Body of the download thread: the download, and on failure one `embeddings_descarga_falla`
// event (AVISO, `motivo`).
void hilo_descarga(const std::filesystem::path& carpeta, const FuenteModelo& fuente);

}  // namespace embeddings
