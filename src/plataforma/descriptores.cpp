/*
 * Wraps Linux descriptor calls so that a failure comes back as a Resultado holding the errno text,
 * and a success as the descriptor, the pair or an empty value.
 */
#include "plataforma/descriptores.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plataforma {

std::string texto_errno(int numero) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  return std::string(strerror_r(numero, buf, sizeof buf));
}

Resultado<int> abrir(std::string_view paso, const std::string& ruta, int flags, int modo) {
  for (;;) {
    int fd = ::open(ruta.c_str(), flags | O_CLOEXEC, modo);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    return fallo(std::string(paso) + " " + ruta + ": " + texto_errno(errno));
  }
}

Resultado<std::pair<int, int>> crear_tubo() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fallo("pipe2: " + texto_errno(errno));
  return std::pair<int, int>{fds[0], fds[1]};
}

void cerrar(int fd) {
  // A negative number stands for no descriptor, so it is ignored.
  if (fd >= 0) ::close(fd);
}

Vacio escribir_todo(int fd, std::string_view datos) {
  while (!datos.empty()) {
    ssize_t n = ::write(fd, datos.data(), datos.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallo("write: " + texto_errno(errno));
    }
    // A short write leaves a tail: if 4 of 10 bytes were taken, the next pass offers the remaining
    // 6.
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace plataforma
