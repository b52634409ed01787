// rag (the document indexer): the thread `tl-indexador` that takes every uploaded
// document of the live agents from 'pending' to 'indexed' (its text cut into stored
// chunks) or 'failed', and then gives every stored chunk its embedding vector, 32 at
// a time. One pass after another for the life of the process; a pass handles at most
// one document and one batch of vectors.
//
// Reads and writes `lunvare_documentos` (the claim, the failure record, the seal),
// `lunvare_documento_chunks` and `lunvare_documento_vectores` (through rag.h); reads
// `lunvare_agentes` (only documents of agents not in the recycle bin are touched) and
// the sealed files of the `documentos` container. Keeps nothing in memory between
// passes: a restart resumes where the tables stand.
//
// Attempts: the claim counts an attempt before any work, so a pass that fails or a
// crash still counts it. A failure is recorded on the row ('pending' again below 5
// attempts, 'failed' at 5); a file of a kind the extraction does not read, and a PDF
// past a bound of the reader's work, fail at the first attempt, since no later one
// could read them; a document left 'pending' with 5 attempts (its last
// attempts ended without a record: a crash, a store that failed) becomes 'failed' with
// `kTextoSinIntentos`, so the user gets the retry. The front end's retry puts the row
// back to 'pending' with the count at 0, so it is claimed again.
//
// Threads: `arrancar_indexador` is safe from any thread; only its first call does
// anything. Every statement goes through the shared database's gate with the thread's
// own owner id; the two writes are transactions of the runner.
//
// Schema: the front end migrates the database after the indexer's first pass may have
// run. A pass over a database without the tables and columns the indexer uses (none
// yet, or part of the migrations) does nothing and logs nothing, and the loop looks
// again after its pause for a pass without work.
//
// Failures: a pass fails with "esquema: {}", "documentos pendientes: {}", "intentos agotados: {}",
// "claim del documento: {}", "marcar fallo: {}", "trozos sin vector: {}", the
// transaction's text, the clock's text or the embeddings' text; the loop logs it as
// `indexador_falla` (AVISO, `motivo`) and waits 15 s. Failures of one document are
// its own (`embedding_error`), logged only as `documento_indexado` with 0 chunks.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "almacen/reposo.h"
#include "documentos/embeddings.h"
#include "plataforma/bytes.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace rag {

inline constexpr std::int64_t kLimiteIntentos = 5;
inline constexpr std::size_t kLargoMaximoError = 500;  // characters of `embedding_error`
inline constexpr std::size_t kTrozosPorRonda = 32;
inline constexpr std::chrono::milliseconds kPausaConTrabajo{250};
inline constexpr std::chrono::milliseconds kPausaSinTrabajo{3000};
inline constexpr std::chrono::milliseconds kPausaTrasFallo{15000};
inline constexpr std::string_view kTextoSinTexto = "el documento no tiene texto útil";
inline constexpr std::string_view kTextoSinIntentos =
    "No se pudo indexar el documento en 5 intentos. Reintentá.";

// Why a document gave no text: the user's text, and whether trying again can never
// change it (a kind the extraction does not read, a PDF past a bound of work).
struct SinTexto {
  std::string texto;
  bool definitivo = false;
};
using TextoDocumento = std::expected<std::string, SinTexto>;

// What the indexer uses of other modules; the defaults are the program's own.
struct ServiciosIndexador {
  embeddings::ServicioEmbeddings embeddings = embeddings::servicio_del_programa();
  std::function<plataforma::Resultado<reposo::ClaveReposo>()> leer_clave = [] { return reposo::clave_del_proceso().leer(); };
  // The text of a document (bytes, declared type, name), or why there is none;
  // empty: the program's extraction.
  std::function<TextoDocumento(plataforma::VistaBytes, std::string_view tipo, std::string_view nombre)> extraer;
  // The pause between passes; empty: the thread sleeps.
  std::function<void(std::chrono::milliseconds)> esperar;
};

// The outcome of a pass that went through.
struct ResultadoRonda {
  std::uint64_t documentos = 0;  // 1 when a document was claimed and its attempt ended
  std::uint64_t trozos = 0;      // chunks stored for it
  std::uint64_t vectores = 0;    // vectors stored
};

// The program's extraction: the extraction with the OCR fallback (scans read in
// Spanish), a failure as its user text, final for a kind that cannot be read and for a
// PDF past a bound of work.
TextoDocumento extraer_para_indexar(plataforma::VistaBytes bytes, std::string_view tipo, std::string_view nombre);

// One pass, with `ahora` for every time it writes.
plataforma::Resultado<ResultadoRonda> indexar_documentos_pendientes(tl_db::Db& bd, std::string_view ahora,
                                                                    const ServiciosIndexador& servicios);

// Records a failed attempt: the text cut to 500 characters, 'failed' when the count
// reached 5 or the failure is final, else 'pending'. Failure: "marcar fallo: {}".
plataforma::Vacio marcar_fallo_documento(tl_db::Db& bd, std::string_view documento_id, std::string_view texto,
                                         std::string_view ahora, bool definitivo = false);

// One turn of the loop: the clock, the pass, the log line of a failure. Returns the
// pause that follows it.
std::chrono::milliseconds vuelta_indexador(tl_db::Db& bd, const ServiciosIndexador& servicios);

// The loop, for ever.
[[noreturn]] void bucle_indexador(tl_db::Db& bd, const ServiciosIndexador& servicios);

// Once per process: starts `tl-indexador` on the shared handle. A thread that cannot
// be created is dropped without a message, and no later call retries. True for the
// call that started it.
bool arrancar_indexador(std::shared_ptr<tl_db::Db> bd, ServiciosIndexador servicios = {});

// The step the pump is given (`bombeo::PasosRonda`): `arrancar_indexador` with these
// services.
std::function<void(std::shared_ptr<tl_db::Db>)> paso_del_indexador(ServiciosIndexador servicios = {});

}  // namespace rag
