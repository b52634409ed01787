// How long the program takes from its start until its page has drawn its first screen
// (the ready file `ui_ready` writes), beside a bare GTK + WebKitGTK window loading the
// same built page (ventana_desnuda, built with this bench), and their ratio. Run by
// hand where there is a display:
//
//   build/bench/bench_arranque [veces]
//
// The bench runs itself again inside a private D-Bus session with an unlocked
// gnome-keyring and a HOME of its own, so the program never meets the person's data
// folder or keyring. Each side then runs `veces` times (default 7), the two taking
// turns in interleaved rounds (bench/rondas.h: the side that goes first changes every
// round; minimum, median and maximum of both and of their ratio, pair by pair), after
// one untimed run each (the program's first start makes its key, its
// database and its web storage; the window's makes its web storage). A run is timed
// from the moment the process is started to the moment its ready file exists; then
// the process is asked to stop (SIGTERM, as a closed window) and waited for.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "banco_sesion.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "rondas.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kDentro = "TL_BANCO_ARRANQUE_DENTRO";

[[noreturn]] void morir(const std::string& texto) {
  std::fprintf(stderr, "bench_arranque: %s\n", texto.c_str());
  std::exit(1);
}

// Starts `programa` and answers how long it took until `listo` existed.
double una_vez(const std::string& programa, const std::vector<std::string>& argumentos, const fs::path& listo) {
  std::error_code ec;
  fs::remove(listo, ec);
  plataforma::OpcionesProceso o;
  o.programa = programa;
  o.argumentos = argumentos;
  o.entrada_tubo = false;
  const auto t0 = Reloj::now();
  auto p = plataforma::Proceso::lanzar(o);
  if (!p) morir(p.error());
  double ms = -1;
  while (Reloj::now() - t0 < 60s) {
    struct stat st{};
    if (::stat(listo.c_str(), &st) == 0) {
      ms = std::chrono::duration<double, std::milli>(Reloj::now() - t0).count();
      break;
    }
    if (auto fin = p->sondear(); fin && *fin) morir(programa + " terminó antes de dibujar");
    std::this_thread::sleep_for(1ms);
  }
  banco::parar(*p);
  if (ms < 0) morir(programa + " no escribió " + listo.string() + " en 60 s");
  return ms;
}

int dentro(int veces) {
  const fs::path home = std::getenv("HOME");
  const fs::path datos = home / "Library/Application Support/com.brenu.tovikLunvare";
  const fs::path listo_programa = datos / "e1a_ui_ready.json";
  const fs::path ventana = home / "ventana";
  fs::create_directories(ventana);
  const fs::path listo_ventana = ventana / "listo.json";
  const std::vector<std::string> args_ventana = {listo_ventana.string(), ventana.string()};

  std::printf("primer arranque (sin medir): programa %.0f ms, ventana %.0f ms\n",
              una_vez(TL_PROGRAMA, {}, listo_programa), una_vez(TL_VENTANA, args_ventana, listo_ventana));
  rondas::Pares veces_medidas;
  for (int i = 0; i < veces; ++i) {
    double programa = 0, desnuda = 0;
    rondas::en_su_orden(
        i, [&] { programa = una_vez(TL_PROGRAMA, {}, listo_programa); },
        [&] { desnuda = una_vez(TL_VENTANA, args_ventana, listo_ventana); });
    veces_medidas.anotar(programa, desnuda);
    std::printf("  vuelta %d: programa %.0f ms, ventana %.0f ms\n", i + 1, programa, desnuda);
    std::fflush(stdout);
  }
  std::printf("\n");
  rondas::imprimir("del arranque al primer dibujo", "programa", "ventana desnuda", veces_medidas, "ms", 0,
                   "(meta ≤ 1.50×)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plataforma::preparar_proceso();
  const int veces = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  if (std::getenv(kDentro) != nullptr) return dentro(veces);
  if (std::getenv("DISPLAY") == nullptr) morir("hace falta una pantalla (DISPLAY)");

  return banco::en_sesion_privada(kDentro, "tl-bench-arranque", {std::to_string(veces)});
}
