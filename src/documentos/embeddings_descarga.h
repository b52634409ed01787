// embeddings (the model download): the fixed table of the three model files, the
// test of their presence, the one-time download through curl, and the status file
// `e4h_modelo.json`.
//
// Owns: the model folder's contents (data folder / "modelos/bge-m3"): a file appears
// there only by a rename of its "{nombre}.parcial" after its size and digest were
// checked; the status file in the data folder, rewritten in place (it is evidence, a
// torn one is no worse than a missing one); the process-wide memory of checked files.
//
// Checked files: the whole model is about 586 MB, and readiness is asked on every
// indexer pass, every turn and every agent test. So each file's outcome, good or bad,
// is remembered against its identity (device, inode, size, modification and change
// times): the same file is hashed once per process, and a file that is replaced,
// rewritten or touched is checked again at the next question.
//
// Threads: `modelo_presente` runs on any thread at the same time as a download (it only
// reads final files; the memory takes its mutex for look-ups and stores, never while
// hashing). `descargar_modelo` runs on the download thread, once per process; tests
// call it on their own thread with their own source and memory.
//
// Failures (returned, logged once by the download thread as `embeddings_descarga_falla`):
// the folder's "no se pudo crear {}: {}"; "{nombre}: huella no fijada en esta
// compilación"; "curl no arrancó: {}"; "descarga de {} falló (curl {}): {}" with
// "Some(code)" or "None" (ended by a signal); the partial file's read error;
// "{} no es el archivo fijado: {} bytes / {}…" (digest) or "… {} bytes, no {}" (size);
// "instalar {}: {}".
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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

// Who a file is, as far as telling it was changed goes.
struct IdentidadArchivo {
  std::uint64_t dispositivo = 0, inodo = 0, bytes = 0;
  std::int64_t modificado_ns = 0, cambiado_ns = 0;
  bool operator==(const IdentidadArchivo&) const = default;
};
// The identity of a regular file, or none.
std::optional<IdentidadArchivo> identidad_archivo(const std::filesystem::path& ruta);

// The outcome of `archivo_verificado` per file, remembered against the file's identity.
class MemoriaHuellas {
 public:
  using FuncionHuella = std::function<plataforma::Resultado<Huella>(const std::filesystem::path&)>;
  MemoriaHuellas();
  explicit MemoriaHuellas(FuncionHuella huella);  // tests wrap the real one

  // `archivo_verificado`, answered from memory while the file's identity and the row's
  // digest and size are those it was answered for; a file of the wrong size, a missing
  // one and a row without a digest are false without hashing.
  bool verificado(const std::filesystem::path& carpeta, const ArchivoModelo& fila);
  // What the download learnt: the file at `ruta`, now of identity `id`, has the row's
  // content (it was hashed as the partial file before its rename).
  void anotar_bueno(const std::filesystem::path& ruta, const ArchivoModelo& fila, const IdentidadArchivo& id);

 private:
  struct Recuerdo {
    IdentidadArchivo id;
    std::string sha256;
    std::uint64_t bytes = 0;
    bool bueno = false;
  };
  FuncionHuella huella_;
  std::mutex m_;                              // guards recuerdos_; never held while hashing
  std::map<std::string, Recuerdo> recuerdos_;  // by the file's path
};
// The program's own, shared by readiness tests and the download.
MemoriaHuellas& memoria_del_programa();

// Every row must pass `MemoriaHuellas::verificado`, in table order, stopping at the first
// failure. No lock beyond the memory's own.
bool modelo_presente(const std::filesystem::path& carpeta, const std::vector<ArchivoModelo>& filas,
                     MemoriaHuellas& memoria);
// The build's table with the program's memory.
bool modelo_presente(const std::filesystem::path& carpeta);

// The 16 arguments: only HTTPS, also after redirects; TLS 1.2 or newer; at most
// 3600 s; a file announced larger than `bytes` refused by curl itself.
std::vector<std::string> argumentos_curl(std::string_view direccion, const std::filesystem::path& parcial,
                                         std::uint64_t bytes);

// Rewrites the data folder's `e4h_modelo.json` in place: {"detalle","estado","pid"}
// compact, keys in byte order. Best effort: every error is ignored.
void escribir_estado_descarga(std::string_view estado, std::string_view detalle);

// The download: every row not already right (asked of `memoria`) is fetched to
// "{nombre}.parcial", checked and renamed into place, and remembered as right; the
// first failure ends it. The status file follows along ("descargando" per file, then
// "listo" or "fallo").
plataforma::Vacio descargar_modelo(const std::filesystem::path& carpeta, const FuenteModelo& fuente,
                                   MemoriaHuellas& memoria);
plataforma::Vacio descargar_modelo(const std::filesystem::path& carpeta, const FuenteModelo& fuente);
plataforma::Vacio descargar_modelo(const std::filesystem::path& carpeta);

// Body of the download thread: the download with the program's memory, and on failure
// one `embeddings_descarga_falla` event (AVISO, `motivo`).
void hilo_descarga(const std::filesystem::path& carpeta, const FuenteModelo& fuente);

}  // namespace embeddings
