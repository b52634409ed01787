// Page images of the PDF reader for OCR: which image XObjects are taken, the BMP they
// become, the limits and the decoding budget.
#include "documentos/pdf_imagenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documentos/pdf_constructor.h"

namespace extraccion {
namespace {

using prueba_pdf::ConstructorPdf;
using Bytes = std::vector<std::uint8_t>;

void poner_32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A 24-bit bottom-up BMP written out field by field, rows given top to bottom as
// (r, g, b) triples.
Bytes bmp_esperado(std::uint32_t ancho, const std::vector<std::vector<std::uint8_t>>& filas_rgb) {
  std::uint32_t fila = (3 * ancho + 3) / 4 * 4;
  auto alto = static_cast<std::uint32_t>(filas_rgb.size());
  Bytes b = {'B', 'M'};
  poner_32(b, 54 + alto * fila);
  poner_32(b, 0);
  poner_32(b, 54);
  poner_32(b, 40);
  poner_32(b, ancho);
  poner_32(b, alto);
  b.insert(b.end(), {1, 0, 24, 0});
  poner_32(b, 0);
  poner_32(b, alto * fila);
  for (int k = 0; k < 4; ++k) poner_32(b, 0);
  for (auto it = filas_rgb.rbegin(); it != filas_rgb.rend(); ++it) {
    for (std::size_t i = 0; i + 2 < it->size(); i += 3) {
      b.insert(b.end(), {(*it)[i + 2], (*it)[i + 1], (*it)[i]});
    }
    b.insert(b.end(), fila - 3 * ancho, 0);
  }
  return b;
}

std::string como_texto(const std::vector<std::vector<std::uint8_t>>& filas) {
  std::string s;
  for (const auto& f : filas) s.append(f.begin(), f.end());
  return s;
}

TEST(BmpDePixeles, RgbYGrisCampoPorCampo) {
  std::vector<std::vector<std::uint8_t>> rgb;
  for (std::uint8_t r = 0; r < 3; ++r) {
    std::vector<std::uint8_t> fila;
    for (std::uint8_t i = 0; i < 4; ++i) fila.insert(fila.end(), {std::uint8_t(10 * r + i), std::uint8_t(100 + i), std::uint8_t(200 + r)});
    rgb.push_back(fila);
  }
  auto b = bmp_de_pixeles(4, 3, 3, como_texto(rgb));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size(), 90u);
  EXPECT_EQ(*b, bmp_esperado(4, rgb));

  std::vector<std::vector<std::uint8_t>> gris = {{1, 2, 3}, {4, 5, 6}};
  std::vector<std::vector<std::uint8_t>> gris_rgb;
  for (const auto& f : gris) {
    std::vector<std::uint8_t> t;
    for (auto v : f) t.insert(t.end(), {v, v, v});
    gris_rgb.push_back(t);
  }
  auto g = bmp_de_pixeles(3, 2, 1, como_texto(gris) + "sobra");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->size(), 78u);
  EXPECT_EQ(*g, bmp_esperado(3, gris_rgb));
}

TEST(BmpDePixeles, Rechazos) {
  struct Caso {
    std::uint64_t ancho, alto;
    int componentes;
    std::size_t bytes;
  };
  const Caso casos[] = {
      {2, 2, 2, 8}, {2, 2, 4, 16}, {0, 2, 1, 4}, {2, 0, 1, 4},
      {4, 3, 3, 35},  // one byte short
      {8000, 5001, 1, 0},
  };
  for (const auto& c : casos) {
    EXPECT_FALSE(bmp_de_pixeles(c.ancho, c.alto, c.componentes, std::string(c.bytes, '\x7f')))
        << c.ancho << "x" << c.alto << "x" << c.componentes;
  }
}

// A document of `paginas` pages whose page `con_imagen` (1-based) names the XObjects
// `xobjetos` ("/Im1 20 0 R ..."); the objects themselves are added by the caller.
ConstructorPdf con_imagenes(int paginas, int con_imagen, std::string_view xobjetos) {
  ConstructorPdf c;
  std::string kids;
  for (int i = 1; i <= paginas; ++i) {
    kids += std::to_string(2 + i) + " 0 R ";
    std::string recursos = i == con_imagen ? "<< /XObject << " + std::string(xobjetos) + " >> >>"
                                           : "<< >>";
    c.objeto(2 + i, "<< /Type /Page /Resources " + recursos + " >>");
  }
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>").objeto(2, "<< /Type /Pages /Kids [" + kids + "] >>");
  return c;
}

ImagenesPaginas imagenes(const ConstructorPdf& c, Presupuesto* p = nullptr) {
  auto objetos = indexar_objetos(c.bytes());
  Presupuesto propio;
  return imagenes_de_paginas(objetos, buscar_paginas(objetos), p ? *p : propio);
}

TEST(ImagenesDePaginas, JpegEnLaSegundaDeTresPaginas) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0 datos de una foto \xFF\xD9";
  auto c = con_imagenes(3, 2, "/Im1 20 0 R /Fm 21 0 R");
  c.flujo(20, "/Type /XObject /Subtype /Image /Filter /DCTDecode /Width 10 /Height 10 "
              "/ColorSpace /DeviceCMYK /BitsPerComponent 4",
          jpeg, {.flate = false});
  c.flujo(21, "/Type /XObject /Subtype /Form", "0 0 m", {.flate = false});
  Presupuesto p;
  auto r = imagenes(c, &p);
  EXPECT_FALSE(r.agotado);
  ASSERT_EQ(r.imagenes.size(), 1u);
  EXPECT_EQ(r.imagenes[0].formato, "jpeg");
  EXPECT_EQ(r.imagenes[0].pagina, 2u);
  EXPECT_EQ(std::string(r.imagenes[0].datos.begin(), r.imagenes[0].datos.end()), jpeg);
  EXPECT_EQ(r.ilegibles, 0u);  // the form XObject is not counted
  EXPECT_EQ(p.restante(), kPresupuestoBytes - jpeg.size());
}

TEST(ImagenesDePaginas, ImagenesInutilesSeCuentanUnaVez) {
  const std::string gris(12, '\x40');
  auto c = con_imagenes(1, 1, "/A 20 0 R /B 21 0 R /C 22 0 R /D 23 0 R /E 24 0 R /F 25 0 R /G 26 0 R /H 27 0 R");
  const std::string base = "/Subtype /Image /Width 4 /Height 3 ";
  c.flujo(20, base + "/ColorSpace /DeviceGray /BitsPerComponent 8 /DecodeParms << /Predictor 15 >>", gris);
  c.flujo(21, base + "/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /BitsPerComponent 8", gris);
  c.flujo(22, base + "/Filter /CCITTFaxDecode /ColorSpace /DeviceGray /BitsPerComponent 1", gris, {.flate = false});
  c.flujo(23, base + "/Filter /JPXDecode", gris, {.flate = false});
  c.flujo(24, base + "/ColorSpace /DeviceGray", gris.substr(1));  // one byte short
  c.flujo(25, base + "/ColorSpace /DeviceGray /BitsPerComponent 16", gris);
  c.flujo(26, base + "/ColorSpace /DeviceGray", gris);  // this one is good
  c.objeto(27, "<< /Subtype /Image /Filter /DCTDecode >>");  // no stream data
  auto r = imagenes(c);
  ASSERT_EQ(r.imagenes.size(), 1u);
  EXPECT_EQ(r.imagenes[0].formato, "bmp");
  EXPECT_EQ(r.imagenes[0].datos.size(), 54u + 3 * 12);
  EXPECT_EQ(r.ilegibles, 7u);
}

TEST(ImagenesDePaginas, ReferenciaPegadaAlCierreNoSeEncuentra) {
  auto c = con_imagenes(1, 1, "/Im1 20 0 R>>");
  c.flujo(20, "/Subtype /Image /Filter /DCTDecode", "jpeg", {.flate = false});
  EXPECT_TRUE(imagenes(c).imagenes.empty());
}

TEST(ImagenesDePaginas, OchoMilPorCincoMilEnGrisSeAcepta) {
  auto c = con_imagenes(1, 1, "/Im1 20 0 R");
  std::string z = prueba_pdf::ceros_comprimidos(8000u * 5000u);
  c.crudo("20 0 obj << /Subtype /Image /Width 8000 /Height 5000 /ColorSpace /DeviceGray "
          "/BitsPerComponent 8 /Filter /FlateDecode /Length " + std::to_string(z.size()) +
          " >> stream\n" + z + "\nendstream endobj\n");
  auto r = imagenes(c);
  EXPECT_FALSE(r.agotado);
  ASSERT_EQ(r.imagenes.size(), 1u);
  EXPECT_EQ(r.imagenes[0].datos.size(), 54u + 5000u * 24000u);
}

TEST(ImagenesDePaginas, DosImagenesDeCuarentaMegapixelesSonBomba) {
  auto c = con_imagenes(1, 1, "/Im1 20 0 R /Im2 21 0 R");
  for (int n : {20, 21}) {
    c.flujo(n, "/Subtype /Image /Width 8000 /Height 5000 /ColorSpace /DeviceRGB", "pocos bytes",
            {.flate = false});
  }
  EXPECT_TRUE(imagenes(c).agotado);
}

TEST(ImagenesDePaginas, TrescientasFotosDeMedioMegabyteSonBomba) {
  std::string xobjetos;
  for (int i = 0; i < 300; ++i) xobjetos += "/I" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
  auto c = con_imagenes(1, 1, xobjetos);
  const std::string foto(500'000, '\xAB');
  for (int i = 0; i < 300; ++i) {
    c.flujo(100 + i, "/Subtype /Image /Filter /DCTDecode", foto, {.flate = false});
  }
  EXPECT_TRUE(imagenes(c).agotado);
}

// A gray image of 2 x 3 pixels that three pages draw, whose stream would inflate to
// 8 MiB: each page gets its own BMP, the same one, and each use is charged.
TEST(ImagenesDePaginas, UnaImagenQueDibujanTresPaginas) {
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Resources << /XObject << /Im 20 0 R >> >> >>");
  for (int n : {3, 4, 5}) c.objeto(n, "<< /Type /Page /Parent 2 0 R >>");
  const std::string z = prueba_pdf::ceros_comprimidos(8u << 20);
  c.crudo("20 0 obj << /Subtype /Image /Width 2 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Filter /FlateDecode /Length " + std::to_string(z.size()) + " >> stream\n" + z + "\nendstream endobj\n");
  Presupuesto p;
  auto r = imagenes(c, &p);
  EXPECT_FALSE(r.agotado);
  ASSERT_EQ(r.imagenes.size(), 3u);
  const std::size_t bmp = 54 + 3 * 8;
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.imagenes[i].pagina, i + 1);
    EXPECT_EQ(r.imagenes[i].formato, "bmp");
    EXPECT_EQ(r.imagenes[i].datos.size(), bmp);
    EXPECT_EQ(r.imagenes[i].datos, r.imagenes[0].datos);
  }
  EXPECT_EQ(p.restante(), kPresupuestoBytes - 3 * bmp);
}

}  // namespace
}  // namespace extraccion
