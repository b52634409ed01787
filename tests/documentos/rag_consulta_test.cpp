// The query of a burst (its text and its vector) and the nearest-chunk search over
// the stored vectors of a migrated encrypted database.
#include "documentos/rag_consulta.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "almacen/bitacora.h"
#include "almacen/filas_prueba.h"
#include "documentos/rag.h"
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

std::string repetir(std::string_view pieza, std::size_t veces) {
  std::string s;
  for (std::size_t i = 0; i < veces; ++i) s += pieza;
  return s;
}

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

// The search over stored rows: vectors written as the indexer writes them, and rows
// written directly where a case needs a size or a value the indexer never writes.
class Cercanos : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = base_migrada::base_completa(filas_prueba::migraciones());
    ASSERT_TRUE(b) << b.error();
    base_.emplace(std::move(*b));
    for (const std::string& a : {kAgente, kOtro})
      ok(db(), "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', 'claude', ?2, ?2)",
         Json::array({a, kAntes}));
  }
  tl_db::Db& db() { return base_->db(); }

  // A document with one chunk per vector, each vector stored as the indexer stores it.
  void documento(const std::string& id, const std::string& agente, const std::vector<std::vector<float>>& vectores,
                 const std::string& estado = "indexed") {
    ok(db(),
       "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
       "embedding_chunks, created_at, updated_at) VALUES (?1, ?2, ?3, 'x', 'text/plain', 1, 'pending', NULL, ?4, ?4)",
       Json::array({id, agente, id + ".txt", kAntes}));
    std::vector<std::string> trozos;
    for (std::size_t i = 0; i < vectores.size(); ++i) trozos.push_back(id + " trozo " + std::to_string(i));
    auto r = db().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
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
      ok(db(), "UPDATE lunvare_documentos SET embedding_status = ? WHERE id = ?", Json::array({estado, id}));
  }

  std::vector<std::string> buscar(const std::vector<float>& consulta, const std::string& agente = kAgente) {
    std::vector<std::string> textos;
    auto r = db().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) { return rag::consultar_vectores(c, agente, consulta); });
    EXPECT_TRUE(r) << r.error();
    if (r && *r)
      for (const rag::Fragmento& f : **r) textos.push_back(f.texto);
    return textos;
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
  auto r = db().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) { return rag::consultar_vectores(c, kAgente, e0); });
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
  EXPECT_EQ(filas(db(), "SELECT length(vector) AS n FROM lunvare_documento_vectores ORDER BY chunk_id")[0]["n"], 4092);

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
  ok(db(), "UPDATE lunvare_documento_vectores SET vector = ? WHERE chunk_id = (SELECT id FROM lunvare_documento_chunks "
           "WHERE chunk_text = 'mezcla trozo 2')",
     Json::array({std::string(4096, 'x')}));
  EXPECT_EQ(buscar(e0), (std::vector<std::string>{"mezcla trozo 3", "mezcla trozo 1"}));
  documento("fallido", kAgente, {con_puntos(9.0f)}, "failed");
  documento("borrandose", kAgente, {con_puntos(8.0f)});
  ok(db(), "UPDATE lunvare_documentos SET pending_delete = 1 WHERE id = 'borrandose'");
  EXPECT_EQ(buscar(e0), (std::vector<std::string>{"borrandose trozo 0", "mezcla trozo 3", "mezcla trozo 1"}));
  // Another model's vectors and a query of another size find nothing.
  ok(db(), "UPDATE lunvare_documento_vectores SET modelo = 'otro-modelo'");
  EXPECT_TRUE(buscar(e0).empty());
  EXPECT_TRUE(buscar(con_puntos(1.0f, 2), kOtro).empty());
}

// More vectors than the page cache holds (3,000 of 4 KiB, 12 MB): every one is read.
TEST_F(Cercanos, UnaBaseMayorQueLaCache) {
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
  const Json cache = filas(db(), "PRAGMA cache_size");
  EXPECT_LT(std::llabs(cache[0]["cache_size"].get<std::int64_t>()) * 1024, 3000 * 4096) << cache;
}

}  // namespace
