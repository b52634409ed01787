/*
 * Writes a document's chunks and their vectors into SQLite, and turns JSON query rows into the
 * plain lists that go with them. Both writers run one statement at a time on the handle they are
 * given and return at the first failure with the database's text. Neither opens or ends a
 * transaction, so what was written before a failure stays until the caller rolls it back. The two
 * list functions touch no database.
 */
#include "documentos/rag.h"

#include <algorithm>
#include <cstdint>

#include "documentos/rag_consulta.h"

namespace rag {

using tl_db::Json;

plataforma::Vacio reemplazar_trozos(sqlite3* conn, std::string_view documento_id, const std::vector<std::string>& trozos,
                                    std::string_view ahora, std::uint64_t cantidad) {
  // Old rows go first because the new ones are numbered from 0 again; an empty `trozos` just
  // leaves the document without chunks.
  auto limpiar = tl_db::ejecutar(conn, "DELETE FROM lunvare_documento_chunks WHERE documento_id = ?",
                                 Json::array({documento_id}));
  if (!limpiar) return plataforma::fallo("limpiar trozos: " + limpiar.error());
  for (std::size_t i = 0; i < trozos.size(); ++i) {
    auto r = tl_db::ejecutar(conn,
                             "INSERT INTO lunvare_documento_chunks (documento_id, chunk_index, chunk_text, created_at) "
                             "VALUES (?, ?, ?, ?)",
                             Json::array({documento_id, i, trozos[i], ahora}));
    if (!r) return plataforma::fallo("trozo " + std::to_string(i) + ": " + r.error());
  }
  // Runs last, so the document is marked indexed only after every insert succeeded. The count
  // stored is `cantidad` as given, not `trozos.size()`, and an UPDATE that matches no row still
  // succeeds.
  auto sellar = tl_db::ejecutar(conn,
                                "UPDATE lunvare_documentos SET embedding_status = 'indexed', embedding_chunks = ?, "
                                "embedding_completed_at = ?, embedding_error = NULL, updated_at = ? WHERE id = ?",
                                Json::array({cantidad, ahora, ahora, documento_id}));
  if (!sellar) return plataforma::fallo("sellar indexado: " + sellar.error());
  return {};
}

plataforma::Vacio guardar_vectores(sqlite3* conn, const std::vector<std::int64_t>& ids,
                                   const std::vector<std::vector<float>>& vectores, std::string_view ahora) {
  // With 3 ids and 2 vectors, only the first 2 pairs are written and the third id is passed over
  // without an error.
  const std::size_t n = std::min(ids.size(), vectores.size());
  for (std::size_t k = 0; k < n; ++k) {
    // `dim` is always 1024: a vector of another length breaks the table's length
    // check and fails the batch.
    auto r = tl_db::ejecutar(conn,
                             "INSERT OR REPLACE INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at)\n"
                             "VALUES (?, ?, ?, ?, ?)",
                             Json::array({ids[k], kModeloVectores, kDimensionVectores, vector_a_blob(vectores[k]), ahora}));
    if (!r) return plataforma::fallo("vector del trozo " + std::to_string(ids[k]) + ": " + r.error());
  }
  return {};
}

std::vector<std::int64_t> ids_de_filas(const Json& filas) {
  std::vector<std::int64_t> ids;
  for (const Json& fila : filas) {
    const auto id = fila.find("id");
    if (id == fila.end()) continue;
    // The JSON library's integer test is also true for unsigned numbers, so those take the second
    // branch, where a value above INT64_MAX is dropped instead of wrapping to a negative id. The
    // result can therefore be shorter than `filas`.
    if (id->is_number_integer() && !id->is_number_unsigned()) ids.push_back(id->get<std::int64_t>());
    else if (id->is_number_unsigned() && id->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
      ids.push_back(static_cast<std::int64_t>(id->get<std::uint64_t>()));
  }
  return ids;
}

std::vector<std::string> textos_de_filas(const Json& filas) {
  std::vector<std::string> textos;
  for (const Json& fila : filas) {
    const auto texto = fila.find("texto");
    // A missing or non-text value still adds an entry, so position i here is always row i of
    // `filas`.
    textos.push_back(texto != fila.end() && texto->is_string() ? texto->get<std::string>() : std::string());
  }
  return textos;
}

}  // namespace rag
