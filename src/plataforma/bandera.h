// bandera: a cancel flag shared by the thread that raises it and the threads that
// obey it, which a waiter can also watch with poll(2) beside a child's exit, so that
// obeying it needs no polling.
//
// A flag starts down and goes up at most once; it never comes down again. Its
// descriptor (an eventfd, made on the first ask and closed with the flag) reads as
// ready from the moment the flag is up, whether it was asked for before or after.
//
// Threads: every call is safe from any thread. `levantar` and `levantada` are atomic
// operations; the descriptor is made and signalled under the flag's own mutex.
//
// Failures: none. A descriptor that cannot be made is -1; a waiter then has to look
// at the flag itself from time to time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace plataforma {

class Bandera {
 public:
  Bandera() = default;
  explicit Bandera(bool levantada) : levantada_(levantada) {}
  Bandera(const Bandera&) = delete;
  Bandera& operator=(const Bandera&) = delete;
  ~Bandera();

  // Raises the flag; true only when it was down before (the one raise that counts).
  bool levantar();
  bool levantada() const { return levantada_.load(); }

  // A descriptor that polls readable (POLLIN) once the flag is up; -1 when none could
  // be made. The flag keeps it: the caller neither reads nor closes it.
  int descriptor();

 private:
  std::atomic<bool> levantada_{false};
  std::mutex mutex_;  // guards aviso_ and its signalling
  int aviso_ = -1;    // the eventfd, made on the first ask
  bool sin_aviso_ = false;  // making it failed once: not tried again
};

using BanderaCompartida = std::shared_ptr<Bandera>;

}  // namespace plataforma
