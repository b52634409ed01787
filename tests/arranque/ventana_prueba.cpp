// A small program for the WebDriver test: the shell on the test page, with a
// dispatcher that echoes "eco". With "--automation" WebDriver may drive its window.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "arranque/shell.h"
#include "plataforma/hilo.h"
#include "herramientas/carpeta_temporal.h"

namespace lib {
DescriptorActivos descriptor_pagina_prueba();
}

int main(int argc, char** argv) {
  plataforma::preparar_proceso();
  lib::AjustesShell ajustes;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--automation") ajustes.automatizacion = true;
  }
  herramientas::CarpetaTemporal carpeta("tl-ventana");
  ajustes.directorio_datos = carpeta.ruta().string();
  ajustes.despachador = [](lib::Aplicacion&, const lib::Peticion& p, lib::Respuesta r) {
    if (p.nombre != "eco") return false;
    r.ok(p.argumentos);
    return true;
  };
  auto ctx = lib::crear_contexto(lib::TablaActivos(lib::descriptor_pagina_prueba()));
  if (!ctx) {
    std::fprintf(stderr, "%s\n", ctx.error().c_str());
    return 101;
  }
  auto shell = lib::Shell::construir(std::move(*ctx), std::move(ajustes));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  int codigo = (*shell)->ejecutar();
  shell->reset();
  return codigo;
}
