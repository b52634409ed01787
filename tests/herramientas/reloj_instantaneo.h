// A turn worker's clock that never waits: sleeping on it moves it forward at once,
// so the burst waits of a worker round cost no time (the turn suites and the turn
// benchmark). Header-only and free of gtest.
#pragma once

#include <cstdint>

#include "turnos/reloj.h"

namespace herramientas {

class RelojInstantaneo final : public cola::Reloj {
 public:
  std::uint64_t ahora_ms() override { return t_; }
  void dormir_ms(std::uint64_t ms) override { t_ += ms; }

 private:
  std::uint64_t t_ = 0;
};

}  // namespace herramientas
