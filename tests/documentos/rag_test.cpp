// Chunk and vector storage on a migrated database, and the row conversions of an
// embedding batch.
#include "documentos/rag.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "almacen/filas_prueba.h"
#include "documentos/rag_consulta.h"

namespace {

using filas_prueba::filas;
using filas_prueba::ok;
using tl_db::Json;

constexpr const char* kAntes = "2026-01-01T00:00:00.000Z";
constexpr const char* kAhora = "2026-03-01T14:05:09.123Z";
const std::string kDoc = "doc_3f2504e04f8911d39a0c0305";
const std::string kOtro = "doc_9b1deb4d3b7d4bad9bdd2b0d";

std::vector<float> vector_de(float base, std::size_t largo = 1024) {
  std::vector<float> v(largo);
  for (std::size_t i = 0; i < largo; ++i) v[i] = base + static_cast<float>(i) / 1024.0f;
  return v;
}

struct Banco {
  base_migrada::BaseTemporal base = [] {
    auto b = base_migrada::base_completa(filas_prueba::migraciones());
    if (!b) throw std::runtime_error(b.error());
    return std::move(*b);
  }();
  tl_db::Db& bd() { return base.bd(); }

  Banco() {
    ok(bd(), "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('a1', 'Ana', 'claude', ?1, ?1)",
       Json::array({kAntes}));
    for (const std::string& id : {kDoc, kOtro})
      ok(bd(),
         "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
         "embedding_chunks, embedding_error, created_at, updated_at) VALUES (?1, 'a1', 'precios.txt', 'documentos/x', "
         "'text/plain', 10, 'failed', NULL, 'falló antes', ?2, ?2)",
         Json::array({id, kAntes}));
  }

  plataforma::Vacio reemplazar(const std::string& doc, const std::vector<std::string>& trozos) {
    return bd().transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) {
      return rag::reemplazar_trozos(c, doc, trozos, kAhora, trozos.size());
    });
  }
  plataforma::Vacio guardar(const std::vector<std::int64_t>& ids, const std::vector<std::vector<float>>& vectores) {
    return bd().transaccion(tl_db::dueno_del_hilo(),
                            [&](sqlite3* c) { return rag::guardar_vectores(c, ids, vectores, kAhora); });
  }
  std::vector<std::int64_t> ids_de(const std::string& doc) {
    return rag::ids_de_filas(
        filas(bd(), "SELECT id FROM lunvare_documento_chunks WHERE documento_id = ? ORDER BY chunk_index", Json::array({doc})));
  }
  Json trozos(const std::string& doc) {
    return filas(bd(),
                 "SELECT chunk_index, chunk_text, created_at FROM lunvare_documento_chunks WHERE documento_id = ? "
                 "ORDER BY chunk_index",
                 Json::array({doc}));
  }
  Json documento(const std::string& doc) {
    return filas(bd(),
                 "SELECT embedding_status, embedding_chunks, embedding_completed_at, embedding_error, updated_at "
                 "FROM lunvare_documentos WHERE id = ?",
                 Json::array({doc}))[0];
  }
  std::int64_t vectores(const std::string& doc) {
    return filas_prueba::contar(bd(),
                                "SELECT count(*) AS n FROM lunvare_documento_vectores v JOIN lunvare_documento_chunks c "
                                "ON v.chunk_id = c.id WHERE c.documento_id = ?",
                                Json::array({doc}));
  }
};

TEST(Trozos, ReemplazarDejaSoloLosNuevosYSinVectores) {
  Banco b;
  ASSERT_TRUE(b.reemplazar(kDoc, {"viejo uno", "viejo dos", "viejo tres"}));
  ASSERT_TRUE(b.reemplazar(kOtro, {"del otro"}));
  ASSERT_TRUE(b.guardar(b.ids_de(kDoc), {vector_de(0), vector_de(1), vector_de(2)}));
  ASSERT_TRUE(b.guardar(b.ids_de(kOtro), {vector_de(3)}));
  ASSERT_EQ(b.vectores(kDoc), 3);

  ASSERT_TRUE(b.reemplazar(kDoc, {"nuevo uno", "nuevo dos"}));
  EXPECT_EQ(b.trozos(kDoc), Json::parse(R"([{"chunk_index":0,"chunk_text":"nuevo uno","created_at":"2026-03-01T14:05:09.123Z"},
                                            {"chunk_index":1,"chunk_text":"nuevo dos","created_at":"2026-03-01T14:05:09.123Z"}])"));
  EXPECT_EQ(b.vectores(kDoc), 0);
  EXPECT_EQ(b.vectores(kOtro), 1);  // another document's vectors stay
  EXPECT_EQ(b.documento(kDoc), Json::parse(R"({"embedding_status":"indexed","embedding_chunks":2,
      "embedding_completed_at":"2026-03-01T14:05:09.123Z","embedding_error":null,"updated_at":"2026-03-01T14:05:09.123Z"})"));
}

TEST(Trozos, UnTrozoVacioDeshaceTodo) {
  Banco b;
  ASSERT_TRUE(b.reemplazar(kDoc, {"uno", "dos"}));
  ok(b.bd(), "UPDATE lunvare_documentos SET embedding_status = 'pending' WHERE id = ?", Json::array({kDoc}));
  const Json antes = b.trozos(kDoc);
  const Json doc_antes = b.documento(kDoc);

  const auto r = b.reemplazar(kDoc, {"a", "b", "", "d"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "trozo 2: execute: CHECK constraint failed: length(chunk_text) > 0");
  EXPECT_EQ(b.trozos(kDoc), antes);
  EXPECT_EQ(b.documento(kDoc), doc_antes);
}

TEST(Trozos, DocumentoBorradoNoEsError) {
  Banco b;
  // The chunks of a missing document break the foreign key: the empty list only
  // clears and seals nothing.
  EXPECT_TRUE(b.reemplazar("doc_que_ya_no_esta_0000000000", {}));
  const auto r = b.reemplazar("doc_que_ya_no_esta_0000000000", {"x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("trozo 0: ", 0), 0u) << r.error();
}

TEST(Vectores, GuardaLosParesYReemplaza) {
  Banco b;
  ASSERT_TRUE(b.reemplazar(kDoc, {"uno", "dos", "tres"}));
  const auto ids = b.ids_de(kDoc);
  ASSERT_EQ(ids.size(), 3u);

  ASSERT_TRUE(b.guardar(ids, {vector_de(0), vector_de(1)}));  // the third id has no vector
  Json f = filas(b.bd(), "SELECT chunk_id, modelo, dim, length(vector) AS largo, created_at FROM lunvare_documento_vectores "
                         "ORDER BY chunk_id");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0], (Json{{"chunk_id", ids[0]}, {"modelo", "bge-m3-int8-1024"}, {"dim", 1024}, {"largo", 4096},
                        {"created_at", kAhora}}));
  EXPECT_EQ(f[1]["chunk_id"], ids[1]);

  // The blob is the floats little-endian, so the nearest-chunk query reads them back.
  ASSERT_TRUE(b.guardar({ids[1]}, {vector_de(5)}));
  Json blob = filas(b.bd(), "SELECT vector FROM lunvare_documento_vectores WHERE chunk_id = ?", Json::array({ids[1]}));
  std::vector<std::uint8_t> bytes;
  for (const Json& x : blob[0]["vector"]) bytes.push_back(x.get<std::uint8_t>());
  EXPECT_EQ(bytes, rag::vector_a_blob(vector_de(5)));
  EXPECT_EQ(filas_prueba::contar(b.bd(), "SELECT count(*) AS n FROM lunvare_documento_vectores"), 2);
}

TEST(Vectores, UnVectorCortoFallaElLoteEntero) {
  Banco b;
  ASSERT_TRUE(b.reemplazar(kDoc, {"uno", "dos", "tres"}));
  const auto ids = b.ids_de(kDoc);
  const auto r = b.guardar(ids, {vector_de(0), vector_de(1, 1023), vector_de(2)});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "vector del trozo " + std::to_string(ids[1]) +
                           ": execute: CHECK constraint failed: length(vector) = dim * 4");
  EXPECT_EQ(b.vectores(kDoc), 0);
  EXPECT_EQ(rag::vector_a_blob({}).size(), 0u);
}

TEST(Filas, IdsYTextos) {
  const Json filas_ = Json::parse(R"([{"id":7,"texto":"hola"},{"id":"8","texto":3},{"id":9},{"id":1.5},
                                      {"id":18446744073709551615},{"id":-4,"texto":null},{}])");
  EXPECT_EQ(rag::ids_de_filas(filas_), (std::vector<std::int64_t>{7, 9, -4}));
  EXPECT_EQ(rag::textos_de_filas(filas_), (std::vector<std::string>{"hola", "", "", "", "", "", ""}));
  EXPECT_TRUE(rag::ids_de_filas(Json::array()).empty());
}

TEST(Filas, TextosDeMensajes) {
  struct Mensaje {
    std::optional<std::string> texto;
  };
  const std::vector<Mensaje> mensajes = {{"hola"}, {std::nullopt}, {""}, {"¿precio?"}};
  const auto textos = rag::textos_de_mensajes(mensajes);
  EXPECT_EQ(textos, (std::vector<std::string_view>{"hola", "", "¿precio?"}));
  EXPECT_EQ(textos[2].data(), mensajes[3].texto->data());  // views, not copies
}

}  // namespace
