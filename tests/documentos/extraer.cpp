// extraer: prints the text the extraction entry gets from one file, for the PDF bench
// and for anyone looking into a document the indexer refused.
//
//   extraer [--tipo MIME] [-v] FILE
//
// The text goes to stdout (followed by one line feed) and the exit code is 0. A refused
// file prints its user text to stderr and exits 1; a scanned PDF that needs OCR prints
// how many page images it holds to stderr and exits 2; a usage or read error exits 64.
// The declared type is empty unless --tipo gives one, and the name is the file's own
// (its last path component), as the indexer passes the stored name. With -v a line on
// stderr tells how the text was obtained.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "documentos/extraccion_entrada.h"

namespace {

std::string_view origen(const extraccion::OrigenTexto& o) {
  switch (o.clase) {
    case extraccion::OrigenTexto::Clase::Texto:
      return "texto";
    case extraccion::OrigenTexto::Clase::Docx:
      return "docx";
    case extraccion::OrigenTexto::Clase::Pdf:
      return "pdf";
    case extraccion::OrigenTexto::Clase::NecesitaOcr:
      return "necesita_ocr";
  }
  return "?";
}

int uso() {
  std::cerr << "uso: extraer [--tipo MIME] [-v] ARCHIVO\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tipo;
  std::string ruta;
  bool detalle = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--tipo" && i + 1 < argc) tipo = argv[++i];
    else if (a == "-v") detalle = true;
    else if (!a.empty() && a[0] == '-' && a != "-") return uso();
    else if (ruta.empty()) ruta = a;
    else return uso();
  }
  if (ruta.empty()) return uso();

  std::ifstream archivo(ruta, std::ios::binary);
  if (!archivo) {
    std::cerr << "extraer: no se pudo abrir " << ruta << "\n";
    return 64;
  }
  const std::string bytes{std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
  if (archivo.bad()) {
    std::cerr << "extraer: no se pudo leer " << ruta << "\n";
    return 64;
  }
  const std::size_t barra = ruta.rfind('/');
  const std::string nombre = barra == std::string::npos ? ruta : ruta.substr(barra + 1);

  const extraccion::Extraccion r = extraccion::extraer_texto(plataforma::como_bytes(bytes), tipo, nombre);
  if (!r) {
    std::cerr << extraccion::mensaje_error(r.error()) << "\n";
    return 1;
  }
  if (detalle) {
    std::cerr << "tipo=" << extraccion::nombre_tipo(r->tipo) << " origen=" << origen(r->origen);
    if (!r->origen.codificacion.empty()) std::cerr << " codificacion=" << r->origen.codificacion;
    std::cerr << " paginas=" << r->paginas << " partes_ilegibles=" << r->partes_ilegibles
              << " imagenes=" << r->imagenes.size() << "\n";
  }
  if (r->origen.clase == extraccion::OrigenTexto::Clase::NecesitaOcr) {
    std::cerr << "el PDF no tiene capa de texto: " << r->imagenes.size() << " imágenes de página para el OCR\n";
    return 2;
  }
  std::cout << r->texto << "\n";
  std::cout.flush();
  return std::cout ? 0 : 64;
}
