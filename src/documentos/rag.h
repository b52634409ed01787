// rag: document retrieval. The storage of a document's chunks and of their vectors,
// and the small list conversions around the embedding batches (the indexer that uses
// them is indexador.h).
//
// Writes `lunvare_documento_chunks`, `lunvare_documento_vectores` and the indexing
// columns of `lunvare_documentos`. `reemplazar_trozos` and `guardar_vectores` are
// bodies of one write transaction (`tl_db::Db::transaccion`): they run on the handle
// the runner gives them, and a failure text makes the runner roll everything back.
//
// Threads: keeps no state; safe from any thread.
//
// Failures: "limpiar trozos: {}", "trozo {}: {}" (the chunk's position),
// "sellar indexado: {}" and "vector del trozo {}: {}" (the chunk's id), each with the
// database's text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/rag_consulta.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace rag {

// Every stored vector has this many floats (and the model tag of rag_consulta.h).
inline constexpr std::int64_t kDimensionVectores = 1024;

// Replaces all chunks of the document `documento_id` with `trozos` (numbered from 0,
// stamped `ahora`), which also drops their vectors, and marks the document indexed
// with `cantidad` chunks. A document deleted meanwhile is no failure.
plataforma::Vacio reemplazar_trozos(sqlite3* conn, std::string_view documento_id, const std::vector<std::string>& trozos,
                                    std::string_view ahora, std::uint64_t cantidad);

// Stores (or replaces) the vector of each chunk id, pairing the two lists up to the
// shorter one. A vector that is not 1,024 floats long fails the whole batch.
plataforma::Vacio guardar_vectores(sqlite3* conn, const std::vector<std::int64_t>& ids,
                                   const std::vector<std::vector<float>>& vectores, std::string_view ahora);

// The `id` of each row that holds a signed 64-bit integer (others give nothing).
std::vector<std::int64_t> ids_de_filas(const tl_db::Json& filas);
// The `texto` of each row, or the empty text when it is not a text: one per row.
std::vector<std::string> textos_de_filas(const tl_db::Json& filas);

}  // namespace rag
