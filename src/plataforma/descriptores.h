// File descriptors and errno texts.
//
// Every descriptor the back end opens is close-on-exec, so no database file, socket
// or pipe leaks into the children it starts (Node, the AI CLIs, curl). Calls are
// retried on EINTR; close never is (on Linux the descriptor is gone either way).
#pragma once

#include <string>
#include <string_view>

#include "plataforma/resultado.h"

namespace plataforma {

// strerror text of an errno value (thread-safe).
std::string texto_errno(int numero);

// open(2) with O_CLOEXEC added; the failure reads "{paso} {ruta}: {causa}".
Resultado<int> abrir(std::string_view paso, const std::string& ruta, int flags, int modo = 0600);

// pipe2(2) with O_CLOEXEC: [0] reads, [1] writes.
Resultado<std::pair<int, int>> crear_tubo();

void cerrar(int fd);

// Owns one descriptor and closes it when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& o) noexcept : fd_(o.soltar()) {}
  Descriptor& operator=(Descriptor&& o) noexcept {
    if (this != &o) {
      reiniciar(o.soltar());
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reiniciar(); }

  int fd() const { return fd_; }
  bool valido() const { return fd_ >= 0; }
  int soltar() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reiniciar(int fd = -1) {
    if (fd_ >= 0) cerrar(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Writes all of `datos`, retrying short writes and EINTR.
Vacio escribir_todo(int fd, std::string_view datos);

}  // namespace plataforma
