#include "documentos/rag_consulta.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "almacen/bitacora.h"
#include "plataforma/utf8.h"
#include "tl_db/tl_db.h"

namespace rag {


namespace {

constexpr std::string_view kSqlVectores =
    "SELECT v.vector AS vector, c.chunk_index AS indice, c.chunk_text AS texto, d.name AS documento "
    "FROM lunvare_documento_vectores v JOIN lunvare_documento_chunks c ON c.id = v.chunk_id "
    "JOIN lunvare_documentos d ON d.id = c.documento_id "
    "WHERE d.agente_id = ? AND v.modelo = ? AND d.embedding_status = 'indexed'";

struct Sentencia {
  sqlite3_stmt* stmt = nullptr;
  ~Sentencia() { sqlite3_finalize(stmt); }
};

// The dot product of the stored little-endian floats with the query, in single
// precision, summed in index order.
float puntos_de(const unsigned char* bytes, const std::vector<float>& consulta) {
  float suma = 0.0f;
  for (std::size_t i = 0; i < consulta.size(); ++i) {
    const unsigned char* b = bytes + 4 * i;
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                            static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    suma += std::bit_cast<float>(u) * consulta[i];
  }
  return suma;
}

std::string texto_de_columna(sqlite3_stmt* stmt, int columna, std::string_view si_no) {
  if (sqlite3_column_type(stmt, columna) != SQLITE_TEXT) return std::string(si_no);
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, columna));
  return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt, columna)));
}

}  // namespace

std::string texto_de_consulta(const std::vector<std::string_view>& textos) {
  std::string junto;
  for (std::size_t i = 0; i < textos.size(); ++i) {
    if (i > 0) junto += '\n';
    junto += textos[i];
  }
  // Count the characters from the end: every byte that does not continue a sequence
  // starts one. The last 2,000 start at the 2,000th such byte from the end.
  std::size_t vistos = 0;
  for (std::size_t i = junto.size(); i-- > 0;) {
    if ((static_cast<unsigned char>(junto[i]) & 0xC0) == 0x80) continue;
    if (++vistos == kConsultaMaxCaracteres) return junto.substr(i);
  }
  return junto;
}

std::optional<std::vector<float>> vector_de_texto(const embeddings::ServicioEmbeddings& servicio,
                                                  const std::string& consulta) {
  if (plataforma::recortar_blancos(consulta).empty()) return std::nullopt;
  if (!servicio.modelo_listo || !servicio.modelo_listo() || !servicio.pedir_vectores) return std::nullopt;
  auto vectores = servicio.pedir_vectores({consulta});
  if (!vectores) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "rag_consulta_falla", {bitacora::texto("motivo", vectores.error())});
    return std::nullopt;
  }
  if (vectores->empty()) return std::nullopt;
  return std::move(vectores->front());
}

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
  // The blobs are read straight from the statement: as rows of JSON numbers every
  // query over a large library would build and parse hundreds of megabytes.
  Sentencia s;
  int rc = sqlite3_prepare_v2(conn, kSqlVectores.data(), static_cast<int>(kSqlVectores.size()), &s.stmt, nullptr);
  if (rc != SQLITE_OK) return plataforma::fallo("vectores del agente: prepare: " + tl_db::mensaje_motor(conn, rc, kSqlVectores));
  sqlite3_bind_text(s.stmt, 1, agente_id.data(), static_cast<int>(agente_id.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s.stmt, 2, kModeloVectores.data(), static_cast<int>(kModeloVectores.size()), SQLITE_STATIC);
  struct Candidato {
    float puntos;
    Fragmento fragmento;
  };
  // Best first, equal scores in row order; a score that is not a number (a stored NaN)
  // goes after every number, so the order stays strict and such a chunk never
  // outranks a real one.
  const auto antes = [](float a, float b) {
    const bool a_nan = std::isnan(a), b_nan = std::isnan(b);
    if (a_nan || b_nan) return !a_nan && b_nan;
    return a > b;
  };
  // The best 8 so far, in order: the same 8 as sorting every scored row (stably) and
  // keeping the first, without holding every chunk's text. A later row enters only
  // when it comes strictly before the last kept, and goes after its equals.
  std::vector<Candidato> mejores;
  const std::size_t largo = consulta.size() * 4;
  for (;;) {
    rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW)
      return plataforma::fallo("vectores del agente: next: " + tl_db::mensaje_motor(conn, rc, kSqlVectores));
    // Only a blob is a stored vector; bytes past a multiple of four are not a float,
    // and a vector of another length never competes.
    if (sqlite3_column_type(s.stmt, 0) != SQLITE_BLOB) continue;
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 0));
    if (bytes / 4 * 4 != largo) continue;
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(s.stmt, 0));
    const float puntos = largo == 0 ? 0.0f : puntos_de(blob, consulta);
    if (mejores.size() == kMaxFragmentosCercanos && !antes(puntos, mejores.back().puntos)) continue;
    const auto sitio = std::upper_bound(mejores.begin(), mejores.end(), puntos,
                                        [&](float p, const Candidato& c) { return antes(p, c.puntos); });
    const std::int64_t indice = sqlite3_column_type(s.stmt, 1) == SQLITE_INTEGER ? sqlite3_column_int64(s.stmt, 1) : 0;
    mejores.insert(sitio, {puntos, {texto_de_columna(s.stmt, 3, "documento"), indice, texto_de_columna(s.stmt, 2, "")}});
    if (mejores.size() > kMaxFragmentosCercanos) mejores.pop_back();
  }
  if (mejores.empty()) return std::nullopt;
  std::vector<Fragmento> fragmentos;
  for (Candidato& c : mejores) fragmentos.push_back(std::move(c.fragmento));
  return fragmentos;
}

}  // namespace rag
