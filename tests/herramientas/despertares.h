// How often the calling thread blocked and woke: its voluntary context switches, from
// /proc/thread-self/status. A wait that polls every few milliseconds wakes dozens of
// times a second; one that blocks until its event wakes once. -1 when unreadable.
#pragma once

#include <fstream>
#include <string>

namespace herramientas {

inline long despertares_del_hilo() {
  std::ifstream f("/proc/thread-self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(linea.substr(linea.find(':') + 1));
  return -1;
}

}  // namespace herramientas
