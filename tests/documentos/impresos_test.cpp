// Documents as real producers make them, read through the extraction entry:
// LibreOffice's justified text rewritten by Ghostscript, in a TrueType font whose
// ligatures are only in its ToUnicode map and in a Type 1 font whose letters are glyph
// names; a PostScript program's justified Times through ps2pdf; and LibreOffice's DOCX
// of the same text. Each must read word for word (and in order) as the text it was made
// from (impresos/texto.txt; impresos/rehacer.sh remakes the files).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "documentos/extraccion_entrada.h"
#include "herramientas/acuerdo_palabras.h"

namespace {

namespace fs = std::filesystem;

std::string leer(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

fs::path carpeta() { return fs::path(std::getenv("TL_RAIZ")) / "tests/documentos/impresos"; }

struct Archivo {
  const char* nombre;
  const char* tipo;
  extraccion::OrigenTexto::Clase origen;
};

class Impreso : public ::testing::TestWithParam<Archivo> {};

TEST_P(Impreso, SeLeePalabraPorPalabraComoSuTexto) {
  const std::string conocido = leer(carpeta() / "texto.txt");
  ASSERT_FALSE(conocido.empty());
  const std::string bytes = leer(carpeta() / GetParam().nombre);
  ASSERT_FALSE(bytes.empty()) << GetParam().nombre;
  auto r = extraccion::extraer_texto(plataforma::como_bytes(bytes), GetParam().tipo, GetParam().nombre);
  ASSERT_TRUE(r) << extraccion::mensaje_error(r.error());
  EXPECT_EQ(r->origen.clase, GetParam().origen);
  EXPECT_EQ(r->partes_ilegibles, 0u);
  const auto a = herramientas::acuerdo(r->texto, conocido);
  EXPECT_GE(a.palabras, 0.99) << r->texto;
  EXPECT_GE(a.pares, 0.99) << r->texto;
  // The words the producers printed with a ligature glyph, whole.
  for (const char* palabra : {"flat", "office", "first", "affluent", "fifty", "fillings", "oficina"})
    EXPECT_NE(r->texto.find(palabra), std::string::npos) << palabra;
  // Paragraphs keep their lines: one line per printed line, none glued to the next.
  EXPECT_NE(r->texto.find("Opening hours and orders\n"), std::string::npos) << r->texto.substr(0, 200);
}

constexpr auto kPdf = extraccion::OrigenTexto::Clase::Pdf;
INSTANTIATE_TEST_SUITE_P(
    Productores, Impreso,
    ::testing::Values(Archivo{"libreoffice_gs_dejavu.pdf", "application/pdf", kPdf},
                      Archivo{"libreoffice_gs_c059.pdf", "application/pdf", kPdf},
                      Archivo{"ps2pdf_times.pdf", "application/pdf", kPdf},
                      Archivo{"libreoffice.docx",
                              "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                              extraccion::OrigenTexto::Clase::Docx}),
    [](const auto& caso) {
      std::string n = caso.param.nombre;
      return n.substr(0, n.find('.'));
    });

}  // namespace
