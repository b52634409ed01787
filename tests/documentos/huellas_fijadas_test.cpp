// Every digest a default build pins for what the program downloads or copies: a
// digest left out makes its download refuse for good ("huella no fijada en esta
// compilación"), so each must be 64 lowercase hex digits.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "documentos/embeddings_descarga.h"
#include "documentos/ocr_idioma.h"

namespace {

bool es_huella(const std::string& h) {
  if (h.size() != 64) return false;
  for (char c : h) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(HuellasFijadas, CadaArchivoQueSeDescargaTieneSuHuella) {
  std::vector<std::pair<std::string, std::string>> huellas;
  for (const auto& f : embeddings::fuente_de_la_compilacion().filas) huellas.emplace_back(f.nombre, f.sha256);
  const auto& ocr = ocr::fuente_de_la_compilacion();
  for (const auto& f : ocr.descarga) {
    huellas.emplace_back(f.codigo + ".traineddata.gz", f.huella_comprimido);
    huellas.emplace_back(f.codigo + ".traineddata", f.huella_descomprimido);
  }
  for (const auto& f : ocr.sistema) huellas.emplace_back(f.ruta.string(), f.huella);
  ASSERT_EQ(huellas.size(), 9u);
  for (const auto& [que, huella] : huellas) EXPECT_TRUE(es_huella(huella)) << que << ": «" << huella << "»";
}

}  // namespace
