// The exit steps call what start-up was handed: the channel's stop and the embeddings
// sidecar's stop (main plugs in the embeddings module's own, which the embeddings
// suites show reaches the live sidecar). And the end of the process after the loop:
// a thread that still reaches the application and its managed state, as the pump and
// the pool's workers do, keeps finding them until the process is gone (under the
// sanitizers a single touch of a destroyed one ends the run with a report).
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>

#include "arranque/activos_embebidos.h"
#include "arranque/arranque.h"
#include "arranque/shell.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/requisitos.h"
#include "plataforma/hilo.h"

namespace lib {
DescriptorActivos descriptor_pagina_prueba();
}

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

// Something whose destruction takes a while, as the shell's can (the web view's, a
// database closing): had anything been destroyed before it, a thread that still runs
// would meet it destroyed meanwhile.
struct DestruccionLenta {
  ~DestruccionLenta() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

// The process as `run` ends it: a shell whose setup hook starts a thread that never
// stops and keeps reading the managed state and sending events to the page, a loop
// that ends, and the end of the process with that thread still at it.
[[noreturn]] void correr_y_terminar(const std::string& carpeta) {
  lib::AjustesShell ajustes;
  ajustes.directorio_datos = carpeta;
  ajustes.al_salir = [lenta = std::make_shared<DestruccionLenta>()](lib::Aplicacion&, int) {};
  ajustes.gancho_setup = [](lib::Aplicacion& app) -> plataforma::Vacio {
    std::thread t = plataforma::lanzar_hilo("tl-siempre", [&app] {
      for (std::uint64_t n = 0;; ++n) {
        const std::string* estado = app.estado<std::string>();
        if (estado == nullptr || estado->size() != 6) std::abort();
        if (n % 4096 == 0) app.emitir("prueba", "{}");
        std::this_thread::yield();
      }
    });
    t.detach();
    return {};
  };
  auto shell = lib::Shell::construir(lib::generar_contexto(lib::TablaActivos(lib::descriptor_pagina_prueba())),
                                     std::move(ajustes));
  if (!shell) std::_Exit(3);
  if (!(*shell)->aplicacion().gestionar(std::string("estado"))) std::_Exit(4);
  lib::Aplicacion& app = (*shell)->aplicacion();
  // The loop turns a while with the thread running, then ends as a quit would.
  g_timeout_add(300, [](gpointer a) -> gboolean {
    static_cast<lib::Aplicacion*>(a)->salir(0);
    return G_SOURCE_REMOVE;
  }, &app);
  const int codigo = (*shell)->ejecutar();
  lib::terminar_tras_el_bucle(std::move(*shell), codigo);
}

TEST(AlSalir, LoQueUnHiloSigueUsandoNoSeDestruyeAntesDelFin) {
  TL_REQUIERE(herramientas::hay_pantalla(), "sin DISPLAY no hay ventana que cerrar");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  herramientas::CarpetaTemporal carpeta("tl-salida");
  EXPECT_EXIT(correr_y_terminar(carpeta.ruta().string()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
