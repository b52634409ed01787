// The extraction entry: the size gate, kind detection by content before name, the
// dispatch to the readers and the minimum of visible characters for plain text.
#include "documentos/extraccion_entrada.h"
#include "documentos/pdf_lector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf_constructor.h"
#include "zip_prueba.h"

namespace {

using namespace extraccion;

plataforma::VistaBytes b(const std::string& s) { return plataforma::como_bytes(s); }

std::string mensaje(const Extraccion& r) { return r ? "leído: " + r->texto : mensaje_error(r.error()); }

const std::string kDocxTipo = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
const std::string kTexto = "Atendemos de lunes a viernes de 9 a 18 y sábados de 9 a 13 horas. Gracias.";

TEST(Entrada, DetectaElTipo) {
  const std::string zip = zip_prueba::armar_zip({zip_prueba::Entrada("a.txt", "hola")});
  const std::string pdf = "%PDF-1.7\n";
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  struct Caso {
    std::string bytes, tipo, nombre;
    std::optional<TipoDocumento> esperado;
  };
  const auto PDF = TipoDocumento::pdf;
  const auto DOCX = TipoDocumento::docx;
  const auto TXT = TipoDocumento::txt;
  const std::vector<Caso> casos = {
      // Content first.
      {pdf, "text/plain", "x.txt", PDF},
      {pdf, "", "", PDF},
      {"%PDF", "", "x.pdf", PDF},   // too short for the signature, but named pdf
      {"%PDF", "", "x.txt", TXT},
      {zip, "application/pdf", "x.pdf", std::nullopt},  // a ZIP is never a PDF
      {zip, "text/plain", "x.txt", std::nullopt},
      {zip, "", "informe.DOCX", DOCX},
      {zip, kDocxTipo, "sin-extension", DOCX},
      {zip, " " + kDocxTipo, "x", DOCX},  // trimmed
      {"PK\x03\x04", "", "a.docx", DOCX},
      {zip, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "planilla.xlsx", std::nullopt},
      // Declared type, then name, PDF before DOCX before text.
      {ole, kDocxTipo, "x.pdf", PDF},
      {ole, "", "x.docx", DOCX},
      {ole, kDocxTipo, "x.txt", DOCX},
      {"hola", "application/pdf", "x.txt", PDF},
      {"hola", "APPLICATION/PDF", "", PDF},
      {"hola", "application/pdf; charset=binary", "x", std::nullopt},  // parameters are not stripped
      {"hola", "text/plain; charset=utf-8", "x", TXT},
      {"hola", "\u00A0 text/Plain \n", "LEEME", TXT},
      {"hola", "text/markdown", "x.bin", TXT},
      {"hola", "", "notas.md", TXT},
      {"hola", "", "ventas.CsV", TXT},
      {"hola", "", "informe.final.TXT", TXT},
      {"hola", "", "carpeta/notas.txt", TXT},
      {"hola", "", "notas.text", std::nullopt},
      {"hola", "", "LEEME", std::nullopt},
      {"hola", "", "notas.", std::nullopt},
      {"hola", "", ".txt", TXT},
      {"hola", "", "a.abcdefgh", std::nullopt},   // 8 bytes: an extension, not a known one
      {"hola", "", "a.abcdefghi", std::nullopt},  // 9 bytes: none at all
      {"hola", "", "a.txtxtxtx", std::nullopt},
      {"hola", "", "v1.2/LEEME", std::nullopt},  // the dot is before the last "/"
      {"hola", "", "C:\\docs\\notas.txt", TXT},  // a backslash is no separator
      {"hola", "", "c.txt\\notas", std::nullopt},
      {"hola", "application/octet-stream", "foto.jpg", std::nullopt},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(detectar_tipo(b(c.bytes), c.tipo, c.nombre), c.esperado) << c.tipo << " | " << c.nombre;
}

TEST(Entrada, Rechazos) {
  struct Caso {
    std::string bytes, tipo, nombre, texto;
  };
  const std::vector<Caso> casos = {
      {"", "application/pdf", "x.pdf", "El archivo está vacío (0 bytes)."},
      {"PK\x03\x04", "", "a.docx", "El archivo está dañado y no se pudo abrir: el ZIP no tiene directorio central (EOCD)"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(2000, '\0'), kDocxTipo, "Contrato.docx",
       "El archivo dice ser docx pero su contenido no lo es: no empieza con la firma de un ZIP"},
      {zip_prueba::armar_zip({zip_prueba::Entrada("xl/workbook.xml", "<x/>")}),
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", " Ventas Q1.XLSX",
       "No se reconoce el formato de « Ventas Q1.XLSX» (tipo declarado: "
       "«application/vnd.openxmlformats-officedocument.spreadsheetml.sheet»). Se admiten PDF, DOCX y texto plano."},
      {"\x89PNG\r\n", " Image/PNG ", "foto", "No se reconoce el formato de «foto» (tipo declarado: « Image/PNG »). Se "
                                           "admiten PDF, DOCX y texto plano."},
  };
  for (const Caso& c : casos) EXPECT_EQ(mensaje(extraer_texto(b(c.bytes), c.tipo, c.nombre)), c.texto) << c.nombre;
}

TEST(Entrada, LimiteDeTamano) {
  // Exactly 25 MiB of text passes the gate; one byte more does not.
  std::string justo(kMaximoBytes, 'a');
  for (std::size_t i = 79; i < justo.size(); i += 80) justo[i] = '\n';
  const Extraccion r = extraer_texto(b(justo), "text/plain", "grande.txt");
  ASSERT_TRUE(r) << mensaje(r);
  EXPECT_EQ(r->texto.size(), kMaximoBytes - 1);  // the last line feed is trimmed

  justo.push_back('a');
  const Extraccion grande = extraer_texto(b(justo), "text/plain", "grande.txt");
  EXPECT_EQ(grande, Extraccion(rechazo(Grande{26214401, 26214400})));
  EXPECT_EQ(mensaje(grande), "El archivo pesa 26214401 bytes y el máximo para indexar es 26214400. Subilo partido.");
  // The gate comes before the kind: a file too big to read is never looked at.
  EXPECT_EQ(extraer_texto(b(justo), "", "sin-tipo"), Extraccion(rechazo(Grande{26214401, 26214400})));
}

TEST(Entrada, TextoPlano) {
  // UTF-16LE with its mark: 25 visible ASCII letters, an é and 24 z make 50; the NUL
  // unit at the end is dropped by the cleaning.
  const std::u16string unidades = u"Atendemos de lunes a viernes d\u00E9" + std::u16string(24, u'z') + u'\0';
  std::string bytes = "\xFF\xFE";
  for (char16_t u : unidades) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  const Extraccion r = extraer_texto(b(bytes), "", "notas.txt");
  ASSERT_TRUE(r) << mensaje(r);
  EXPECT_EQ(r->origen, (OrigenTexto{OrigenTexto::Clase::Texto, "utf-16le"}));
  EXPECT_EQ(r->texto, "Atendemos de lunes a viernes dé" + std::string(24, 'z'));
  EXPECT_EQ(contar_visibles(r->texto), 50u);
  EXPECT_EQ(r->tipo, TipoDocumento::txt);
  EXPECT_EQ(r->paginas, 1u);
  EXPECT_EQ(r->partes_ilegibles, 0u);
  EXPECT_TRUE(r->imagenes.empty());
  // One z less is one visible character short.
  bytes.erase(bytes.size() - 4, 2);
  EXPECT_EQ(extraer_texto(b(bytes), "", "notas.txt"), Extraccion(rechazo(PocoTexto{49, 50, 0})));
}

TEST(Entrada, MinimoDeCaracteresVisibles) {
  const std::string cuarenta_y_nueve = "Atendemos de lunes a viernes de 9 a 18 y sábados de 9 a 13 horas";
  ASSERT_EQ(contar_visibles(cuarenta_y_nueve), 49u);
  const std::string relleno = "\n\n   \r\n\t\u00A0\u3000  ";
  for (const std::string& texto : {cuarenta_y_nueve, relleno + cuarenta_y_nueve + relleno + relleno}) {
    const Extraccion r = extraer_texto(b(texto), "text/plain", "horario.txt");
    EXPECT_EQ(r, Extraccion(rechazo(PocoTexto{49, 50, 0})));
    EXPECT_EQ(mensaje(r), "El archivo no tiene texto para indexar: sólo 49 caracteres (se necesitan 50).");
  }
  const Extraccion r = extraer_texto(b(cuarenta_y_nueve + "."), "text/plain", "horario.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->origen, (OrigenTexto{OrigenTexto::Clase::Texto, "utf-8"}));
  // Latin-1 bytes: é is one byte and one character.
  const Extraccion latin = extraer_texto(b("Atendemos de lunes a viernes de 9 a 18 y s\xE1" "bados de 9 a 13 horas."), "",
                                         "horario.csv");
  ASSERT_TRUE(latin) << mensaje(latin);
  EXPECT_EQ(latin->origen.codificacion, "latin-1");
  EXPECT_EQ(latin->texto, cuarenta_y_nueve + ".");
}

TEST(Entrada, DocxPorLaEntrada) {
  const std::string docx = zip_prueba::armar_docx(zip_prueba::parrafo(kTexto));
  const Extraccion r = extraer_texto(b(docx), kDocxTipo, "Horario.docx");
  ASSERT_TRUE(r) << mensaje(r);
  EXPECT_EQ(r->origen.clase, OrigenTexto::Clase::Docx);
  EXPECT_EQ(r->texto, kTexto);
  EXPECT_EQ(extraer_texto(b(docx), "", "horario.DOCX"), r);
}

// Content that begins with "%PDF-" goes to the PDF reader whatever its name and
// declared type say, and comes back as the reader gives it.
TEST(Entrada, PdfAunqueSeLlameXTxt) {
  const std::string pdf = prueba_pdf::documento_simple("BT (" + kTexto + ") Tj ET");
  const Extraccion r = extraer_texto(b(pdf), "text/plain", "x.txt");
  ASSERT_TRUE(r) << mensaje(r);
  EXPECT_EQ(r->origen.clase, OrigenTexto::Clase::Pdf);
  EXPECT_EQ(r->tipo, TipoDocumento::pdf);
  EXPECT_EQ(r->paginas, 1u);
  EXPECT_EQ(r, extraer_texto_pdf(b(pdf)));
  const Extraccion roto = extraer_texto(b("%PDF-1.7\nsin objetos"), "text/plain", "x.txt");
  ASSERT_FALSE(roto);
  EXPECT_EQ(mensaje(roto), "El archivo está dañado y no se pudo abrir: no se encontró ningún objeto `N G obj`");
}

}  // namespace
