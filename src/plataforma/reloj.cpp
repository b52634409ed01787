#include "plataforma/reloj.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace plataforma {
namespace {

class RelojSistema final : public Reloj {
 public:
  Punto ahora() const override { return std::chrono::steady_clock::now(); }

  bool esperar(int fd, short evento, Punto hasta) const override {
    for (;;) {
      // Rounded up, so the last poll does not end a fraction of a millisecond early
      // and spin on a zero timeout.
      const auto resto = std::chrono::ceil<std::chrono::milliseconds>(hasta - ahora());
      if (resto.count() <= 0) return false;
      const int ms = static_cast<int>(std::min<long long>(resto.count(), 1'000'000));
      pollfd p{fd, evento, 0};
      const int r = ::poll(&p, 1, ms);
      if (r > 0) return (p.revents & (evento | POLLHUP | POLLERR)) != 0;
      if (r < 0 && errno != EINTR) return false;
      // A timeout loops: the next turn finds the limit passed, or waits out the rest.
    }
  }
};

}  // namespace

const Reloj& reloj_sistema() {
  // Never destroyed: a detached thread still waiting at exit keeps a valid clock.
  static const RelojSistema* const reloj = new RelojSistema;
  return *reloj;
}

}  // namespace plataforma
