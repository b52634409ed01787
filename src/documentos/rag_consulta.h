// rag (the nearest-chunk query): the document chunks offered to a prompt, the query
// of a burst of customer messages (its text and its vector), and the search of the
// agent's stored vectors for the chunks nearest to a query vector.
//
// Reads `lunvare_documento_vectores`, `lunvare_documento_chunks` and
// `lunvare_documentos`; writes nothing.
//
// Threads: `consultar_vectores` runs on the handle of a write transaction the caller
// holds (the context read), never through the gate. It keeps the decoded vectors of an
// agent in the process's table of rag_cache.h between searches and scores them there
// while no chunk table changed; a large set is scored on up to 4 short-lived threads. `vector_de_consulta` runs outside
// any transaction: it may start the embeddings sidecar and wait for its answer.
//
// Failures: "vectores del agente: {}" with the database's text. A failure of the
// embeddings is no failure of the query: it is logged as `rag_consulta_falla` (AVISO,
// `motivo`) and the query has no vector.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/embeddings.h"
#include "documentos/rag_cache.h"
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
// The query text keeps the last this many characters (Unicode scalar values).
inline constexpr std::size_t kConsultaMaxCaracteres = 2000;

// The texts of the messages that have one (`std::optional<std::string> texto`), in
// order, as views into the messages.
template <class Mensaje>
std::vector<std::string_view> textos_de_mensajes(const std::vector<Mensaje>& mensajes) {
  std::vector<std::string_view> textos;
  for (const Mensaje& m : mensajes)
    if (m.texto) textos.emplace_back(*m.texto);
  return textos;
}

// The query text: the texts joined by "\n", only its last 2,000 characters when
// longer.
std::string texto_de_consulta(const std::vector<std::string_view>& textos);
template <class Mensaje>
std::string texto_de_consulta(const std::vector<Mensaje>& mensajes) {
  return texto_de_consulta(textos_de_mensajes(mensajes));
}

// The vector of a query text: none when the text is blank or the model is not ready
// (the download is never started here) or the embeddings fail (logged).
std::optional<std::vector<float>> vector_de_texto(const embeddings::ServicioEmbeddings& servicio,
                                                  const std::string& consulta);
template <class Mensaje>
std::optional<std::vector<float>> vector_de_consulta(const embeddings::ServicioEmbeddings& servicio,
                                                     const std::vector<Mensaje>& mensajes) {
  return vector_de_texto(servicio, texto_de_consulta(mensajes));
}

// How many threads score `filas` resident rows, the calling one among them: one for
// each 8,192 rows, at least one and at most four. Each takes a contiguous run of rows.
std::size_t hilos_de_busqueda(std::size_t filas);

// The stored form of a vector: each float as 4 bytes of IEEE 754 single precision,
// little-endian, in order.
std::vector<std::uint8_t> vector_a_blob(const std::vector<float>& vector);

// The at most 8 chunks of the agent's indexed documents whose vectors score highest
// against `consulta` (`puntos` of rag_cache.h; equal scores keep the rows' order, a
// NaN score comes last); none when no stored vector has the query's length.
//
// Inside a transaction the vectors come from `cache` when it holds them under the
// current change mark, and are put there otherwise (while they fit its budget). With
// no cache, or on a handle outside any transaction, every vector is read from the
// database. The answer is the same either way.
plataforma::Resultado<std::optional<std::vector<Fragmento>>> consultar_vectores(sqlite3* conn,
                                                                               std::string_view agente_id,
                                                                               const std::vector<float>& consulta,
                                                                               CacheVectores* cache);
// The same through the process's table (`cache_del_programa`).
plataforma::Resultado<std::optional<std::vector<Fragmento>>> consultar_vectores(sqlite3* conn,
                                                                               std::string_view agente_id,
                                                                               const std::vector<float>& consulta);

}  // namespace rag
