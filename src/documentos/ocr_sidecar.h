// ocr (the sidecar run): reads the page images of a scanned PDF with the script
// `ocr.mjs` under Node, one child process per document.
//
// A run: the request (one compact JSON object {"idioma","imagenes","modelos"}) is
// built whole; Node starts on the script in the script's folder with the inherited
// environment; the request is written to the child's input by a writer thread of the
// run, and both outputs are read at once by a reader thread, so neither a child that
// floods its error output nor one that stops reading its input can stall the caller;
// the caller blocks until the child's exit or the deadline (30 s per page, 300 s at
// most, counted from the start), polling neither, and kills the child's group at the
// deadline. The child's group ends with the program too. The child is always
// reaped before the run returns. The answer is the last line of the output that starts
// with "{"; a "RED_PROHIBIDA" anywhere in the error output wins over any answer.
//
// Owns: per run, the child and two threads, "tl-ocr-pedido" (writer) and "tl-ocr-lector". Both are
// joined before the run returns, except when the exit check itself fails: then the
// child is killed and reaped and the threads are left to end on their own (the writer
// by the deadline, the reader at the pipes' end). No state outlives a run.
//
// Threads: every call is safe from any thread; runs are independent. A run blocks its
// caller (the indexer thread) for its whole length.
//
// Failures (`ErrorOcr`): `SinPaginas`, `PaginasGrandes` (the request), `FaltaSidecar`,
// `FaltaNode`, `NoArranca` (the child or the reader thread could not start, or the exit
// check failed), `TiempoAgotado`, and from the answer `RedProhibida`, `Inesperado`,
// `Fallo`, `Ilegible` (fewer than 50 visible characters).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/extraccion.h"
#include "documentos/ocr.h"
#include "documentos/ocr_respuesta.h"
#include "plataforma/bytes.h"

namespace ocr {

inline constexpr std::uint64_t kMaximoImagenesBytes = 33'554'432;  // exactly this is sent
inline constexpr std::uint64_t kPlazoPorPaginaMs = 30'000;
inline constexpr std::uint64_t kPlazoMaximoMs = 300'000;

// Finds the script and Node (the script first), then runs them.
Ocr ejecutar_ocr(const std::filesystem::path& tessdata, std::uint8_t idioma,
                 const std::vector<extraccion::ImagenPagina>& imagenes);

// "../Resources/sidecar/ocr.mjs", then "../../sidecar/ocr.mjs", from the running
// program's folder (or `ejecutable`'s): the first regular file.
std::optional<std::filesystem::path> buscar_sidecar_ocr();
std::optional<std::filesystem::path> buscar_sidecar_ocr_desde(const std::filesystem::path& ejecutable);

// The request's text, or `SinPaginas` / `PaginasGrandes` (more than 32 MiB of images).
std::expected<std::string, ErrorOcr> armar_pedido(const std::filesystem::path& tessdata, std::uint8_t idioma,
                                                  const std::vector<extraccion::ImagenPagina>& imagenes);

inline std::string codificar_base64(plataforma::VistaBytes bytes) { return a_base64(bytes); }

// min(30,000 × pages, 300,000) milliseconds.
std::uint64_t plazo_ms(std::size_t paginas);

// One run with the script and Node given, under `plazo_ms(imagenes.size())`.
Ocr correr_sidecar(const std::filesystem::path& script, const std::filesystem::path& node,
                   const std::filesystem::path& tessdata, std::uint8_t idioma,
                   const std::vector<extraccion::ImagenPagina>& imagenes);
// The same under another deadline (tests).
Ocr correr_sidecar_con_plazo(const std::filesystem::path& script, const std::filesystem::path& node,
                             const std::filesystem::path& tessdata, std::uint8_t idioma,
                             const std::vector<extraccion::ImagenPagina>& imagenes, std::uint64_t plazo);

}  // namespace ocr
