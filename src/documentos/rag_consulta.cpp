#include "documentos/rag_consulta.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "almacen/bitacora.h"
#include "plataforma/utf8.h"
#include "tl_db/tl_db.h"

namespace rag {

namespace {

// The search statement; the chunk id at the end names the chunk whose fields are read
// once it is among the best.
constexpr std::string_view kSqlVectores =
    "SELECT v.vector AS vector, c.chunk_index AS indice, c.chunk_text AS texto, d.name AS documento, "
    "v.chunk_id AS chunk "
    "FROM lunvare_documento_vectores v JOIN lunvare_documento_chunks c ON c.id = v.chunk_id "
    "JOIN lunvare_documentos d ON d.id = c.documento_id "
    "WHERE d.agente_id = ? AND v.modelo = ? AND d.embedding_status = 'indexed'";
constexpr std::string_view kSqlFragmento =
    "SELECT c.chunk_index AS indice, c.chunk_text AS texto, d.name AS documento "
    "FROM lunvare_documento_chunks c JOIN lunvare_documentos d ON d.id = c.documento_id WHERE c.id = ?";

// Each thread scores at least this many resident rows (32 MiB at 1,024 floats), so a
// smaller set is scored on the calling thread alone.
constexpr std::size_t kFilasPorHilo = 8192;
constexpr std::size_t kHilosMaximos = 4;

plataforma::Vacio preparar(sqlite3* conn, std::string_view sql, Sentencia& s) {
  return rag::preparar(conn, sql, s, "vectores del agente");
}

std::string texto_de_columna(sqlite3_stmt* stmt, int columna, std::string_view si_no) {
  if (sqlite3_column_type(stmt, columna) != SQLITE_TEXT) return std::string(si_no);
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, columna));
  return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(stmt, columna)));
}

// A scored row of the search statement.
struct Candidato {
  float puntos;
  std::size_t fila;  // its position among the statement's rows
  std::int64_t chunk;
};

// Best first: the higher score, and between equal scores the earlier row. A score
// that is not a number (a stored NaN) comes after every number and ties with the
// other NaN, so the order stays strict and such a chunk never outranks a real one.
bool antes(const Candidato& a, const Candidato& b) {
  const bool a_nan = std::isnan(a.puntos), b_nan = std::isnan(b.puntos);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a.puntos != b.puntos) return a.puntos > b.puntos;
  return a.fila < b.fila;
}

// The best 8 offered so far, in order: the same 8, in the same order, as a stable
// sort of every scored row cut to 8.
class Mejores {
 public:
  void ofrecer(const Candidato& c) {
    if (n_ == kMaxFragmentosCercanos && !antes(c, c_[n_ - 1])) return;
    std::size_t k = n_ < kMaxFragmentosCercanos ? n_++ : kMaxFragmentosCercanos - 1;
    for (; k > 0 && antes(c, c_[k - 1]); --k) c_[k] = c_[k - 1];
    c_[k] = c;
  }
  void unir(const Mejores& otros) {
    for (std::size_t i = 0; i < otros.n_; ++i) ofrecer(otros.c_[i]);
  }
  std::size_t cuantos() const { return n_; }
  const Candidato& operator[](std::size_t i) const { return c_[i]; }

 private:
  std::array<Candidato, kMaxFragmentosCercanos> c_{};
  std::size_t n_ = 0;
};

// A stored vector's floats: 4 bytes each, little-endian.
void decodificar(const unsigned char* bytes, std::size_t n, float* destino) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(destino, bytes, n * sizeof(float));
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char* b = bytes + 4 * i;
      destino[i] = std::bit_cast<float>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                        static_cast<std::uint32_t>(b[2]) << 16 |
                                        static_cast<std::uint32_t>(b[3]) << 24);
    }
  }
}

// Scores the resident rows from `desde` to `hasta`.
Mejores mejores_del_tramo(const VectoresAgente& v, const std::vector<float>& consulta, std::size_t desde,
                          std::size_t hasta) {
  Mejores m;
  for (std::size_t i = desde; i < hasta; ++i) m.ofrecer({puntos(v.vector(i), consulta.data(), v.dim()), i, v.chunk(i)});
  return m;
}

// Scores every resident row, a large set split over a few threads (a contiguous run
// of rows each, their bests merged by the same order). A thread that cannot be started
// leaves its run to the calling thread.
Mejores mejores_residentes(const VectoresAgente& v, const std::vector<float>& consulta) {
  const std::size_t hilos = hilos_de_busqueda(v.filas());
  std::vector<Mejores> partes(hilos);
  std::vector<std::thread> obreros;
  const auto tramo = [&](std::size_t k) {
    partes[k] = mejores_del_tramo(v, consulta, v.filas() * k / hilos, v.filas() * (k + 1) / hilos);
  };
  std::vector<std::size_t> sin_hilo;
  for (std::size_t k = 1; k < hilos; ++k) {
    try {
      obreros.emplace_back(tramo, k);
    } catch (const std::system_error&) {
      sin_hilo.push_back(k);
    }
  }
  tramo(0);
  for (std::size_t k : sin_hilo) tramo(k);
  for (std::thread& t : obreros) t.join();
  Mejores todos;
  for (const Mejores& p : partes) todos.unir(p);
  return todos;
}

// One pass over the search statement: every usable row scored into `mejores`. With
// `nuevas`, each usable row's decoded vector is kept there too while the whole fits in
// `presupuesto` bytes; past that `nuevas` is dropped.
plataforma::Vacio barrer_base(sqlite3* conn, std::string_view agente_id, const std::vector<float>& consulta,
                              Mejores& mejores, std::shared_ptr<VectoresAgente>& nuevas, std::size_t presupuesto) {
  Sentencia s;
  if (auto r = preparar(conn, kSqlVectores, s); !r) return r;
  sqlite3_bind_text(s.stmt, 1, agente_id.data(), static_cast<int>(agente_id.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(s.stmt, 2, kModeloVectores.data(), static_cast<int>(kModeloVectores.size()), SQLITE_STATIC);
  const std::size_t dim = consulta.size();
  std::vector<float> suelto(dim);
  std::size_t fila = 0;
  for (;;) {
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW)
      return plataforma::fallo("vectores del agente: next: " + tl_db::mensaje_motor(conn, rc, kSqlVectores));
    // Only a blob is a stored vector; bytes past a multiple of four are not a float,
    // and a vector of another length never competes.
    if (sqlite3_column_type(s.stmt, 0) != SQLITE_BLOB) continue;
    const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 0));
    if (bytes / 4 != dim) continue;
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(s.stmt, 0));
    const std::int64_t chunk = sqlite3_column_int64(s.stmt, 4);
    if (nuevas && nuevas->bytes_con_otra_fila() > presupuesto) nuevas.reset();
    float* vector = nuevas ? nuevas->agregar(chunk) : suelto.data();
    if (dim > 0) decodificar(blob, dim, vector);
    mejores.ofrecer({puntos(vector, consulta.data(), dim), fila++, chunk});
  }
}

// The fragments of the best, in order, read by chunk id in the caller's transaction.
struct Leidos {
  std::vector<Fragmento> fragmentos;
  bool faltan = false;  // some chunk is no longer there, and has no fragment
};
plataforma::Resultado<Leidos> fragmentos_de(sqlite3* conn, const Mejores& mejores) {
  Sentencia s;
  if (auto r = preparar(conn, kSqlFragmento, s); !r) return plataforma::fallo(r.error());
  Leidos leidos;
  for (std::size_t i = 0; i < mejores.cuantos(); ++i) {
    sqlite3_reset(s.stmt);
    sqlite3_bind_int64(s.stmt, 1, mejores[i].chunk);
    const int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE) {
      leidos.faltan = true;
      continue;
    }
    if (rc != SQLITE_ROW)
      return plataforma::fallo("vectores del agente: next: " + tl_db::mensaje_motor(conn, rc, kSqlFragmento));
    const std::int64_t indice = sqlite3_column_type(s.stmt, 0) == SQLITE_INTEGER ? sqlite3_column_int64(s.stmt, 0) : 0;
    leidos.fragmentos.push_back({texto_de_columna(s.stmt, 2, "documento"), indice, texto_de_columna(s.stmt, 1, "")});
  }
  return leidos;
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

std::size_t hilos_de_busqueda(std::size_t filas) {
  return std::clamp<std::size_t>(filas / kFilasPorHilo, 1, kHilosMaximos);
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
                                                                               const std::vector<float>& consulta,
                                                                               CacheVectores* cache) {
  using Respuesta = std::optional<std::vector<Fragmento>>;
  const std::size_t dim = consulta.size();
  // The resident vectors are only trusted under a mark read in the same snapshot as
  // the rows, so a handle outside any transaction reads the rows.
  std::optional<Marca> marca;
  if (cache && !sqlite3_get_autocommit(conn)) {
    auto m = marca_de_cambios(conn);
    // A mark that cannot be read only costs the table; a failure that ended the
    // caller's transaction ends the search.
    if (m) marca = std::move(*m);
    else if (sqlite3_get_autocommit(conn)) return plataforma::fallo("vectores del agente: " + m.error());
  }
  std::shared_ptr<VectoresAgente> nuevas;
  if (marca) {
    if (auto residentes = cache->buscar(*marca, agente_id, dim, &nuevas)) {
      const Mejores mejores = mejores_residentes(*residentes, consulta);
      if (mejores.cuantos() == 0) return Respuesta();
      auto leidos = fragmentos_de(conn, mejores);
      if (!leidos) return plataforma::fallo(leidos.error());
      if (!leidos->faltan) return Respuesta(std::move(leidos->fragmentos));
      // A best chunk that is gone means the table missed a change: read the rows.
      cache->olvidar(agente_id, dim);
    }
  }
  Mejores mejores;
  if (marca && !nuevas) nuevas = std::make_shared<VectoresAgente>(dim);
  if (auto r = barrer_base(conn, agente_id, consulta, mejores, nuevas, marca ? cache->bytes_maximos() : 0); !r)
    return plataforma::fallo(r.error());
  if (nuevas) {
    nuevas->recortar();
    cache->guardar(*marca, agente_id, std::move(nuevas));
  }
  // Outside a transaction another connection may delete a chunk between the two
  // reads; it then has no fragment.
  auto leidos = fragmentos_de(conn, mejores);
  if (!leidos) return plataforma::fallo(leidos.error());
  if (leidos->fragmentos.empty()) return Respuesta();
  return Respuesta(std::move(leidos->fragmentos));
}

plataforma::Resultado<std::optional<std::vector<Fragmento>>> consultar_vectores(sqlite3* conn,
                                                                               std::string_view agente_id,
                                                                               const std::vector<float>& consulta) {
  return consultar_vectores(conn, agente_id, consulta, &cache_del_programa());
}

}  // namespace rag
