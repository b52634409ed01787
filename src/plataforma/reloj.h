// reloj: the monotonic clock that time limits on descriptors are measured with, and
// the wait that goes with it. Code that gives a peer a limit ("800 ms to answer")
// takes a `Reloj&` and reads the time and waits only through it; the program passes
// `reloj_sistema()`, and a suite can pass a clock of its own that moves when the
// test says, so the limits are tested without depending on how busy the machine is.
//
// Threads: `reloj_sistema()` has no state and may be used from any thread at once.
// A clock never fails; a failed wait is a wait that ended without the event.
#pragma once

#include <chrono>

namespace plataforma {

class Reloj {
 public:
  using Punto = std::chrono::steady_clock::time_point;
  virtual ~Reloj() = default;

  virtual Punto ahora() const = 0;

  // Waits until `fd` reports `evento` (a poll(2) event), a hang-up or an error, or
  // until this clock reaches `hasta`. True when the descriptor is ready first; false
  // when the limit came, the limit had already passed, or poll failed.
  virtual bool esperar(int fd, short evento, Punto hasta) const = 0;
};

// steady_clock and poll(2), retrying EINTR with the time left.
const Reloj& reloj_sistema();

}  // namespace plataforma
