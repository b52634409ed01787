// The exit steps call what start-up was handed: the channel's stop and the embeddings
// sidecar's stop (main plugs in the embeddings module's own, which the embeddings
// suites show reaches the live sidecar).
#include <gtest/gtest.h>

#include "arranque/arranque.h"

namespace {

TEST(AlSalir, LosPasosDeSalidaLlamanUnaVezLoQueSeEnchufo) {
  int canal = 0;
  int sidecar = 0;
  lib::ServiciosArranque s;
  s.parar_canal = [&] { ++canal; };
  s.detener_sidecar = [&] { ++sidecar; };
  lib::al_salir(s);
  EXPECT_EQ(canal, 1);
  EXPECT_EQ(sidecar, 1);
  lib::al_salir(lib::ServiciosArranque{});  // nothing plugged in: nothing to do
}

}  // namespace
