// A program for the guard's suite: it starts, through plataforma::Proceso, a child
// that starts a grandchild in its group, a child left out of the guard and a second
// guarded child; prints "{child} {grandchild} {left out} {second}" on one line; and
// then ends as its standard input
// tells it: "salir" returns from main, "abortar" crashes (SIGABRT), and the end of its
// input exits; the suite may instead kill it with a signal while it waits.
//
// Arguments, any of: "hilo" starts the children from a thread that has ended before
// the line is printed; "sin-guardia" kills the guard (and waits until it is gone)
// after the first child, so that the second guarded start has to bring up a new one,
// which must then hold the first child's group as well.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "plataforma/guardia.h"
#include "plataforma/proceso.h"

namespace {

using plataforma::OpcionesProceso;
using plataforma::Proceso;

Proceso lanzar(const std::string& guion, bool con_el_programa) {
  OpcionesProceso op;
  op.programa = "/bin/sh";
  op.argumentos = {"-c", guion};
  op.entrada_tubo = false;
  op.salida_tubo = true;
  op.termina_con_el_programa = con_el_programa;
  auto p = Proceso::lanzar(op);
  if (!p) {
    std::fprintf(stderr, "%s\n", p.error().c_str());
    std::exit(2);
  }
  return std::move(*p);
}

std::string primera_linea(const Proceso& p) {
  std::string linea;
  char c;
  while (::read(p.fd_salida(), &c, 1) == 1 && c != '\n') linea.push_back(c);
  return linea;
}

}  // namespace

int main(int argc, char** argv) {
  bool en_hilo = false, sin_guardia = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "hilo") en_hilo = true;
    if (a == "sin-guardia") sin_guardia = true;
  }
  std::string linea;
  // Kept to the end: a Proceso dropped neither kills nor waits, and these are never
  // reaped, so their pids stay theirs while this program runs.
  static std::optional<Proceso> hijo, libre, otro;
  auto arrancar = [&] {
    hijo.emplace(lanzar("/bin/sleep 1000 & echo $!; exec /bin/sleep 1000", true));
    const std::string nieto = primera_linea(*hijo);
    if (sin_guardia) {
      const auto guardia = plataforma::guardia::pid_de_la_guardia();
      if (!guardia) std::exit(3);
      ::kill(*guardia, SIGKILL);
      if (!plataforma::esperar_fin(*guardia, std::chrono::steady_clock::now() + std::chrono::seconds(30))) std::exit(4);
    }
    libre.emplace(lanzar("echo; exec /bin/sleep 1000", false));
    (void)primera_linea(*libre);
    otro.emplace(lanzar("echo; exec /bin/sleep 1000", true));
    (void)primera_linea(*otro);
    linea = std::to_string(hijo->pid()) + " " + nieto + " " + std::to_string(libre->pid()) + " " +
            std::to_string(otro->pid());
  };
  if (en_hilo) {
    std::thread t(arrancar);
    t.join();
  } else {
    arrancar();
  }
  std::cout << linea << std::endl;

  std::string orden;
  if (!std::getline(std::cin, orden)) return 0;
  if (orden == "abortar") std::abort();
  return 0;
}
