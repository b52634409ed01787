// Another run of the program, for the tests: prints the `pii` pseudonym of argv[1]
// made with this process's own salt.
#include <cstdio>

#include "almacen/bitacora.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::printf("%s\n", bitacora::seudonimo("pii", argv[1]).c_str());
  return 0;
}
