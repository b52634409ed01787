#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "plataforma/hilo.h"

namespace {

TEST(Hilos, UnFalloTerminaElHiloYSeInformaSinTerminarElProceso) {
  std::string hilo, detalle;
  plataforma::instalar_gancho_fallo([&](std::string_view h, std::string_view d) {
    hilo = h;
    detalle = d;
  });
  plataforma::lanzar_hilo("tl-prueba", [] { throw std::runtime_error("roto"); }).join();
  plataforma::instalar_gancho_fallo(nullptr);
  EXPECT_EQ(hilo, "tl-prueba");
  EXPECT_EQ(detalle, "roto");
}

TEST(Hilos, NombreCortadoA15BytesYPilaPedida) {
  std::string nombre;
  std::size_t pila = 0;
  auto t = plataforma::lanzar_hilo_con_pila("tl-modelo-embeddings", 8u << 20, [&] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    nombre = buf;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &pila);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(t);
  t->join();
  EXPECT_EQ(nombre, "tl-modelo-embed");
  EXPECT_GE(pila, 8u << 20);
}

TEST(Proceso, SigpipeIgnorado) {
  plataforma::preparar_proceso();
  struct sigaction actual {};
  sigaction(SIGPIPE, nullptr, &actual);
  EXPECT_EQ(actual.sa_handler, SIG_IGN);
}

}  // namespace
