// The extraction with the OCR fallback: documents that are not scans pass as the
// extractor gave them and touch nothing of OCR; errors keep their origin; a scan goes
// through the language installation, then the run, in that order; and, for real, a
// scanned PDF made here (a JPEG page and a Flate gray page, rendered with ImageMagick)
// is read by ocr.mjs with Debian's Spanish language data, also through the indexer's
// extraction.
#include "documentos/extraccion_ocr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "documentos/extraccion_entrada.h"
#include "documentos/indexador.h"
#include "documentos/ocr_idioma.h"
#include "embeddings_prueba.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/requisitos.h"
#include "pdf_constructor.h"
#include "plataforma/directorio.h"
#include "zip_prueba.h"

namespace {

namespace fs = std::filesystem;
using extraccion::ErrorDocumento;
using extraccion::ImagenPagina;
using extraccion::OrigenTexto;
using plataforma::como_bytes;

const std::string kTexto = "Un documento con texto de sobra para indexar sin pasar por ningún lector de escaneos.";

// A scan of three pages whose second one holds a JPEG image.
std::string pdf_escaneado(const std::string& jpeg) {
  prueba_pdf::ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>")
      .objeto(3, "<< /Type /Page >>")
      .objeto(4, "<< /Type /Page /Contents 6 0 R /Resources << /XObject << /Im0 7 0 R >> >> >>")
      .objeto(5, "<< /Type /Page >>")
      .flujo(6, "", "q 600 0 0 800 0 0 cm /Im0 Do Q")
      .flujo(7, "/Subtype /Image /Filter /DCTDecode /Width 600 /Height 800", jpeg, {.flate = false})
      .cerrar_seccion(prueba_pdf::Xref::Clasica, "/Root 1 0 R");
  return c.bytes();
}

// Steps that record their calls and answer as told.
struct Pasos {
  std::vector<std::string> llamadas;
  std::expected<fs::path, ocr::ErrorOcr> instalado = fs::path("/t/spa.traineddata");
  ocr::Ocr leido = ocr::ResultadoOcr{{{2, "leído", 90}}, "Texto leído por el lector de escaneos.", "spa"};
  std::vector<ImagenPagina> recibidas;

  extraccion::PasosOcr pasos() {
    return {[this](const fs::path& carpeta, std::uint8_t idioma) {
              llamadas.push_back("instalar " + carpeta.string() + " " + std::to_string(idioma));
              return instalado;
            },
            [this](const fs::path& carpeta, std::uint8_t idioma, const std::vector<ImagenPagina>& imagenes) {
              llamadas.push_back("ocr " + carpeta.string() + " " + std::to_string(idioma));
              recibidas = imagenes;
              return leido;
            }};
  }
};

TEST(ExtraccionOcr, LoQueNoEsUnEscaneoPasaComoLoDioElExtractorSinTocarElOcr) {
  herramientas::CarpetaTemporal tmp("tl-extraccion-ocr");
  const fs::path tessdata = tmp / "modelos" / "tessdata";
  struct Caso {
    const char* nombre;
    std::string bytes, tipo, archivo;
  };
  const std::vector<Caso> casos = {
      {"texto", kTexto, "text/plain", "notas.txt"},
      {"docx", zip_prueba::armar_docx(zip_prueba::parrafo(kTexto)),
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "carta.docx"},
      {"pdf con texto",
       prueba_pdf::documento_simple("BT /F1 12 Tf 72 700 Td (" +
                                    std::string("Un documento PDF con texto de sobra para indexar sin lector.") +
                                    ") Tj ET"),
       "application/pdf", "hoja.pdf"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Pasos p;
    const auto esperado = extraccion::extraer_texto(como_bytes(c.bytes), c.tipo, c.archivo);
    ASSERT_TRUE(esperado.has_value()) << extraccion::mensaje_error(esperado.error());
    const auto r = extraccion::extraer_con_ocr(tessdata, 0, como_bytes(c.bytes), c.tipo, c.archivo, p.pasos());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, *esperado);
    EXPECT_EQ(p.llamadas, std::vector<std::string>{});
    // With the program's own steps, too: no folder made.
    ASSERT_TRUE(extraccion::extraer_con_ocr(tessdata, 0, como_bytes(c.bytes), c.tipo, c.archivo).has_value());
    EXPECT_FALSE(fs::exists(tmp / "modelos"));
  }
}

TEST(ExtraccionOcr, UnRechazoDelExtractorVuelveTalCual) {
  Pasos p;
  for (const std::string& bytes : {std::string(), std::string("%PDF-1.7\nbasura")}) {
    const auto esperado = extraccion::extraer_texto(como_bytes(bytes), "application/pdf", "x.pdf");
    ASSERT_FALSE(esperado.has_value());
    const auto r = extraccion::extraer_con_ocr("/t", 0, como_bytes(bytes), "application/pdf", "x.pdf", p.pasos());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ErrorDocumento(esperado.error()));
    EXPECT_EQ(extraccion::mensaje_error_documento(r.error()), extraccion::mensaje_error(esperado.error()));
  }
  EXPECT_EQ(p.llamadas, std::vector<std::string>{});
}

TEST(ExtraccionOcr, UnEscaneoInstalaElIdiomaYLuegoLeeLasPaginas) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0 foto \xFF\xD9";
  const std::string pdf = pdf_escaneado(jpeg);
  const auto extraido = extraccion::extraer_texto(como_bytes(pdf), "application/pdf", "escaneo.pdf");
  ASSERT_TRUE(extraido.has_value());
  ASSERT_EQ(extraido->origen.clase, OrigenTexto::Clase::NecesitaOcr);

  Pasos p;
  auto r =
      extraccion::extraer_con_ocr("/datos/tessdata", 0, como_bytes(pdf), "application/pdf", "escaneo.pdf", p.pasos());
  ASSERT_TRUE(r.has_value()) << extraccion::mensaje_error_documento(r.error());
  EXPECT_EQ(p.llamadas, (std::vector<std::string>{"instalar /datos/tessdata 0", "ocr /datos/tessdata 0"}));
  EXPECT_EQ(p.recibidas, extraido->imagenes);
  EXPECT_EQ(r->texto, "Texto leído por el lector de escaneos.");
  EXPECT_EQ(r->origen, extraido->origen);
  EXPECT_EQ(r->paginas, 3u);
  EXPECT_EQ(r->partes_ilegibles, extraido->partes_ilegibles);
  EXPECT_EQ(r->tipo, extraccion::TipoDocumento::pdf);
  EXPECT_TRUE(r->imagenes.empty());

  // The installation fails: the run is never started.
  Pasos sin_idioma;
  sin_idioma.instalado = std::unexpected(ocr::ErrorOcr(ocr::DescargaIdioma{"sin red", "eng"}));
  r = extraccion::extraer_con_ocr("/t", 1, como_bytes(pdf), "application/pdf", "escaneo.pdf", sin_idioma.pasos());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ErrorDocumento(ocr::ErrorOcr(ocr::DescargaIdioma{"sin red", "eng"})));
  EXPECT_EQ(sin_idioma.llamadas, std::vector<std::string>{"instalar /t 1"});

  // The run fails: its error, as an OCR error.
  Pasos sin_node;
  sin_node.leido = std::unexpected(ocr::ErrorOcr(ocr::FaltaNode{}));
  r = extraccion::extraer_con_ocr("/t", 0, como_bytes(pdf), "application/pdf", "escaneo.pdf", sin_node.pasos());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ErrorDocumento(ocr::ErrorOcr(ocr::FaltaNode{})));
  EXPECT_EQ(extraccion::mensaje_error_documento(r.error()),
            "Falta un componente interno de la aplicación (Node) para leer escaneos.");
}

// ---------------------------------------------------------------------------
// For real: ImageMagick renders the pages, Debian's tesseract-ocr-spa gives the
// language, and ocr.mjs beside the test program reads them.

constexpr const char* kConvert = "/usr/bin/convert";

// `prefijo` picks ImageMagick's output format ("gray:" for raw 8-bit pixels).
std::string renderizar(const fs::path& carpeta, const std::string& nombre, const std::vector<std::string>& lineas,
                       int ancho, int alto, const std::string& prefijo = "") {
  std::vector<std::string> args = {"-size",       std::to_string(ancho) + "x" + std::to_string(alto),
                                   "xc:white",    "-font",
                                   "DejaVu-Sans", "-pointsize",
                                   "34",          "-fill",
                                   "black"};
  for (std::size_t i = 0; i < lineas.size(); ++i) {
    args.insert(args.end(), {"-annotate", "+30+" + std::to_string(70 + 80 * i), lineas[i]});
  }
  args.insert(args.end(), {"-depth", "8", prefijo + (carpeta / nombre).string()});
  EXPECT_TRUE(prueba_embeddings::correr(kConvert, args)) << nombre;
  return herramientas::leer_todo(carpeta / nombre);
}

TEST(ExtraccionOcrReal, UnPdfEscaneadoSaleConElTextoDeSusPaginas) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  TL_REQUIERE(fs::exists(kConvert), "sin ImageMagick");
  TL_REQUIERE(fs::exists(ocr::fuente_de_la_compilacion().sistema[0].ruta), "sin tesseract-ocr-spa");
  herramientas::CarpetaTemporal tmp("tl-escaneo");
  constexpr int kAncho = 1000, kAlto = 240;
  const std::string jpeg =
      renderizar(tmp.ruta(), "p1.jpg", {"Presupuesto de pintura interior", "Validez treinta días"}, kAncho, kAlto);
  // 8-bit gray pixels, stored Flate-compressed: the reader hands them over as a BMP.
  const std::string gris =
      renderizar(tmp.ruta(), "p2.raw", {"Horario de atención al público", "Lunes a viernes"}, kAncho, kAlto, "gray:");
  ASSERT_EQ(gris.size(), static_cast<std::size_t>(kAncho * kAlto));

  prueba_pdf::ConstructorPdf c;
  const std::string dims = "/Width " + std::to_string(kAncho) + " /Height " + std::to_string(kAlto);
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>")
      .objeto(3,
              "<< /Type /Page /MediaBox [0 0 1000 240] /Contents 5 0 R /Resources << /XObject << /Im0 6 0 R >> >> >>")
      .objeto(4,
              "<< /Type /Page /MediaBox [0 0 1000 240] /Contents 5 0 R /Resources << /XObject << /Im0 7 0 R >> >> >>")
      .flujo(5, "", "q 1000 0 0 240 0 0 cm /Im0 Do Q")
      .flujo(6, "/Type /XObject /Subtype /Image /Filter /DCTDecode /ColorSpace /DeviceGray /BitsPerComponent 8 " + dims,
             jpeg, {.flate = false})
      .flujo(7, "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 " + dims, gris)
      .cerrar_seccion(prueba_pdf::Xref::Clasica, "/Root 1 0 R");
  const std::string pdf = c.bytes();

  const fs::path tessdata = ocr::carpeta_tessdata();
  auto r = extraccion::extraer_con_ocr(tessdata, 0, como_bytes(pdf), "application/pdf", "escaneo.pdf");
  ASSERT_TRUE(r.has_value()) << extraccion::mensaje_error_documento(r.error());
  EXPECT_EQ(r->origen.clase, OrigenTexto::Clase::NecesitaOcr);
  EXPECT_EQ(r->paginas, 2u);
  for (const char* palabra : {"Presupuesto", "pintura", "treinta", "Horario", "atención", "viernes"}) {
    EXPECT_NE(r->texto.find(palabra), std::string::npos) << palabra << " en: " << r->texto;
  }
  // The first page's text comes first.
  EXPECT_LT(r->texto.find("Presupuesto"), r->texto.find("Horario"));
  EXPECT_EQ(ocr::idioma_instalado(tessdata, 0), tessdata / "spa.traineddata");

  // The indexer's own extraction takes the same road.
  auto indexado = rag::extraer_para_indexar(como_bytes(pdf), "application/pdf", "escaneo.pdf");
  ASSERT_TRUE(indexado.has_value()) << indexado.error().texto;
  EXPECT_EQ(*indexado, r->texto);
}

}  // namespace
