// The program's entry point: the process-wide rules, then the whole life in `lib::run`.
#include <string>
#include <vector>

#include "arranque/arranque.h"
#include "plataforma/hilo.h"

int main(int argc, char** argv) {
  plataforma::preparar_proceso();
  std::vector<std::string> argumentos(argv, argv + argc);
  lib::run(lib::ServiciosArranque{}, std::move(argumentos));
}
