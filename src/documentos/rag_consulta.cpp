#include "documentos/rag_consulta.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "tl_db/columnas.h"

namespace rag {

using tl_db::Json;

namespace {

// A blob as the rows carry it: an array of byte numbers. Anything else is none.
std::optional<std::vector<float>> vector_de_blob(const Json& valor) {
  if (!valor.is_array()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(valor.size());
  for (const Json& b : valor) {
    if (!b.is_number_integer()) return std::nullopt;
    const auto n = b.get<std::int64_t>();
    if (n < 0 || n > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(n));
  }
  std::vector<float> v(bytes.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::uint32_t u = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                            static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                            static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
    v[i] = std::bit_cast<float>(u);
  }
  return v;
}

}  // namespace

std::vector<std::uint8_t> vector_a_blob(const std::vector<float>& vector) {
  std::vector<std::uint8_t> blob;
  blob.reserve(vector.size() * 4);
  for (float f : vector) {
    const auto u = std::bit_cast<std::uint32_t>(f);
    for (int k = 0; k < 4; ++k) blob.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
  }
  return blob;
}

plataforma::Resultado<std::optional<std::vector<Fragmento>>> consultar_vectores(sqlite3* conn,
                                                                               std::string_view agente_id,
                                                                               const std::vector<float>& consulta) {
  auto filas = tl_db::consultar(conn,
                                "SELECT v.vector AS vector, c.chunk_index AS indice, c.chunk_text AS texto, "
                                "d.name AS documento FROM lunvare_documento_vectores v "
                                "JOIN lunvare_documento_chunks c ON v.chunk_id = c.id "
                                "JOIN lunvare_documentos d ON c.documento_id = d.id "
                                "WHERE d.agente_id = ? AND d.embedding_status = 'indexed' AND v.modelo = ?",
                                Json::array({agente_id, kModeloVectores}));
  if (!filas) return plataforma::fallo("vectores del agente: " + filas.error());
  struct Candidato {
    float puntos;
    Fragmento fragmento;
  };
  std::vector<Candidato> candidatos;
  for (const Json& fila : *filas) {
    auto v = vector_de_blob(fila.value("vector", Json()));
    if (!v || v->size() != consulta.size()) continue;
    float puntos = 0.0f;
    for (std::size_t i = 0; i < v->size(); ++i) puntos += (*v)[i] * consulta[i];
    // A stored NaN would break the sort's ordering: such a chunk ranks last.
    if (std::isnan(puntos)) puntos = -std::numeric_limits<float>::infinity();
    candidatos.push_back(
        {puntos, {tl_db::texto_de_fila(fila, "documento", "documento"), tl_db::entero_de_fila(fila, "indice"), tl_db::texto_de_fila(fila, "texto", "")}});
  }
  if (candidatos.empty()) return std::nullopt;
  std::stable_sort(candidatos.begin(), candidatos.end(),
                   [](const Candidato& a, const Candidato& b) { return a.puntos > b.puntos; });
  std::vector<Fragmento> mejores;
  for (std::size_t i = 0; i < candidatos.size() && i < kMaxFragmentosCercanos; ++i)
    mejores.push_back(std::move(candidatos[i].fragmento));
  return mejores;
}

}  // namespace rag
