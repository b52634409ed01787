// Writes the starting corpus of the DOCX fuzz target into the folder given as the
// only argument: the test builder's sample archives (no binary document is kept in
// the tree).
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
  const std::vector<std::string> semillas = zip_prueba::archivos_de_muestra();
  for (std::size_t i = 0; i < semillas.size(); ++i) {
    std::ofstream f(std::string(argv[1]) + "/semilla" + std::to_string(i) + ".docx", std::ios::binary);
    f << semillas[i];
    if (!f) return 1;
  }
  return 0;
}
