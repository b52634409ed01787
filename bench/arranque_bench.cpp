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
// turns, after one untimed run each (the program's first start makes its key, its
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

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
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
  std::vector<double> programa, desnuda;
  for (int i = 0; i < veces; ++i) {
    programa.push_back(una_vez(TL_PROGRAMA, {}, listo_programa));
    desnuda.push_back(una_vez(TL_VENTANA, args_ventana, listo_ventana));
    std::printf("  vuelta %d: programa %.0f ms, ventana %.0f ms\n", i + 1, programa.back(), desnuda.back());
    std::fflush(stdout);
  }
  const double mp = *std::min_element(programa.begin(), programa.end());
  const double md = *std::min_element(desnuda.begin(), desnuda.end());
  std::printf("\n%-24s %10s %10s\n", "", "mejor", "mediana");
  std::printf("%-24s %7.0f ms %7.0f ms\n", "programa", mp, mediana(programa));
  std::printf("%-24s %7.0f ms %7.0f ms\n", "ventana desnuda", md, mediana(desnuda));
  std::printf("%-24s %9.2f× %9.2f×   (meta ≤ 1.50×)\n", "razón", mp / md, mediana(programa) / mediana(desnuda));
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
