// The system clock's wait on a pipe: what it answers for data, a hang-up, silence and
// a limit already passed. Only lower bounds on real time are checked (a busy machine
// can make a wait longer, never shorter).
#include "plataforma/reloj.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "plataforma/descriptores.h"

namespace {

using namespace std::chrono_literals;

TEST(RelojSistema, EsperaLoQueDiceSuLimite) {
  const auto& reloj = plataforma::reloj_sistema();
  auto tubo = plataforma::crear_tubo();
  ASSERT_TRUE(tubo) << tubo.error();
  plataforma::Descriptor lee(tubo->first), escribe(tubo->second);

  // Nothing to read: false, and not before the limit.
  const auto hasta = reloj.ahora() + 30ms;
  EXPECT_FALSE(reloj.esperar(lee.fd(), POLLIN, hasta));
  EXPECT_GE(reloj.ahora(), hasta);

  ASSERT_EQ(::write(escribe.fd(), "x", 1), 1);
  EXPECT_TRUE(reloj.esperar(lee.fd(), POLLIN, reloj.ahora() + 10s)) << "data ready";
  EXPECT_FALSE(reloj.esperar(lee.fd(), POLLIN, reloj.ahora() - 1ms)) << "a limit already passed is not waited on";

  // The writer gone: a hang-up ends the wait too (the caller's read then sees the end).
  char c;
  ASSERT_EQ(::read(lee.fd(), &c, 1), 1);
  escribe = plataforma::Descriptor();
  EXPECT_TRUE(reloj.esperar(lee.fd(), POLLIN, reloj.ahora() + 10s));
}

}  // namespace
