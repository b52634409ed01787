// reloj: the clock a turn worker waits with. One per worker thread, made when the
// thread starts; the turn loop reads it and sleeps on it, never on the system clock
// directly, so a suite can hand it a clock of its own.
//
// Threads: a clock belongs to one thread. The monotonic clock cannot fail.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace cola {

class Reloj {
 public:
  virtual ~Reloj() = default;
  // Whole milliseconds since the clock's start instant.
  virtual std::uint64_t ahora_ms() = 0;
  // Puts the calling thread to sleep for `ms` milliseconds.
  virtual void dormir_ms(std::uint64_t ms) = 0;
};

inline std::uint64_t reloj_ahora_ms(Reloj& reloj) { return reloj.ahora_ms(); }
inline void reloj_dormir_ms(Reloj& reloj, std::uint64_t ms) { reloj.dormir_ms(ms); }

// `despues` − `antes`, or 0 when the later reading is below the earlier one.
inline std::uint64_t transcurrido_ms(std::uint64_t antes, std::uint64_t despues) {
  return despues > antes ? despues - antes : 0;
}

// The steady clock, started when it is made.
class RelojMonotono final : public Reloj {
 public:
  RelojMonotono() : inicio_(std::chrono::steady_clock::now()) {}
  std::uint64_t ahora_ms() override {
    const auto d = std::chrono::steady_clock::now() - inicio_;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  void dormir_ms(std::uint64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  std::chrono::steady_clock::time_point inicio_;
};

}  // namespace cola
