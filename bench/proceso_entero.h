// One run of a program timed as a whole process, for the benches whose reference is a
// program: from just before it is started to just after it is reaped, its start-up
// and set-up included. Both sides of such a bench run through here, so they are
// started, fed and read the same way: standard input empty (/dev/null), standard
// output and error read through pipes as they come (the output kept when asked, the
// errors kept for a failure's text), the process group ended with the run.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

#include "plataforma/proceso.h"
#include "plataforma/resultado.h"

namespace banco {

struct Corrida {
  double segundos = 0;
  std::optional<int> codigo;  // its exit status; empty when a signal or the bound ended it
  bool cortada = false;       // stopped at the bound
  std::string salida;         // its standard output, when kept
  std::string errores;        // the first 4 KiB of its standard error
};

// Runs `o` once (its pipes as above, whatever `o` asks). With `limite`, a run still
// going then is killed with its group and comes back `cortada`. Fails only when the
// program cannot be started or waited for.
inline plataforma::Resultado<Corrida> correr_entero(plataforma::OpcionesProceso o, bool guardar_salida,
                                                    std::optional<std::chrono::milliseconds> limite = std::nullopt) {
  using Reloj = std::chrono::steady_clock;
  o.entrada_tubo = false;
  o.salida_tubo = true;
  o.errores_tubo = true;
  Corrida c;
  const auto t0 = Reloj::now();
  auto p = plataforma::Proceso::lanzar(o);
  if (!p) return plataforma::fallo(p.error());
  const auto plazo = limite ? t0 + *limite : Reloj::time_point::max();
  pollfd fds[2] = {{p->fd_salida(), POLLIN, 0}, {p->fd_errores(), POLLIN, 0}};
  char b[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int espera = -1;
    if (limite) {
      const auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(plazo - Reloj::now()).count();
      espera = falta > 0 ? static_cast<int>(falta) : 0;
    }
    const int n = ::poll(fds, 2, espera);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      c.cortada = true;
      p->matar_grupo();
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t leidos = ::read(fds[k].fd, b, sizeof b);
      if (leidos < 0 && errno == EINTR) continue;
      if (leidos <= 0) {
        fds[k].fd = -1;
        continue;
      }
      if (k == 0 && guardar_salida) c.salida.append(b, static_cast<std::size_t>(leidos));
      if (k == 1 && c.errores.size() < 4096) c.errores.append(b, static_cast<std::size_t>(leidos));
    }
  }
  auto fin = c.cortada ? p->esperar() : [&]() -> plataforma::Resultado<plataforma::Salida> {
    if (!limite) return p->esperar();
    auto s = p->sondear_hasta(plazo);
    if (!s) return plataforma::fallo(s.error());
    if (*s) return **s;
    c.cortada = true;
    p->matar_grupo();
    return p->esperar();
  }();
  c.segundos = std::chrono::duration<double>(Reloj::now() - t0).count();
  if (!fin) return plataforma::fallo(fin.error());
  if (!c.cortada) c.codigo = fin->codigo;
  return c;
}

}  // namespace banco
