// The DOCX reader: the ZIP reading (directory, descriptors, comment, refusals), the
// raw inflate with its cap, and the walk over the document part's XML.
#include "documentos/docx.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "herramientas/carpeta_temporal.h"
#include "documentos/zip.h"
#include "plataforma/proceso.h"
#include "zip_prueba.h"

namespace {

using namespace extraccion;
using herramientas::CarpetaTemporal;
using herramientas::escribir_todo;
using zip_prueba::armar_docx;
using zip_prueba::Entrada;
using zip_prueba::parrafo;

plataforma::VistaBytes b(const std::string& s) { return plataforma::como_bytes(s); }

// A paragraph long enough to pass the minimum of visible characters.
const std::string kRelleno = parrafo("Horario de atención: lunes a viernes de 9 a 18 horas, sábados de 9 a 13.");

std::string texto_de(const std::string& docx) {
  const Extraccion r = extraer_texto_docx(b(docx));
  if (!r) return "error: " + mensaje_error(r.error());
  return r->texto;
}

std::string error_de(const std::string& docx) {
  const Extraccion r = extraer_texto_docx(b(docx));
  return r ? "leído: " + r->texto : mensaje_error(r.error());
}

void poner16(std::string& s, std::size_t p, std::uint32_t v) {
  s[p] = static_cast<char>(v & 0xFF);
  s[p + 1] = static_cast<char>(v >> 8);
}
void poner32(std::string& s, std::size_t p, std::uint32_t v) {
  poner16(s, p, v & 0xFFFF);
  poner16(s, p + 2, v >> 16);
}
// zlib's CRC-32 of the bytes, and a CRC-32 as eight lower-case hex digits.
std::uint32_t crc32_de(const std::string& datos) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(datos.data()), datos.size()));
}
std::string hex8(std::uint32_t v) {
  char s[9];
  std::snprintf(s, sizeof s, "%08x", static_cast<unsigned>(v));
  return s;
}
// Where the central-directory record of the archive's only entry begins.
std::size_t registro_central(const std::string& zip) { return zip.rfind("PK\x01\x02"); }

TEST(Docx, LeeElResultadoCompleto) {
  const Extraccion r = extraer_texto_docx(b(armar_docx(kRelleno + parrafo("Segundo párrafo."))));
  ASSERT_TRUE(r) << mensaje_error(r.error());
  EXPECT_EQ(r->origen, (OrigenTexto{OrigenTexto::Clase::Docx, {}}));
  EXPECT_EQ(r->texto,
            "Horario de atención: lunes a viernes de 9 a 18 horas, sábados de 9 a 13.\nSegundo párrafo.");
  EXPECT_TRUE(r->imagenes.empty());
  EXPECT_EQ(r->paginas, 1u);
  EXPECT_EQ(r->partes_ilegibles, 0u);
  EXPECT_EQ(r->tipo, TipoDocumento::docx);
}

TEST(Docx, FormasDelArchivoQueSeLeen) {
  const std::string esperado = "Horario de atención: lunes a viernes de 9 a 18 horas, sábados de 9 a 13.";
  const std::string xml = zip_prueba::documento_xml(kRelleno);
  struct Caso {
    const char* que;
    std::string zip;
  };
  const std::vector<Caso> casos = {
      {"comentario de 1.000 bytes", armar_docx(kRelleno, zip_prueba::Opciones().con_comentario(std::string(1000, 'c')))},
      {"comentario máximo", armar_docx(kRelleno, zip_prueba::Opciones().con_comentario(std::string(65535, 'c')))},
      {"entrada guardada", armar_docx(kRelleno, zip_prueba::Opciones(), 0)},
      {"descriptor de datos", zip_prueba::armar_zip({Entrada("word/document.xml", xml).con_descriptor()})},
      {"campos extra", zip_prueba::armar_zip({Entrada("a.xml", "x").con_extra("\x01\x02zz"),
                                              Entrada("word/document.xml", xml).con_extra(std::string(40, 'e'))})},
      {"datos delante del primer archivo", zip_prueba::armar_zip({Entrada("word/document.xml", xml)}, zip_prueba::Opciones().con_prefijo("PK\x03\x04junk"))},
      // A file in the archive whose name only looks like the document part.
      {"nombre parecido antes", zip_prueba::armar_zip({Entrada("Word/Document.xml", "<w:t>no</w:t>", 0),
                                                       Entrada("word/document.xml", xml)})},
  };
  for (const Caso& c : casos) EXPECT_EQ(texto_de(c.zip), esperado) << c.que;
}

TEST(Docx, Rechazos) {
  const std::string xml = zip_prueba::documento_xml(kRelleno);
  const std::string bueno = zip_prueba::armar_zip({Entrada("word/document.xml", xml)});
  const std::size_t central = registro_central(bueno);
  auto parchado = [&](auto cambio) {
    std::string z = bueno;
    cambio(z);
    return z;
  };
  const std::string danado = "El archivo está dañado y no se pudo abrir: ";
  const auto tam = static_cast<std::uint32_t>(xml.size());
  const std::string crc = hex8(crc32_de(xml));
  std::string cambiado = xml;
  cambiado[cambiado.find("Horario")] = 'h';
  struct Caso {
    const char* que;
    std::string archivo;
    std::string texto;
  };
  const std::vector<Caso> casos = {
      {"archivo OLE de Word protegido", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
       "El archivo dice ser docx pero su contenido no lo es: no empieza con la firma de un ZIP"},
      {"tres bytes", "PK\x03", "El archivo dice ser docx pero su contenido no lo es: no empieza con la firma de un ZIP"},
      {"sólo la firma", "PK\x03\x04", danado + "el ZIP no tiene directorio central (EOCD)"},
      {"sin EOCD", bueno.substr(0, bueno.size() - 22), danado + "el ZIP no tiene directorio central (EOCD)"},
      {"EOCD fuera de la ventana",
       parchado([](std::string& z) {
         poner16(z, z.size() - 2, 65535);
         z += std::string(65535, ' ') + "!";
       }),
       danado + "el ZIP no tiene directorio central (EOCD)"},
      {"ZIP64 por cantidad", zip_prueba::armar_zip({Entrada("word/document.xml", xml)}, zip_prueba::Opciones().contando(0xFFFF)),
       danado + "el ZIP es ZIP64 y no está soportado"},
      {"ZIP64 por posición", zip_prueba::armar_zip({Entrada("word/document.xml", xml)}, zip_prueba::Opciones().con_directorio(0xFFFFFFFF)),
       danado + "el ZIP es ZIP64 y no está soportado"},
      {"directorio fuera del archivo", zip_prueba::armar_zip({Entrada("word/document.xml", xml)}, zip_prueba::Opciones().con_directorio(0xFFFFFFF0)),
       danado + "el directorio central está truncado o corrupto"},
      {"más entradas que registros", zip_prueba::armar_zip({Entrada("otro.xml", xml)}, zip_prueba::Opciones().contando(2)),
       danado + "el directorio central está truncado o corrupto"},
      {"nombre que se sale", parchado([&](std::string& z) { poner16(z, central + 28, 0xFFFF); }),
       danado + "nombre de entrada truncado"},
      {"mayúsculas", zip_prueba::armar_zip({Entrada("Word/document.xml", xml)}),
       danado + "el ZIP no contiene `word/document.xml`"},
      {"cero entradas", zip_prueba::armar_zip({}, zip_prueba::Opciones().con_prefijo("PK\x03\x04")),
       danado + "el ZIP no contiene `word/document.xml`"},
      {"declara más de 64 MiB", zip_prueba::armar_zip({Entrada("word/document.xml", xml).declarando(67108865)}),
       danado + "`word/document.xml` declara 67108865 bytes descomprimidos y el máximo es 67108864"},
      {"cabecera local lejos", parchado([&](std::string& z) { poner32(z, central + 42, 0x7FFFFFF0); }),
       danado + "cabecera local fuera de rango"},
      {"cabecera local corrida", parchado([&](std::string& z) { poner32(z, central + 42, 1); }),
       danado + "la cabecera local no está donde el directorio central dice"},
      {"datos más largos que el archivo", parchado([&](std::string& z) { poner32(z, central + 20, 0xFFFFFFFF); }),
       danado + "los bytes de la entrada están fuera del archivo"},
      {"método 12", zip_prueba::armar_zip({Entrada("word/document.xml", xml, 12)}),
       danado + "`word/document.xml` usa el método de compresión 12, no soportado"},
      {"flujo que no infla", zip_prueba::armar_zip({Entrada("word/document.xml", xml).con_datos("\xFF\xFF\xFF\xFF")}),
       danado + "el flujo comprimido no infla: invalid block type"},
      {"flujo cortado",
       zip_prueba::armar_zip({Entrada("word/document.xml", xml).con_datos(zip_prueba::deflate_crudo(xml).substr(0, 40))}),
       danado + "el flujo comprimido no infla: buffer error"},
      // Sizes that lie and bytes that do not match their CRC-32: never read.
      {"declara menos de lo que tiene", zip_prueba::armar_zip({Entrada("word/document.xml", xml).declarando(tam - 1)}),
       danado + "`word/document.xml` declara " + std::to_string(tam - 1) + " bytes descomprimidos y tiene más"},
      {"declara más de lo que tiene", zip_prueba::armar_zip({Entrada("word/document.xml", xml).declarando(tam + 10)}),
       danado + "`word/document.xml` declara " + std::to_string(tam + 10) + " bytes descomprimidos y tiene " +
           std::to_string(tam)},
      {"guardada con otro tamaño", zip_prueba::armar_zip({Entrada("word/document.xml", xml, 0).declarando(tam + 1)}),
       danado + "`word/document.xml` se guardó sin comprimir en " + std::to_string(tam) + " bytes y declara " +
           std::to_string(tam + 1)},
      {"CRC que no coincide", parchado([&](std::string& z) { poner32(z, central + 16, 0x12345678); }),
       danado + "`word/document.xml` no pasa la comprobación CRC-32: el archivo dice 12345678 y los datos dan " + crc},
      {"guardada con un byte cambiado",
       [&] {
         std::string z = zip_prueba::armar_zip({Entrada("word/document.xml", xml, 0)});
         z[z.find("Horario")] = 'h';
         return z;
       }(),
       danado + "`word/document.xml` no pasa la comprobación CRC-32: el archivo dice " + crc + " y los datos dan " +
           hex8(crc32_de(cambiado))},
  };
  for (const Caso& c : casos) EXPECT_EQ(error_de(c.archivo), c.texto) << c.que;
}

TEST(Docx, InflarSeCortaEn64MiB) {
  // 80 MiB of text inside one run: inflating alone keeps the first 64 MiB of the
  // stream and never holds more.
  const std::string antes = "<w:document><w:body><w:p><w:r><w:t>";
  const std::string flujo = zip_prueba::bomba_deflate(antes, 'x', 80ull << 20, "</w:t></w:r></w:p></w:body></w:document>");
  const auto inflado = inflar_entrada(b(flujo), 1000);
  ASSERT_TRUE(inflado) << inflado.error();
  EXPECT_EQ(inflado->size(), kMaximoEntradaZip);

  // In a document the stream must hold what its entry declares: declared as 1,000
  // bytes or as the whole 64 MiB, it holds more, and the document is refused rather
  // than read as a part of its text. Only one byte past the declared size is inflated.
  const std::string danado = "El archivo está dañado y no se pudo abrir: ";
  for (std::uint32_t declarado : {1000u, static_cast<std::uint32_t>(kMaximoEntradaZip)}) {
    EXPECT_EQ(error_de(zip_prueba::armar_zip({Entrada("word/document.xml", "").declarando(declarado).con_datos(flujo)})),
              danado + "`word/document.xml` declara " + std::to_string(declarado) +
                  " bytes descomprimidos y tiene más");
  }
  // Zeros outside any run: the same refusal, not a document without text.
  const std::string ceros = zip_prueba::bomba_deflate("<w:document>", '\0', 80ull << 20, "");
  EXPECT_EQ(error_de(zip_prueba::armar_zip({Entrada("word/document.xml", "").declarando(1000).con_datos(ceros)})),
            danado + "`word/document.xml` declara 1000 bytes descomprimidos y tiene más");
}

TEST(Docx, InflarUnFlujoNormal) {
  std::string datos;
  for (int i = 0; i < 300000; ++i) datos += std::to_string(i) + ",";
  const auto inflado = inflar_entrada(b(zip_prueba::deflate_crudo(datos)), datos.size());
  ASSERT_TRUE(inflado);
  EXPECT_EQ(std::string(inflado->begin(), inflado->end()), datos);
  // A zlib-wrapped stream is not raw deflate.
  const std::string z = "\x78\x9c" + zip_prueba::deflate_crudo("hola");
  EXPECT_FALSE(inflar_entrada(b(z), 4));
}

TEST(Docx, RecorridoDelXml) {
  struct Caso {
    const char* que;
    std::string xml;
    std::string texto;
  };
  const std::vector<Caso> casos = {
      {"corridas con tabulador y espacio",
       "<w:p><w:r><w:t>Hola</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t xml:space=\"preserve\"> mundo</w:t></w:r></w:p>",
       "Hola\t mundo\n"},
      {"referencias", "<w:t>&amp;&lt;&gt;&#233;&#x1F600;&nbsp;&#xD800;</w:t>", "&<>é😀&nbsp;&#xD800;"},
      {"más referencias", "<w:t>&quot;&apos;&#X41;&#+66;&#x+43;&#0;&#;&#x;&amp</w:t>",
       std::string("\"'ABC\0&#;&#x;&amp", 17)},
      {"punto y coma lejos", "<w:t>&#0000000065;&#00000000065;</w:t>", "A&#00000000065;"},
      {"números fuera de rango", "<w:t>&#x110000;&#4294967296;&#xDFFF;&#1114111;</w:t>",
       "&#x110000;&#4294967296;&#xDFFF;\U0010FFFF"},
      {"t autocerrado entre corridas", "<w:t>uno</w:t><w:t/>dos<w:t>tres</w:t>", "unotres"},
      {"t autocerrado dentro de una corrida", "<w:t>uno<w:t/>dos</w:t>", "unodos"},
      {"saltos", "<w:t>a</w:t><w:br/><w:t>b</w:t><w:cr/><w:t>c</w:t></w:br>", "a\nb\nc"},
      {"instrucciones y texto borrado",
       "<w:r><w:instrText> PAGE </w:instrText></w:r><w:del><w:r><w:delText>viejo</w:delText></w:r></w:del>"
       "<w:r><w:t>nuevo</w:t></w:r>",
       "nuevo"},
      {"cualquier espacio de nombres", "<a:t>caja</a:t><m:t>x²</m:t><t>sin prefijo</t>", "cajax²sin prefijo"},
      {"nombre con prefijo de más", "<w:x:t>ok</w:x:t>", "ok"},
      {"comentarios e instrucciones", "<w:t>a<!-- <w:t>no</w:t> -->b<?pi x?>c<![CDATA[d]]>e</w:t>", "ano"},
      {"texto fuera de t", "<w:p>suelto<w:r>también</w:r></w:p>", "\n"},
      {"tabulaciones de propiedades", "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>", "\t"},
      {"cierre de tab y de párrafo abierto", "<w:p><w:t>x</w:t></w:tab><w:p/>", "x"},
      {"nombre no válido", "<w:t\xFF>a</w:t>b", ""},
      {"bytes no válidos en el texto", "<w:t>caf\xE9</w:t>", "caf\uFFFD"},
      {"etiqueta sin cerrar", "<w:t>abc</w:t", "abc"},
      {"documento cortado en el texto", "<w:t>abc", "abc"},
      {"menor al final", "<", ""},
      {"nombre vacío", "<>x<w:t>y</w:t>", "y"},
  };
  for (const Caso& c : casos) EXPECT_EQ(texto_de_xml_docx(c.xml), c.texto) << c.que;
}

TEST(Docx, MinimoDeCaracteres) {
  // 49 visible characters, padded with blanks that do not count.
  const std::string cuarenta_y_nueve = "Atendemos de lunes a viernes de 9 a 18 y sábados de 9 a 13 horas";
  ASSERT_EQ(contar_visibles(cuarenta_y_nueve), 49u);
  EXPECT_EQ(extraer_texto_docx(b(armar_docx(parrafo(cuarenta_y_nueve) + "<w:p/><w:p><w:r><w:tab/></w:r></w:p>"))),
            Extraccion(rechazo(PocoTexto{49, 50, 0})));
  const Extraccion cincuenta = extraer_texto_docx(b(armar_docx(parrafo(cuarenta_y_nueve + "."))));
  ASSERT_TRUE(cincuenta);
  EXPECT_EQ(contar_visibles(cincuenta->texto), 50u);
}

TEST(Docx, ElConstructorHaceArchivosReales) {
  if (!std::filesystem::exists("/usr/bin/unzip")) GTEST_SKIP() << "sin unzip";
  CarpetaTemporal carpeta;
  const std::vector<std::string> archivos = {
      armar_docx(kRelleno, zip_prueba::Opciones().con_comentario(std::string(1000, 'c'))),
      armar_docx(kRelleno, zip_prueba::Opciones(), 0),
      zip_prueba::armar_zip({Entrada("word/document.xml", zip_prueba::documento_xml(kRelleno)).con_descriptor()}),
  };
  for (std::size_t i = 0; i < archivos.size(); ++i) {
    const auto ruta = carpeta / ("d" + std::to_string(i) + ".docx");
    escribir_todo(ruta, archivos[i]);
    plataforma::OpcionesProceso opciones;
    opciones.programa = "/usr/bin/unzip";
    opciones.argumentos = {"-tqq", ruta.string()};
    opciones.entrada_tubo = false;
    auto p = plataforma::Proceso::lanzar(opciones);
    ASSERT_TRUE(p) << p.error();
    auto salida = p->esperar();
    ASSERT_TRUE(salida);
    EXPECT_EQ(salida->codigo, 0) << i;
  }
}

}  // namespace
