// Writes the starting corpus of the DOCX fuzz target into the folder given as the
// only argument: archives made by the test builder (no binary document is kept in the
// tree), stored and deflated, with descriptors, comments, several entries, and a
// document part that uses every element and reference the walk knows.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/documentos/zip_prueba.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: docx_semillas CARPETA\n");
    return 64;
  }
  using namespace zip_prueba;
  const std::string cuerpo =
      parrafo("Horario de atención: lunes a viernes de 9 a 18 horas, sábados de 9 a 13.") +
      "<w:p><w:r><w:t>Hola</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t xml:space=\"preserve\"> mundo</w:t></w:r>"
      "<w:r><w:br/><w:cr/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r><w:del><w:r><w:delText>x</w:delText>"
      "</w:r></w:del><w:r><w:t>&amp;&lt;&gt;&#233;&#x1F600;&nbsp;&#xD800;&quot;&apos;</w:t></w:r></w:p>"
      "<!-- nota --><?pi x?><w:p><w:r><w:t>caf\xC3\xA9 \xE2\x82\xAC</w:t></w:r></w:p>";
  const std::vector<std::string> semillas = {
      armar_docx(cuerpo),
      armar_docx(cuerpo, Opciones(), 0),
      armar_docx(cuerpo, Opciones().con_comentario("comentario del archivo")),
      armar_zip({Entrada("word/document.xml", documento_xml(cuerpo)).con_descriptor()}),
      armar_zip({Entrada("a.xml", "<a/>", 0).con_extra("\x01\x02zz"), Entrada("Word/document.xml", "x"),
                 Entrada("word/document.xml", documento_xml(cuerpo)).con_extra(std::string(8, 'e'))}),
      armar_zip({Entrada("word/document.xml", documento_xml(parrafo("poco")))}),
      armar_zip({Entrada("word/document.xml", "", 8).declarando(1000).con_datos(
          bomba_deflate("<w:t>", 'x', 1 << 20, "</w:t>"))}),
      std::string("PK\x03\x04", 4),
  };
  for (std::size_t i = 0; i < semillas.size(); ++i) {
    std::ofstream f(std::string(argv[1]) + "/semilla" + std::to_string(i) + ".docx", std::ios::binary);
    f << semillas[i];
    if (!f) return 1;
  }
  return 0;
}
