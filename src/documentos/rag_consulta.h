// rag (the nearest-chunk query): the document chunks offered to a prompt, and the
// search of the agent's stored vectors for the chunks nearest to a query vector.
//
// Reads `lunvare_documento_vectores`, `lunvare_documento_chunks` and
// `lunvare_documentos`; writes nothing.
//
// Threads: `consultar_vectores` runs on the handle of a write transaction the caller
// holds (the context read), never through the gate.
//
// Failures: "vectores del agente: {}" with the database's text.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace rag {

// One document chunk handed to the prompt builder.
struct Fragmento {
  std::string documento;  // the document's file name
  std::int64_t indice = 0;  // position within the document
  std::string texto;
};

// The model tag of the stored vectors that are searched.
inline constexpr std::string_view kModeloVectores = "bge-m3-int8-1024";
inline constexpr std::size_t kMaxFragmentosCercanos = 8;

// The stored form of a vector: each float as 4 bytes of IEEE 754 single precision,
// little-endian, in order.
std::vector<std::uint8_t> vector_a_blob(const std::vector<float>& vector);

// The at most 8 chunks of the agent's indexed documents whose vectors have the highest
// dot product with `consulta` (equal scores keep the rows' order); none when no stored
// vector has the query's length.
plataforma::Resultado<std::optional<std::vector<Fragmento>>> consultar_vectores(sqlite3* conn,
                                                                               std::string_view agente_id,
                                                                               const std::vector<float>& consulta);

}  // namespace rag
