// The children of the program end with it whatever kind they are: a program
// (hijos_ayudante) that started, through the program's own launchers, a CLI run, an
// OCR run and the embeddings sidecar, each hung with a grandchild in its group, is
// killed with SIGKILL or exits without its exit steps; the six processes end with it.
// (The window runs show the same of the AI tool and the validators in the whole
// program, tests/e2e/bandeja_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "herramientas/carpeta_temporal.h"
#include "herramientas/requisitos.h"
#include "plataforma/proceso.h"

namespace {

using namespace std::chrono_literals;
using plataforma::OpcionesProceso;
using plataforma::Proceso;

std::string primera_linea(const Proceso& p) {
  std::string linea;
  char c;
  while (::read(p.fd_salida(), &c, 1) == 1 && c != '\n') linea.push_back(c);
  return linea;
}

TEST(HijosAlTerminar, CadaClaseDeHijoTerminaConElProgramaYSuGrupoConEl) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  const char* nombres[] = {"la corrida del CLI", "su nieto", "el OCR", "su nieto", "el sidecar de embeddings",
                           "su nieto"};
  for (const bool matar : {true, false}) {
    SCOPED_TRACE(matar ? "SIGKILL" : "exit sin pasos de salida");
    herramientas::CarpetaTemporal carpeta("tl-hijos");
    OpcionesProceso op;
    op.programa = TL_AYUDANTE_HIJOS;
    op.argumentos = {carpeta.ruta().string()};
    op.salida_tubo = true;
    auto ayudante = Proceso::lanzar(op);
    ASSERT_TRUE(ayudante) << ayudante.error();
    const std::string linea = primera_linea(*ayudante);
    std::istringstream in(linea);
    std::vector<pid_t> pids;
    for (pid_t p; in >> p;) pids.push_back(p);
    ASSERT_EQ(pids.size(), 6u) << "the helper said: " << linea;
    for (std::size_t i = 0; i < pids.size(); ++i) ASSERT_TRUE(plataforma::proceso_vivo(pids[i])) << nombres[i];

    if (matar) ::kill(ayudante->pid(), SIGKILL);
    else ayudante->cerrar_entrada();
    ASSERT_TRUE(ayudante->esperar());
    const auto plazo = std::chrono::steady_clock::now() + 20s;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      if (plataforma::esperar_fin(pids[i], plazo)) continue;
      ADD_FAILURE() << nombres[i] << " (" << pids[i] << ") outlived the program";
      plataforma::matar_arbol(pids[i]);
    }
  }
}

}  // namespace
