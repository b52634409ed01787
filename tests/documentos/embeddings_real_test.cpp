// The process-wide embeddings through the real embed.mjs, found beside this program
// as the application finds it, on a tiny model the test makes in the model folder.
#include "documentos/embeddings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "embeddings_prueba.h"
#include "herramientas/requisitos.h"
#include "plataforma/proceso.h"

namespace {

namespace fs = std::filesystem;

class EmbedReal : public ::testing::Test {
 protected:
  void SetUp() override {
    TL_REQUIERE(herramientas::hay_node(), "sin Node");
    const char* sidecar = std::getenv("TL_SIDECAR");
    ASSERT_NE(sidecar, nullptr);
    TL_REQUIERE(fs::exists(fs::path(sidecar) / "node_modules" / "onnxruntime-node"), "sin los paquetes del sidecar");
    // The model folder is below this test's own HOME.
    ASSERT_TRUE(prueba_embeddings::correr(herramientas::node(), {(fs::path(sidecar) / "pruebas" / "modelo-diminuto.mjs").string(),
                                                                 embeddings::carpeta_modelo().string()}));
  }
  void TearDown() override { embeddings::detener_sidecar(); }
};

float norma(const embeddings::Vector& v) {
  double s = 0;
  for (float x : v) s += double(x) * x;
  return static_cast<float>(std::sqrt(s));
}

TEST_F(EmbedReal, HolaMundoDaUnVectorDe1024NumerosDeNormaUno) {
  ASSERT_TRUE(embeddings::buscar_sidecar_embed()) << "embed.mjs beside the program";
  auto v = embeddings::pedir_vectores({"hola mundo"});
  ASSERT_TRUE(v) << v.error();
  ASSERT_EQ(v->size(), 1u);
  ASSERT_EQ((*v)[0].size(), 1024u);
  EXPECT_NEAR(norma((*v)[0]), 1.0f, 1e-5f);
  // The tiny files are not the build's: the model is not ready, whatever the sidecar does.
  EXPECT_FALSE(embeddings::modelo_listo());
}

// Through the value main hands on, which must reach the process-wide sidecar.
TEST_F(EmbedReal, UnLoteDeTreintaYDosEnOrdenYElSidecarSeDetieneAlSalir) {
  const embeddings::ServicioEmbeddings servicio = embeddings::servicio_del_programa();
  std::vector<std::string> textos;
  for (int i = 0; i < 32; ++i) textos.push_back("pedido " + std::to_string(i) + std::string(static_cast<std::size_t>(i), 'a'));
  auto lote = servicio.pedir_vectores(textos);
  ASSERT_TRUE(lote) << lote.error();
  ASSERT_EQ(lote->size(), 32u);
  const auto pid = embeddings::ranura().pid_vivo();
  ASSERT_TRUE(pid);
  for (int i : {0, 17, 31}) {
    auto solo = servicio.pedir_vectores({textos[static_cast<std::size_t>(i)]});
    ASSERT_TRUE(solo) << solo.error();
    for (std::size_t k = 0; k < 1024; ++k) ASSERT_NEAR((*solo)[0][k], (*lote)[static_cast<std::size_t>(i)][k], 1e-6f) << i;
  }
  EXPECT_EQ(embeddings::ranura().pid_vivo(), pid) << "one sidecar serves every request";

  servicio.detener_sidecar();
  EXPECT_FALSE(embeddings::ranura().pid_vivo());
  EXPECT_FALSE(plataforma::proceso_vivo(*pid));
}

}  // namespace
