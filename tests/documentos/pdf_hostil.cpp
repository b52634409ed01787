// pdf_hostil: writes one of the documents of pdf_hostiles.h to standard output, to read
// with `extraer`, pdftotext or the program itself.
//
//   pdf_hostil fuentes PAGINAS ENTRADAS   pages sharing one font dictionary
//   pdf_hostil mapas FUENTES BYTES        one page, fonts whose maps inflate to BYTES
//   pdf_hostil alias PAGINAS REFERENCIAS  one page object under many numbers
//   pdf_hostil formas PAGINAS FORMAS      pages sharing one dictionary of forms
//
// Exits 0, or 64 on a usage error.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "documentos/pdf_hostiles.h"

namespace {

bool numero(const char* texto, std::size_t& n) {
  const std::string_view s(texto);
  auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  return error == std::errc() && fin == s.data() + s.size();
}

int uso() {
  std::cerr << "uso: pdf_hostil fuentes PAGINAS ENTRADAS | mapas FUENTES BYTES | alias PAGINAS REFERENCIAS | "
               "formas PAGINAS FORMAS\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t a = 0, b = 0;
  if (argc != 4 || !numero(argv[2], a) || !numero(argv[3], b)) return uso();
  const std::string_view forma = argv[1];
  std::string pdf;
  if (forma == "fuentes") pdf = prueba_pdf::fuentes_compartidas(a, b);
  else if (forma == "mapas") pdf = prueba_pdf::mapas_grandes(a, b);
  else if (forma == "alias") pdf = prueba_pdf::paginas_de_un_objeto(a, b);
  else if (forma == "formas") pdf = prueba_pdf::formas_compartidas(a, b);
  else return uso();
  std::cout.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  std::cout.flush();
  return std::cout ? 0 : 64;
}
