#include "plataforma/bandera.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "plataforma/descriptores.h"

namespace plataforma {
namespace {

// One count added to the eventfd makes it readable for good: nobody reads it back.
void avisar(int fd) {
  const std::uint64_t uno = 1;
  while (::write(fd, &uno, sizeof uno) < 0 && errno == EINTR) {
  }
}

}  // namespace

Bandera::~Bandera() {
  if (aviso_ >= 0) cerrar(aviso_);
}

bool Bandera::levantar() {
  if (levantada_.exchange(true)) return false;
  std::lock_guard<std::mutex> c(mutex_);
  if (aviso_ >= 0) avisar(aviso_);
  return true;
}

int Bandera::descriptor() {
  std::lock_guard<std::mutex> c(mutex_);
  if (aviso_ < 0 && !sin_aviso_) {
    aviso_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (aviso_ < 0) {
      sin_aviso_ = true;
      return -1;
    }
    // Raised before there was a descriptor: `levantar` found none to signal.
    if (levantada_.load()) avisar(aviso_);
  }
  return aviso_;
}

}  // namespace plataforma
