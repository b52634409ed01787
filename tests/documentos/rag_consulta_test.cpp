// The query of a burst (its text and its vector) and the nearest-chunk search over
// the stored vectors of a migrated encrypted database.
#include "documentos/rag_consulta.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "almacen/bitacora.h"
#include "almacen/filas_prueba.h"
#include "documentos/rag.h"
#include "documentos/rag_cache.h"
#include "herramientas/carpeta_temporal.h"

namespace {

using filas_prueba::filas;
using filas_prueba::ok;
using tl_db::Json;

constexpr const char* kAntes = "2026-01-01T00:00:00.000Z";
const std::string kAgente = "5b8c1e7d-9a2f-4c6e-8b0d-1f3a5c7e9b2d";
const std::string kOtro = "0e1d2c3b-4a59-4687-9fed-cba987654321";

struct Mensaje {
  std::optional<std::string> texto;
};

TEST(TextoDeConsulta, UneLosTextosYGuardaLosUltimosDosMil) {
  // 1,250 two-character pieces: characters 501 to 2500 are the last 1,000 pieces.
  std::string largo;
  for (int i = 0; i < 1250; ++i) largo += (i % 2 == 0) ? "ñx" : "y€";
  std::string ultimos;
  for (int i = 250; i < 1250; ++i) ultimos += (i % 2 == 0) ? "ñx" : "y€";
  const struct {
    std::vector<Mensaje> mensajes;
    std::string esperado;
  } casos[] = {
      {{}, ""},
      {{{"hola"}, {std::nullopt}, {"¿abren hoy?"}}, "hola\n¿abren hoy?"},  // an image between them
      {{{std::nullopt}, {std::nullopt}}, ""},
      {{{"a"}, {""}, {"b"}}, "a\n\nb"},  // an empty text still takes part
      {{{largo}}, ultimos},
      {{{std::string(1500, 'a')}, {std::nullopt}, {std::string(600, 'b') + "ñ"}},
       std::string(1398, 'a') + "\n" + std::string(600, 'b') + "ñ"},
      {{{std::string(1999, 'a')}, {"b"}}, std::string(1998, 'a') + "\nb"},
      {{{std::string(2000, 'a')}}, std::string(2000, 'a')},
  };
  for (const auto& c : casos) EXPECT_EQ(rag::texto_de_consulta(c.mensajes), c.esperado);
}

// Embeddings that record what they were asked.
struct Embeddings {
  bool listo = true;
  std::optional<std::string> fallo;
  std::vector<std::vector<std::string>> pedidos;
  int descargas = 0;
  embeddings::ServicioEmbeddings servicio() {
    embeddings::ServicioEmbeddings s;
    s.modelo_listo = [this] { return listo; };
    s.iniciar_descarga = [this] { return ++descargas == 1; };
    s.pedir_vectores = [this](const std::vector<std::string>& textos)
        -> plataforma::Resultado<std::vector<embeddings::Vector>> {
      pedidos.push_back(textos);
      if (fallo) return plataforma::fallo(*fallo);
      return std::vector<embeddings::Vector>(textos.size(), embeddings::Vector{0.5f, -1.0f});
    };
    return s;
  }
};

TEST(VectorDeConsulta, SoloConTextoYModeloListo) {
  herramientas::CarpetaTemporal log{"tl-rag-consulta"};
  ASSERT_TRUE(bitacora::fijar_carpeta(log.ruta()));
  Embeddings e;
  const auto s = e.servicio();
  // Only media, or only white space (U+3000 among it): no vector, nothing asked.
  EXPECT_FALSE(rag::vector_de_consulta(s, std::vector<Mensaje>{{std::nullopt}}));
  EXPECT_FALSE(rag::vector_de_consulta(s, std::vector<Mensaje>{{" \t"}, {"\u3000"}}));
  EXPECT_TRUE(e.pedidos.empty());

  // The text as built, not trimmed.
  auto v = rag::vector_de_consulta(s, std::vector<Mensaje>{{" precio "}, {std::nullopt}, {"del envío"}});
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (std::vector<float>{0.5f, -1.0f}));
  EXPECT_EQ(e.pedidos, (std::vector<std::vector<std::string>>{{" precio \ndel envío"}}));

  e.listo = false;
  EXPECT_FALSE(rag::vector_de_consulta(s, std::vector<Mensaje>{{"hola"}}));
  EXPECT_EQ(e.pedidos.size(), 1u);
  EXPECT_EQ(e.descargas, 0);  // the query never starts the download

  e.listo = true;
  e.fallo = "el sidecar de embeddings murió";
  EXPECT_FALSE(rag::vector_de_consulta(s, std::vector<Mensaje>{{"hola"}}));
  std::ifstream f(log.ruta() / std::string(bitacora::kArchivo));
  std::stringstream t;
  t << f.rdbuf();
  EXPECT_NE(t.str().find("nivel=AVISO pid=" + std::to_string(::getpid()) +
                         " evento=\"rag_consulta_falla\" motivo=\"el sidecar de embeddings murió\""),
            std::string::npos)
      << t.str();
}

TEST(VectorABlob, FlotantesEnOrdenLittleEndian) {
  EXPECT_EQ(rag::vector_a_blob({1.0f, -2.0f}), (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}));
  EXPECT_TRUE(rag::vector_a_blob({}).empty());
  EXPECT_EQ(rag::vector_a_blob(std::vector<float>(1024, 0.25f)).size(), 4096u);
}

// The texts of the fragments found, in order.
std::vector<std::string> textos(const std::optional<std::vector<rag::Fragmento>>& fragmentos) {
  std::vector<std::string> t;
  if (fragmentos)
    for (const rag::Fragmento& f : *fragmentos) t.push_back(f.texto);
  return t;
}

// The search over stored rows: vectors written as the indexer writes them, and rows
// written directly where a case needs a size or a value the indexer never writes.
class Cercanos : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = base_migrada::base_completa(filas_prueba::migraciones());
    ASSERT_TRUE(b) << b.error();
    base_.emplace(std::move(*b));
    for (const std::string& a : {kAgente, kOtro})
      ok(bd(), "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', 'claude', ?2, ?2)",
         Json::array({a, kAntes}));
  }
  tl_db::Db& bd() { return base_->bd(); }

  // A document with one chunk per vector, each vector stored as the indexer stores it.
  void documento(const std::string& id, const std::string& agente, const std::vector<std::vector<float>>& vectores,
                 const std::string& estado = "indexed") {
    ok(bd(),
       "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
       "embedding_chunks, created_at, updated_at) VALUES (?1, ?2, ?3, 'x', 'text/plain', 1, 'pending', NULL, ?4, ?4)",
       Json::array({id, agente, id + ".txt", kAntes}));
    std::vector<std::string> trozos;
    for (std::size_t i = 0; i < vectores.size(); ++i) trozos.push_back(id + " trozo " + std::to_string(i));
    auto r = bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
      if (auto t = rag::reemplazar_trozos(c, id, trozos, kAntes, trozos.size()); !t) return t;
      auto ids = rag::ids_de_filas(*tl_db::consultar(
          c, "SELECT id FROM lunvare_documento_chunks WHERE documento_id = ? ORDER BY chunk_index", Json::array({id})));
      for (std::size_t i = 0; i < ids.size(); ++i) {
        auto v = tl_db::ejecutar(c,
                                 "INSERT INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at) "
                                 "VALUES (?, 'bge-m3-int8-1024', ?, ?, ?)",
                                 Json::array({ids[i], vectores[i].size(), rag::vector_a_blob(vectores[i]), kAntes}));
        if (!v) return plataforma::fallo(v.error());
      }
      return {};
    });
    ASSERT_TRUE(r) << r.error();
    if (estado != "indexed")
      ok(bd(), "UPDATE lunvare_documentos SET embedding_status = ? WHERE id = ?", Json::array({estado, id}));
  }

  std::vector<std::string> buscar(const std::vector<float>& consulta, const std::string& agente = kAgente) {
    auto r = bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) { return rag::consultar_vectores(c, agente, consulta); });
    EXPECT_TRUE(r) << r.error();
    return r ? textos(*r) : std::vector<std::string>{};
  }
  // The same search through a given table of resident vectors (none: the database).
  plataforma::Resultado<std::optional<std::vector<rag::Fragmento>>> buscar_con(rag::CacheVectores* cache,
                                                                               const std::vector<float>& consulta,
                                                                               const std::string& agente = kAgente) {
    return bd().transaccion(tl_db::dueno_del_hilo(),
                            [&](sqlite3* c) { return rag::consultar_vectores(c, agente, consulta, cache); });
  }

  std::optional<base_migrada::BaseTemporal> base_;
};

// A vector that scores `s` against `e0`.
std::vector<float> con_puntos(float s, std::size_t largo = 1024) {
  std::vector<float> v(largo, 0.0f);
  v[0] = s;
  return v;
}
const std::vector<float> e0 = con_puntos(1.0f);

TEST_F(Cercanos, LosOchoMejoresPrimeroYLosEmpatesEnOrdenDeFila) {
  documento("diez", kAgente,
            {con_puntos(0.1f), con_puntos(0.9f), con_puntos(0.5f), con_puntos(0.7f), con_puntos(0.3f), con_puntos(0.7f),
             con_puntos(0.2f), con_puntos(0.8f), con_puntos(0.6f), con_puntos(0.4f)});
  EXPECT_EQ(buscar(e0), (std::vector<std::string>{"diez trozo 1", "diez trozo 7", "diez trozo 3", "diez trozo 5",
                                                  "diez trozo 8", "diez trozo 2", "diez trozo 9", "diez trozo 4"}));
  // The fields of a fragment.
  auto r = bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) { return rag::consultar_vectores(c, kAgente, e0); });
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((**r)[0].documento, "diez.txt");
  EXPECT_EQ((**r)[0].indice, 1);

  documento("tres", kOtro, {con_puntos(0.3f), con_puntos(-1.0f), con_puntos(2.0f)});
  EXPECT_EQ(buscar(e0, kOtro), (std::vector<std::string>{"tres trozo 2", "tres trozo 0", "tres trozo 1"}));
}

TEST_F(Cercanos, TamanoAjenoNaNYEstadosDelDocumento) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> con_nan = con_puntos(0.5f);
  con_nan[7] = nan;
  documento("mezcla", kAgente, {con_puntos(5.0f, 1023), con_nan, con_puntos(0.2f), con_puntos(-3.0f)});
  // 1,023 floats (4,092 bytes) never compete; the NaN chunk comes after every number.
  EXPECT_EQ(buscar(e0), (std::vector<std::string>{"mezcla trozo 2", "mezcla trozo 3", "mezcla trozo 1"}));
  EXPECT_EQ(filas(bd(), "SELECT length(vector) AS n FROM lunvare_documento_vectores ORDER BY chunk_id")[0]["n"], 4092);

  // A NaN query scores everything NaN: nothing crashes and every row comes back in
  // row order.
  std::vector<float> consulta_nan = e0;
  consulta_nan[3] = nan;
  EXPECT_EQ(buscar(consulta_nan), (std::vector<std::string>{"mezcla trozo 1", "mezcla trozo 2", "mezcla trozo 3"}));

  // Many NaN rows among real ones: the real ones still lead.
  std::vector<std::vector<float>> muchos;
  for (int i = 0; i < 40; ++i) muchos.push_back(i % 3 == 0 ? con_puntos(static_cast<float>(i)) : con_nan);
  documento("muchos", kOtro, muchos);
  const auto mejores = buscar(e0, kOtro);
  EXPECT_EQ(mejores, (std::vector<std::string>{"muchos trozo 39", "muchos trozo 36", "muchos trozo 33", "muchos trozo 30",
                                               "muchos trozo 27", "muchos trozo 24", "muchos trozo 21", "muchos trozo 18"}));

  // A stored text of the right length is no vector; a document no longer indexed
  // contributes nothing; one being deleted but still indexed still does.
  ok(bd(), "UPDATE lunvare_documento_vectores SET vector = ? WHERE chunk_id = (SELECT id FROM lunvare_documento_chunks "
           "WHERE chunk_text = 'mezcla trozo 2')",
     Json::array({std::string(4096, 'x')}));
  EXPECT_EQ(buscar(e0), (std::vector<std::string>{"mezcla trozo 3", "mezcla trozo 1"}));
  documento("fallido", kAgente, {con_puntos(9.0f)}, "failed");
  documento("borrandose", kAgente, {con_puntos(8.0f)});
  ok(bd(), "UPDATE lunvare_documentos SET pending_delete = 1 WHERE id = 'borrandose'");
  EXPECT_EQ(buscar(e0), (std::vector<std::string>{"borrandose trozo 0", "mezcla trozo 3", "mezcla trozo 1"}));
  // Another model's vectors and a query of another size find nothing.
  ok(bd(), "UPDATE lunvare_documento_vectores SET modelo = 'otro-modelo'");
  EXPECT_TRUE(buscar(e0).empty());
  EXPECT_TRUE(buscar(con_puntos(1.0f, 2), kOtro).empty());
}

// More vectors than the page cache holds (3,000 of 4 KiB, 12 MB, beside a cache of
// 2 MB, SQLite's default: the program's own is larger): every one is read.
TEST_F(Cercanos, UnaBaseMayorQueLaCache) {
  ok(bd(), "PRAGMA cache_size = -2000");
  std::vector<std::vector<float>> vectores;
  for (int i = 0; i < 3000; ++i) {
    std::vector<float> v(1024);
    for (int k = 0; k < 1024; ++k) v[k] = std::sin(static_cast<float>(i * 1024 + k));
    vectores.push_back(std::move(v));
  }
  vectores[2718][0] = 100.0f;
  vectores[17][0] = 90.0f;
  vectores[2999][0] = 80.0f;
  documento("grande", kAgente, vectores);
  const auto mejores = buscar(e0);
  ASSERT_EQ(mejores.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(mejores.begin(), mejores.begin() + 3),
            (std::vector<std::string>{"grande trozo 2718", "grande trozo 17", "grande trozo 2999"}));
  const Json cache = filas(bd(), "PRAGMA cache_size");
  EXPECT_LT(std::llabs(cache[0]["cache_size"].get<std::int64_t>()) * 1024, 3000 * 4096) << cache;
}

// A document of `vectores.size()` chunks ("{id} trozo {i}") and their vectors, written
// with prepared statements on any handle: fast enough for libraries of real size.
void guardar_documento(sqlite3* c, const std::string& id, const std::string& agente,
                       const std::vector<std::vector<float>>& vectores) {
  const auto paso = [&](const char* sql, auto&& atar) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
    atar(st);
    sqlite3_finalize(st);
  };
  const auto texto = [](sqlite3_stmt* st, int i, const std::string& t) {
    sqlite3_bind_text(st, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  };
  paso("INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
       "embedding_chunks, created_at, updated_at) VALUES (?1, ?2, ?3, 'x', 'text/plain', 1, 'indexed', ?4, ?5, ?5)",
       [&](sqlite3_stmt* st) {
         texto(st, 1, id);
         texto(st, 2, agente);
         texto(st, 3, id + ".txt");
         sqlite3_bind_int64(st, 4, static_cast<sqlite3_int64>(vectores.size()));
         texto(st, 5, kAntes);
         ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(c);
       });
  paso("INSERT INTO lunvare_documento_chunks (documento_id, chunk_index, chunk_text, created_at) VALUES (?1, ?2, ?3, ?4)",
       [&](sqlite3_stmt* trozo) {
         paso("INSERT INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at) "
              "VALUES (?1, 'bge-m3-int8-1024', ?2, ?3, ?4)",
              [&](sqlite3_stmt* vec) {
                for (std::size_t i = 0; i < vectores.size(); ++i) {
                  texto(trozo, 1, id);
                  sqlite3_bind_int64(trozo, 2, static_cast<sqlite3_int64>(i));
                  texto(trozo, 3, id + " trozo " + std::to_string(i));
                  texto(trozo, 4, kAntes);
                  ASSERT_EQ(sqlite3_step(trozo), SQLITE_DONE) << sqlite3_errmsg(c);
                  sqlite3_reset(trozo);
                  const std::vector<std::uint8_t> blob = rag::vector_a_blob(vectores[i]);
                  sqlite3_bind_int64(vec, 1, sqlite3_last_insert_rowid(c));
                  sqlite3_bind_int64(vec, 2, static_cast<sqlite3_int64>(vectores[i].size()));
                  sqlite3_bind_blob(vec, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
                  texto(vec, 4, kAntes);
                  ASSERT_EQ(sqlite3_step(vec), SQLITE_DONE) << sqlite3_errmsg(c);
                  sqlite3_reset(vec);
                }
              });
       });
}

// The score's summation order written out plainly: 16 lanes, each in index order,
// then added pairwise.
float puntos_a_mano(const std::vector<float>& a, const std::vector<float>& b) {
  float carril[16] = {};
  for (std::size_t i = 0; i < a.size(); ++i) {
    const float producto = a[i] * b[i];
    carril[i % 16] += producto;
  }
  for (int ancho = 8; ancho >= 1; ancho /= 2)
    for (int j = 0; j < ancho; ++j) carril[j] += carril[j + ancho];
  return carril[0];
}

TEST(Puntos, DieciseisCarrilesSumadosDeAPares) {
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1023u, 1024u}) {
    std::vector<float> a(n), b(n);
    double exacto = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      a[i] = std::sin(static_cast<float>(i) * 1.7f) * 1000.0f;
      b[i] = std::cos(static_cast<float>(i) * 0.3f);
      exacto += static_cast<double>(a[i]) * b[i];
    }
    const float p = rag::puntos(a.data(), b.data(), n);
    EXPECT_EQ(p, puntos_a_mano(a, b)) << n;
    EXPECT_NEAR(p, exacto, 1e-3 * (1.0 + std::fabs(exacto))) << n;
  }
  // The order is the lanes', not the index order: 1e8 + 1 - 1e8 loses the 1 in index
  // order, while lane 1 keeps it.
  std::vector<float> a(32, 0.0f), uno(32, 1.0f);
  a[0] = 1e8f;
  a[1] = 1.0f;
  a[16] = -1e8f;
  EXPECT_EQ(rag::puntos(a.data(), uno.data(), 32), 1.0f);
}

// Each kind of change to the agent's chunks, made between two searches the way its
// writer makes it, shows in the next search; the search after that is served from
// memory again.
TEST_F(Cercanos, CadaCambioDeLosTrozosSeVeEnLaBusquedaSiguiente) {
  rag::CacheVectores cache;
  documento("base", kAgente, {con_puntos(0.5f), con_puntos(0.4f)});
  const auto buscar_aqui = [&] {
    auto r = buscar_con(&cache, e0);
    EXPECT_TRUE(r) << r.error();
    return r ? textos(*r) : std::vector<std::string>{};
  };
  EXPECT_EQ(buscar_aqui(), (std::vector<std::string>{"base trozo 0", "base trozo 1"}));
  EXPECT_EQ(cache.aciertos(), 0u);
  EXPECT_EQ(buscar_aqui(), (std::vector<std::string>{"base trozo 0", "base trozo 1"}));
  EXPECT_EQ(cache.aciertos(), 1u);
  EXPECT_GT(cache.bytes_en_uso(), 2u * 4096);

  const auto id_del_trozo = [&](const std::string& texto) {
    return filas(bd(), "SELECT id FROM lunvare_documento_chunks WHERE chunk_text = ?", Json::array({texto}))[0]["id"]
        .get<std::int64_t>();
  };
  const auto en_una_transaccion = [&](auto&& cuerpo) {
    auto r = bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio { return cuerpo(c); });
    ASSERT_TRUE(r) << r.error();
  };
  const struct {
    const char* que;
    std::function<void()> cambio;
    std::vector<std::string> esperado;
  } casos[] = {
      {"a document indexed", [&] { documento("nuevo", kAgente, {con_puntos(0.9f)}); },
       {"nuevo trozo 0", "base trozo 0", "base trozo 1"}},
      {"a vector stored again",
       [&] {
         const std::int64_t id = id_del_trozo("base trozo 1");
         en_una_transaccion([&](sqlite3* c) { return rag::guardar_vectores(c, {id}, {con_puntos(0.95f)}, kAntes); });
       },
       {"base trozo 1", "nuevo trozo 0", "base trozo 0"}},
      {"a document indexed again",
       [&] {
         en_una_transaccion([&](sqlite3* c) -> plataforma::Vacio {
           if (auto r = rag::reemplazar_trozos(c, "base", {"base nueva 0", "base nueva 1"}, kAntes, 2); !r) return r;
           auto ids = rag::ids_de_filas(*tl_db::consultar(
               c, "SELECT id FROM lunvare_documento_chunks WHERE documento_id = 'base' ORDER BY chunk_index"));
           return rag::guardar_vectores(c, ids, {con_puntos(0.1f), con_puntos(0.99f)}, kAntes);
         });
       },
       {"base nueva 1", "nuevo trozo 0", "base nueva 0"}},
      {"a document no longer indexed",
       [&] { ok(bd(), "UPDATE lunvare_documentos SET embedding_status = 'pending' WHERE id = 'nuevo'"); },
       {"base nueva 1", "base nueva 0"}},
      {"a chunk's text edited",
       [&] { ok(bd(), "UPDATE lunvare_documento_chunks SET chunk_text = 'otra' WHERE chunk_text = 'base nueva 0'"); },
       {"base nueva 1", "otra"}},
      {"a vector deleted",
       [&] { ok(bd(), "DELETE FROM lunvare_documento_vectores WHERE chunk_id = ?", Json::array({id_del_trozo("otra")})); },
       {"base nueva 1"}},
      // The front end's reconciliation removes a document this way.
      {"a document deleted",
       [&] {
         ok(bd(), "DELETE FROM lunvare_documento_chunks WHERE documento_id = ?", Json::array({"base"}));
         ok(bd(), "DELETE FROM lunvare_documentos WHERE id = ?", Json::array({"base"}));
       },
       {}},
      {"a document indexed after none was left", [&] { documento("tercero", kAgente, {con_puntos(0.3f)}); },
       {"tercero trozo 0"}},
      // Emptying the trash deletes the agent; its documents go by cascade.
      {"the agent deleted", [&] { ok(bd(), "DELETE FROM lunvare_agentes WHERE id = ?", Json::array({kAgente})); }, {}},
  };
  for (const auto& c : casos) {
    c.cambio();
    const std::uint64_t aciertos = cache.aciertos();
    EXPECT_EQ(buscar_aqui(), c.esperado) << c.que;
    EXPECT_EQ(cache.aciertos(), aciertos) << c.que;
    EXPECT_EQ(buscar_aqui(), c.esperado) << c.que;
    EXPECT_EQ(cache.aciertos(), aciertos + 1) << c.que;
  }
}

// Writes the mark does not see as they happen: a transaction rolled back (with the
// search, or the mark's own set-up, inside it) and triggers someone dropped.
TEST_F(Cercanos, UnaEscrituraDeshechaOUnVigiaQuitadoNoDejanVectoresViejos) {
  rag::CacheVectores cache;
  documento("base", kAgente, {con_puntos(0.5f)});
  const auto deshecha = [&](auto&& cuerpo) {
    auto r = bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
      cuerpo(c);
      return plataforma::fallo("deshacer");
    });
    ASSERT_FALSE(r);
  };
  // The first search of the handle sets up the mark inside a transaction that is
  // rolled back: the triggers go with it, and a document indexed next is still seen.
  deshecha([&](sqlite3* c) {
    auto r = rag::consultar_vectores(c, kAgente, e0, &cache);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(textos(*r), (std::vector<std::string>{"base trozo 0"}));
  });
  documento("nuevo", kAgente, {con_puntos(0.9f)});
  EXPECT_EQ(textos(*buscar_con(&cache, e0)), (std::vector<std::string>{"nuevo trozo 0", "base trozo 0"}));

  // A better chunk stored and found inside a transaction that is then rolled back.
  deshecha([&](sqlite3* c) {
    guardar_documento(c, "efimero", kAgente, {con_puntos(2.0f)});
    auto r = rag::consultar_vectores(c, kAgente, e0, &cache);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(textos(*r), (std::vector<std::string>{"efimero trozo 0", "nuevo trozo 0", "base trozo 0"}));
  });
  EXPECT_EQ(textos(*buscar_con(&cache, e0)), (std::vector<std::string>{"nuevo trozo 0", "base trozo 0"}));

  // A trigger dropped behind the search's back, then a vector changed.
  const std::uint64_t aciertos = cache.aciertos();
  ok(bd(), "DROP TRIGGER temp.tl_rag_vigia_documento_vectores_update");
  ok(bd(), "UPDATE lunvare_documento_vectores SET vector = ? WHERE chunk_id = (SELECT id FROM lunvare_documento_chunks "
           "WHERE chunk_text = 'base trozo 0')",
     Json::array({rag::vector_a_blob(con_puntos(3.0f))}));
  EXPECT_EQ(textos(*buscar_con(&cache, e0)), (std::vector<std::string>{"base trozo 0", "nuevo trozo 0"}));
  EXPECT_EQ(cache.aciertos(), aciertos);
}

// Another connection to the same file (another process) commits a document.
TEST(CercanosOtraConexion, LoQueEscribeOtraConexionSeVe) {
  auto base = base_migrada::base_completa(filas_prueba::migraciones(), base_migrada::Motor::Plana);
  ASSERT_TRUE(base) << base.error();
  ok(base->bd(), "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', 'claude', ?2, ?2)",
     Json::array({kAgente, kAntes}));
  rag::CacheVectores cache;
  const auto buscar = [&] {
    auto r = base->bd().transaccion(tl_db::dueno_del_hilo(),
                                    [&](sqlite3* c) { return rag::consultar_vectores(c, kAgente, e0, &cache); });
    EXPECT_TRUE(r) << r.error();
    return r ? textos(*r) : std::vector<std::string>{};
  };
  auto r = base->bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
    guardar_documento(c, "base", kAgente, {con_puntos(0.5f)});
    return {};
  });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(buscar(), (std::vector<std::string>{"base trozo 0"}));
  EXPECT_EQ(buscar(), (std::vector<std::string>{"base trozo 0"}));
  EXPECT_EQ(cache.aciertos(), 1u);

  sqlite3* otra = nullptr;
  ASSERT_EQ(sqlite3_open_v2(base->ruta().c_str(), &otra, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(otra, "PRAGMA foreign_keys = ON; BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  guardar_documento(otra, "ajeno", kAgente, {con_puntos(0.7f)});
  ASSERT_EQ(sqlite3_exec(otra, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(otra);
  sqlite3_close(otra);
  EXPECT_EQ(buscar(), (std::vector<std::string>{"ajeno trozo 0", "base trozo 0"}));
  EXPECT_EQ(cache.aciertos(), 1u);
}

// The budget: a set larger than the whole table is never kept, and the least recently
// used agent leaves to make room; the answers stay the database's.
TEST_F(Cercanos, LaTablaNoPasaDeSuTope) {
  std::vector<std::vector<float>> pocos, muchos;
  for (int i = 0; i < 10; ++i) pocos.push_back(con_puntos(static_cast<float>(i)));
  for (int i = 0; i < 300; ++i) muchos.push_back(con_puntos(static_cast<float>(i % 7)));
  documento("a", kAgente, pocos);
  documento("b", kOtro, pocos);
  // One block (256 rows of 4 KiB) per agent and a little: room for one agent only.
  rag::CacheVectores cache(rag::kFilasPorBloque * 4096 + (1u << 19));
  const auto mismos = [&](const std::string& agente) {
    auto con = buscar_con(&cache, e0, agente);
    auto sin = buscar_con(nullptr, e0, agente);
    ASSERT_TRUE(con && sin);
    EXPECT_EQ(textos(*con), textos(*sin)) << agente;
    EXPECT_LE(cache.bytes_en_uso(), cache.bytes_maximos());
  };
  mismos(kAgente);
  mismos(kAgente);
  EXPECT_EQ(cache.aciertos(), 1u);
  mismos(kOtro);  // takes the room of the first agent
  mismos(kAgente);
  EXPECT_EQ(cache.aciertos(), 1u);
  EXPECT_GT(cache.bytes_en_uso(), 0u);

  documento("c", kOtro, muchos);  // 310 rows: two blocks, more than the whole table
  mismos(kOtro);
  mismos(kOtro);
  EXPECT_EQ(cache.aciertos(), 1u);
}

// A library of real size (17,000 chunks of 1,024 floats, scored on two threads), with
// equal scores on both sides of the threads' split, NaN vectors and vectors of the
// wrong size: the resident vectors give exactly what reading the database gives.
TEST_F(Cercanos, LaTablaResidenteDaLoMismoQueLeerLaBase) {
  constexpr int kTrozos = 17000, kPorDocumento = 4250;
  std::vector<float> mejor(1024);
  for (int k = 0; k < 1024; ++k) mejor[k] = std::cos(static_cast<float>(k) * 0.01f);
  auto r = bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
    std::vector<std::vector<float>> vectores;
    for (int i = 0; i < kTrozos; ++i) {
      std::vector<float> v(i % 997 == 5 ? 1023 : 1024);
      for (std::size_t k = 0; k < v.size(); ++k) v[k] = std::sin(static_cast<float>(i) * 12.9898f + static_cast<float>(k) * 78.233f);
      if (i % 1201 == 7) v[3] = std::numeric_limits<float>::quiet_NaN();
      // The same best vector on either side of the split between the two threads
      // (usable row 8,491, chunk 8,500), and at both ends.
      if (i == 3 || i == 8470 || i == 8510 || i == kTrozos - 1) v = mejor;
      vectores.push_back(std::move(v));
      if (vectores.size() == kPorDocumento) {
        guardar_documento(c, "doc" + std::to_string(i / kPorDocumento), kAgente, vectores);
        vectores.clear();
      }
    }
    return {};
  });
  ASSERT_TRUE(r) << r.error();

  rag::CacheVectores cache;
  std::vector<std::vector<float>> consultas = {mejor, e0};
  for (int q = 0; q < 6; ++q) {
    std::vector<float> v(1024);
    for (int k = 0; k < 1024; ++k) v[k] = std::sin(static_cast<float>(q * 1024 + k) * 0.37f);
    consultas.push_back(std::move(v));
  }
  for (std::size_t q = 0; q < consultas.size(); ++q) {
    auto con = buscar_con(&cache, consultas[q]);
    auto sin = buscar_con(nullptr, consultas[q]);
    ASSERT_TRUE(con && *con && sin && *sin) << q;
    ASSERT_EQ((*con)->size(), 8u) << q;
    ASSERT_EQ((*sin)->size(), 8u) << q;
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ((**con)[i].texto, (**sin)[i].texto) << q << " " << i;
      EXPECT_EQ((**con)[i].documento, (**sin)[i].documento) << q << " " << i;
      EXPECT_EQ((**con)[i].indice, (**sin)[i].indice) << q << " " << i;
    }
  }
  EXPECT_EQ(cache.aciertos(), consultas.size() - 1);
  // The four copies of the best vector lead, in the rows' order.
  auto primeros = buscar_con(&cache, mejor);
  ASSERT_TRUE(primeros && *primeros);
  const std::vector<std::string> orden = textos(*primeros);
  EXPECT_EQ(std::vector<std::string>(orden.begin(), orden.begin() + 4),
            (std::vector<std::string>{"doc0 trozo 3", "doc1 trozo 4220", "doc2 trozo 10", "doc3 trozo 4249"}));
  EXPECT_GE(cache.bytes_en_uso(), std::size_t{16000} * 4096);
}

}  // namespace
