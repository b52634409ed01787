/*
 * Drains both pipes in one loop: poll waits until either has something, each ready pipe gives up
 * at most 65,536 bytes per turn, and a pipe's descriptor is closed at its end, which stops the
 * loop once both are gone.
 */
#include "documentos/ocr_tubos.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace ocr {

Salidas leer_salidas(plataforma::Descriptor salida, plataforma::Descriptor errores) {
  Salidas r;
  std::array<plataforma::Descriptor*, 2> tubos{&salida, &errores};
  std::array<std::string*, 2> destinos{&r.salida, &r.errores};
  std::array<char, 65536> trozo{};
  while (salida.valido() || errores.valido()) {
    // A closed pipe has fd -1, which poll skips.
    std::array<pollfd, 2> fds{pollfd{salida.fd(), POLLIN, 0}, pollfd{errores.fd(), POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hang-up can arrive without POLLIN, so whatever event is reported leads to a read, whose
      // 0 marks the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, trozo.data(), trozo.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        tubos[i]->reiniciar();
        continue;
      }
      destinos[i]->append(trozo.data(), static_cast<std::size_t>(n));
    }
  }
  return r;
}

}  // namespace ocr
