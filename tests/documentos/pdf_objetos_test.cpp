// The object layer of the PDF reader: the object scan, streams, object streams, the
// decoding budget, the page tree and the encryption check.
#include "documentos/pdf_objetos.h"

#include <gtest/gtest.h>

#include <string>

#include "documentos/pdf_constructor.h"
#include "documentos/pdf_lexico.h"

namespace extraccion {
namespace {

using prueba_pdf::ConstructorPdf;
using prueba_pdf::Fin;
using prueba_pdf::Largo;
using prueba_pdf::OpcionesFlujo;
using prueba_pdf::Xref;

// Decoded object streams of 100 MiB each (cut to 64 MiB when inflated).
const std::string& cien_mib_comprimidos() {
  static const std::string z = prueba_pdf::ceros_comprimidos(100u << 20);
  return z;
}

TEST(IndexarObjetos, CabecerasQueSonYQueNoSonObjetos) {
  struct Caso {
    std::string_view texto;
    bool es_objeto;
  };
  const Caso casos[] = {
      {"%PDF-1.4\n7 0 obj (x)", true},
      {"%PDF-1.4\n7 0obj (x)", true},
      {"%PDF-1.4\n7\r\n0\t\tobj (x)", true},
      {"%PDF-1.4\nx7 0 obj (x)", false},
      {"%PDF-1.4\n.7 0 obj (x)", false},
      {"%PDF-1.4\n7 obj (x)", false},
      {"%PDF-1.4\n7 0 obj", false},  // no token after the keyword
      {"%PDF-1.4\n99999999999999999999 0 obj (x)", false},
      {"%PDF-1.4\n(x) endobj", false},
  };
  for (const auto& c : casos) {
    auto tabla = indexar_objetos(c.texto);
    EXPECT_EQ(tabla.contains(7), c.es_objeto) << c.texto;
    EXPECT_EQ(tabla.size(), c.es_objeto ? 1u : 0u) << c.texto;
  }
}

TEST(IndexarObjetos, LaUltimaDefinicionGanaYElValorEsElPrimerToken) {
  ConstructorPdf c;
  c.objeto(3, "<< /V 1 >>").objeto(4, "[1 2 3]").cerrar_seccion(Xref::Clasica, "");
  c.objeto(3, "<< /V 2 >>").cerrar_seccion(Xref::Clasica, "");
  auto tabla = indexar_objetos(c.bytes());
  ASSERT_TRUE(tabla.contains(3));
  EXPECT_EQ(tabla.at(3).valor, "<< /V 2 >>");
  EXPECT_EQ(tabla.at(4).valor, "[1 2 3]");
  EXPECT_FALSE(tabla.at(4).flujo);
}

TEST(IndexarObjetos, ElFinDelFlujoSegunLengthYLineaFinal) {
  const std::string datos = "BT (hola) Tj ET";
  struct Caso {
    Largo largo;
    Fin fin;
    std::string esperado;
  };
  const Caso casos[] = {
      {Largo::Directo, Fin::LF, datos},
      {Largo::Directo, Fin::CRLF, datos},
      {Largo::Directo, Fin::Nada, datos},
      // A CR alone does not fit the Length rule: the data runs to "endstream".
      {Largo::Directo, Fin::CR, datos + "\r"},
      {Largo::Indirecto, Fin::LF, datos + "\n"},
      {Largo::Ausente, Fin::CRLF, datos + "\r\n"},
      {Largo::Erroneo, Fin::LF, datos + "\n"},
  };
  for (const auto& c : casos) {
    OpcionesFlujo o;
    o.flate = false;
    o.largo = c.largo;
    o.fin = c.fin;
    o.objeto_largo = 9;
    ConstructorPdf pdf;
    pdf.flujo(5, "/Type /Prueba", datos, o).cerrar_seccion(Xref::Clasica, "");
    auto tabla = indexar_objetos(pdf.bytes());
    ASSERT_TRUE(tabla.contains(5));
    ASSERT_TRUE(tabla.at(5).flujo);
    EXPECT_EQ(*tabla.at(5).flujo, c.esperado)
        << static_cast<int>(c.largo) << "/" << static_cast<int>(c.fin);
  }
}

TEST(IndexarObjetos, StreamSeguidoDeCROLFONada) {
  for (std::string_view tras : {"\r\n", "\n", "\r", ""}) {
    std::string texto = "%PDF-1.7\n1 0 obj << /Length 3 >> stream" + std::string(tras) +
                        "abc\nendstream endobj";
    auto tabla = indexar_objetos(texto);
    ASSERT_TRUE(tabla.at(1).flujo);
    EXPECT_EQ(*tabla.at(1).flujo, "abc");
  }
}

// Many streams with no "endstream" anywhere: each runs to the end of the file, and
// the search for the keyword is made once, not once per stream.
TEST(IndexarObjetos, MegabyteSinEndstream) {
  std::string texto = "%PDF-1.7\n";
  std::uint64_t n = 1;
  while (texto.size() < (1u << 20)) {
    texto += std::to_string(n++) + " 0 obj << /Length 999999999 >> stream\nxxxxxx\n";
  }
  auto tabla = indexar_objetos(texto);
  ASSERT_EQ(tabla.size(), n - 1);
  const auto& ultimo = tabla.rbegin()->second;
  ASSERT_TRUE(ultimo.flujo);
  EXPECT_EQ(ultimo.flujo->data() + ultimo.flujo->size(), texto.data() + texto.size());
}

TEST(DecodificarFlujo, FiltrosAceptadosYRechazados) {
  const std::string claro = "contenido de prueba";
  const std::string z = prueba_pdf::comprimir(claro);
  struct Caso {
    std::string filtro;  // the Filter entry, empty for none
    std::string datos;
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {"/FlateDecode", z, claro},
      {"/Fl", z, claro},
      {"[/FlateDecode]", z, claro},
      {"[ /FlateDecode ]", z, claro},
      {"[/FlateDecode /ASCII85Decode]", z, z},  // several filters: stored bytes
      {"", claro, claro},
      {"7 0 R", claro, claro},
      {"/LZWDecode", z, std::nullopt},
      {"[]", z, std::nullopt},
      {"/FlateDecode", "no es zlib", std::nullopt},
      // A damaged tail keeps what inflated before it.
      {"/FlateDecode", z.substr(0, z.size() - 4) + "XXXX", claro},
  };
  for (const auto& c : casos) {
    std::string dic = c.filtro.empty() ? "<< >>" : "<< /Filter " + c.filtro + " >>";
    ObjetoPdf o{dic, std::string_view(c.datos)};
    EXPECT_EQ(decodificar_flujo(o), c.esperado) << c.filtro;
  }
  EXPECT_EQ(decodificar_flujo(ObjetoPdf{"<< >>", std::nullopt}), std::nullopt);
}

TEST(DecodificarFlujo, TruncadoAMitadDaLoInfladoAntes) {
  std::string claro;
  for (int i = 0; i < 20000; ++i) claro += "linea " + std::to_string(i) + "\n";
  std::string z = prueba_pdf::comprimir(claro);
  auto mitad = inflar(std::string_view(z).substr(0, z.size() / 2));
  ASSERT_TRUE(mitad);
  EXPECT_GT(mitad->size(), claro.size() / 4);
  EXPECT_EQ(*mitad, claro.substr(0, mitad->size()));
}

// Output of any length comes back whole: within one piece of the inflater, at its edge
// and over many; and no longer than asked for.
TEST(DecodificarFlujo, InfladoExactoDeCualquierLargo) {
  for (std::size_t largo : {std::size_t{1}, std::size_t{262143}, std::size_t{262144}, std::size_t{262145},
                            std::size_t{3 * 1048576 + 7}}) {
    std::string claro;
    for (std::size_t i = 0; i < largo; ++i) claro.push_back(static_cast<char>('a' + (i * i + i / 1000) % 26));
    const std::string z = prueba_pdf::comprimir(claro);
    auto entero = inflar(z);
    ASSERT_TRUE(entero);
    EXPECT_TRUE(*entero == claro) << largo << " " << entero->size();
    auto corto = inflar(z, 1000);
    ASSERT_TRUE(corto);
    EXPECT_EQ(*corto, claro.substr(0, 1000));
    auto cinco = decodificar_flujo(ObjetoPdf{"<< /Filter /FlateDecode >>", std::string_view(z)}, 5);
    ASSERT_TRUE(cinco);
    EXPECT_EQ(*cinco, claro.substr(0, 5));
  }
  EXPECT_EQ(decodificar_flujo(ObjetoPdf{"<< >>", std::string_view("abcdef")}, 3), "abc");
}

TEST(DecodificarFlujo, CienMibSeCortanEn64) {
  auto salida = inflar(cien_mib_comprimidos());
  ASSERT_TRUE(salida);
  EXPECT_EQ(salida->size(), kMaximoInflado);
}

TEST(FlujosDeObjetos, ObjetosDelFlujoNoReemplazanLosDelArchivo) {
  ConstructorPdf c;
  c.objeto(10, "(del archivo)");
  c.flujo_de_objetos(20, {{10, "(del flujo)"}, {11, "<< /Type /Prueba /V 1 >>"}, {11, "(repetido)"}});
  c.cerrar_seccion(Xref::Clasica, "");
  DocumentoPdf d{indexar_objetos(c.bytes()), {}};
  Presupuesto p;
  ASSERT_TRUE(expandir_flujos_de_objetos(d, p));
  EXPECT_EQ(d.objetos.at(10).valor, "(del archivo)");
  EXPECT_EQ(d.objetos.at(11).valor, "<< /Type /Prueba /V 1 >>");
  EXPECT_FALSE(d.objetos.at(11).flujo);
  EXPECT_LT(p.restante(), kPresupuestoBytes);
}

TEST(FlujosDeObjetos, CabecerasYPosicionesFueraDeLosDatos) {
  // N caps the pairs; words that are not numbers are skipped; an offset past the data
  // is ignored.
  std::string cuerpo = "1 0 zz 2 4 3 999 4 0 (a) (b)";
  std::string datos = cuerpo;
  std::string texto = "%PDF-1.7\n9 0 obj << /Type /ObjStm /N 3 /First 20 /Length " +
                      std::to_string(datos.size()) + " >> stream\n" + datos + "\nendstream endobj";
  DocumentoPdf d{indexar_objetos(texto), {}};
  Presupuesto p;
  ASSERT_TRUE(expandir_flujos_de_objetos(d, p));
  EXPECT_EQ(d.objetos.at(1).valor, "(a)");
  EXPECT_EQ(d.objetos.at(2).valor, "(b)");
  EXPECT_FALSE(d.objetos.contains(3));
  EXPECT_FALSE(d.objetos.contains(4));  // beyond N pairs
}

TEST(FlujosDeObjetos, ElPresupuestoAlcanzaParaDosYNoParaTres) {
  for (int cuantos : {2, 3}) {
    std::string texto = "%PDF-1.7\n";
    for (int i = 1; i <= cuantos; ++i) {
      texto += std::to_string(i) + " 0 obj << /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
               std::to_string(cien_mib_comprimidos().size()) + " >> stream\n" +
               cien_mib_comprimidos() + "\nendstream endobj\n";
    }
    DocumentoPdf d{indexar_objetos(texto), {}};
    Presupuesto p;
    EXPECT_EQ(expandir_flujos_de_objetos(d, p), cuantos == 2) << cuantos;
    if (cuantos == 2) {
      EXPECT_EQ(p.restante(), 0u);
    }
  }
}

// Catalog, page tree, page and font live in a Flate object stream, and the only
// cross-reference data is an XRef stream.
TEST(Paginas, TodoDentroDeUnFlujoDeObjetosTrasUnFlujoXref) {
  const std::string bytes = prueba_pdf::documento_comprimido("BT /F1 12 Tf 72 720 Td (Hola) Tj ET");
  ASSERT_EQ(bytes.find("\nxref\n"), std::string::npos);
  ASSERT_EQ(bytes.find("/Catalog"), std::string::npos);

  DocumentoPdf d{indexar_objetos(bytes), {}};
  Presupuesto p;
  ASSERT_TRUE(expandir_flujos_de_objetos(d, p));
  auto paginas = buscar_paginas(d.objetos);
  ASSERT_EQ(paginas.size(), 1u);
  EXPECT_EQ(referencias_de_clave(paginas[0].diccionario, "Contents"),
            (std::vector<std::uint64_t>{4}));
  ASSERT_TRUE(paginas[0].recursos);
  EXPECT_EQ(valor_de_clave(*paginas[0].recursos, "Font"), "<< /F1 6 0 R >>");
}

std::vector<std::string> marcas(const std::vector<PaginaPdf>& paginas) {
  std::vector<std::string> r;
  for (const auto& p : paginas) r.push_back(nombre_de_clave(p.diccionario, "M").value_or("?"));
  return r;
}

TEST(Paginas, CicloDeKidsTermina) {
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 2 0 R] >>")
      .objeto(3, "<< /Type /Page /M /a >>")
      .objeto(4, "<< /Type /Pages /Kids [2 0 R 5 0 R 3 0 R] >>")
      .objeto(5, "<< /Type /Page /M /b >>");
  auto paginas = buscar_paginas(indexar_objetos(c.bytes()));
  EXPECT_EQ(marcas(paginas), (std::vector<std::string>{"a", "b"}));
}

TEST(Paginas, MasDeSesentaYCuatroNivelesPierdeLasProfundas) {
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 100 0 R >>");
  // Node 100 + k is at depth k; each node holds a page and the next node.
  for (int k = 0; k <= 70; ++k) {
    c.objeto(100 + k, "<< /Type /Pages /Kids [" + std::to_string(300 + k) + " 0 R " +
                          std::to_string(101 + k) + " 0 R] >>");
    c.objeto(300 + k, "<< /Type /Page /M /p" + std::to_string(k + 1) + " >>");
  }
  auto paginas = buscar_paginas(indexar_objetos(c.bytes()));
  // The page under the node of depth 63 is at depth 64, the last one walked.
  ASSERT_EQ(paginas.size(), 64u);
  EXPECT_EQ(marcas(paginas).back(), "p64");
}

TEST(Paginas, RecursosHeredadosYPropios) {
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Resources 9 0 R >>")
      .objeto(3, "<< /Type /Pages /Kids [5 0 R 6 0 R] >>")
      .objeto(4, "<< /Type /Page /M /c /Resources 88 0 R >>")  // missing: inherits
      .objeto(5, "<< /Type /Page /M /a >>")
      .objeto(6, "<< /Type /Page /M /b /Resources << /Propios 1 >> >>")
      .objeto(9, "<< /Raiz 1 >>");
  auto paginas = buscar_paginas(indexar_objetos(c.bytes()));
  ASSERT_EQ(marcas(paginas), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(paginas[0].recursos, "<< /Raiz 1 >>");
  EXPECT_EQ(paginas[1].recursos, "<< /Propios 1 >>");
  EXPECT_EQ(paginas[2].recursos, "<< /Raiz 1 >>");
}

TEST(Paginas, SinArbolUtilSeTomanLosObjetosPage) {
  struct Caso {
    std::string catalogo;
    std::string nodo;
  };
  const Caso casos[] = {
      {"<< /Type /Catalog /Pages 77 0 R >>", "<< /Type /Pages /Kids [4 0 R 3 0 R] >>"},
      {"<< /Type /Catalog /Pages << /Kids [4 0 R] >> >>", "<< /Type /Pages /Kids [4 0 R 3 0 R] >>"},
      // `Kids` stored in an array object of its own is not followed.
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 8 0 R >>"},
  };
  for (const auto& caso : casos) {
    ConstructorPdf c;
    c.objeto(1, caso.catalogo)
        .objeto(2, caso.nodo)
        .objeto(3, "<< /Type /Page /M /a /Resources 9 0 R >>")
        .objeto(4, "<< /Type /Page /M /b /Resources << /Directos 1 >> >>")
        .objeto(5, "<< /Type /Pages /M /no >>")
        .objeto(8, "[4 0 R 3 0 R]")
        .objeto(9, "<< /Ref 1 >>");
    auto tabla = indexar_objetos(c.bytes());
    auto paginas = buscar_paginas(tabla);
    ASSERT_EQ(marcas(paginas), (std::vector<std::string>{"a", "b"})) << caso.catalogo << caso.nodo;
    EXPECT_EQ(paginas[0].recursos, "<< /Ref 1 >>");
    EXPECT_EQ(paginas[1].recursos, "<< /Directos 1 >>");
  }
  ConstructorPdf sin;
  sin.objeto(1, "<< /Type /Catalog >>").objeto(2, "<< /Type /Font >>");
  EXPECT_TRUE(buscar_paginas(indexar_objetos(sin.bytes())).empty());
}

TEST(Cifrado, ValoresDeEncrypt) {
  struct Caso {
    std::string_view texto;
    bool cifrado;
  };
  const Caso casos[] = {
      {"trailer << /Root 1 0 R /Encrypt 9 0 R >>", true},
      {"trailer << /Encrypt\r\n  << /Filter /Standard /V 2 >> >>", true},
      {"<< /EncryptMetadata false /Otra 1 0 R >>", false},
      {"<< /EncryptMetadata false >> /Encrypt 12 0 R", true},
      {"<< /Encrypt", false},
      {"sin nada", false},
  };
  for (const auto& c : casos) EXPECT_EQ(esta_cifrado(c.texto), c.cifrado) << c.texto;
}

}  // namespace
}  // namespace extraccion
