// Landing throughput beside one-row transactions, in interleaved rounds on two
// databases of the same kind: encrypted, through the program's VFS, with the migrated
// schema, each on its own file in the same folder. In each round one side lands a
// burst of pending inbox rows with the program's passes (50 rows a pass, as the pump
// does), and the other commits as many one-row transactions; both are counted in rows
// a second. Run by hand:
//   build/bench/bench_aterrizaje [filas por ronda] [rondas] [migraciones.json]
// (the migrations default to TL_MIGRACIONES, else build/migraciones.json).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bombeo/aviso.h"
#include "entrada/aterrizaje.h"
#include "entrada/dedup.h"
#include "herramientas/base_migrada.h"
#include "herramientas/carpeta_temporal.h"
#include "rondas.h"
#include "tl_db/abrir.h"

namespace {

using tl_db::Json;
using Reloj = std::chrono::steady_clock;

constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";
constexpr const char* kClave = "clave del banco de pruebas";

double segundos(Reloj::time_point desde) { return std::chrono::duration<double>(Reloj::now() - desde).count(); }

[[noreturn]] void morir(const std::string& texto) {
  std::fprintf(stderr, "bench_aterrizaje: %s\n", texto.c_str());
  std::exit(1);
}

// An encrypted database with every migration applied and one agent.
std::shared_ptr<tl_db::Db> base_migrada_cifrada(const std::filesystem::path& ruta,
                                                const std::vector<base_migrada::Migracion>& lista) {
  auto abierta = tl_db::abrir(ruta.string(), std::string_view(kClave));
  if (!abierta) morir(abierta.error());
  if (auto r = base_migrada::subir(**abierta, lista, 0, static_cast<int>(lista.size())); !r) morir(r.error());
  auto r = (*abierta)->ejecutar(
      "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('ag', 'A', 'claude', ?, ?)",
      Json::array({kAhora, kAhora}));
  if (!r) morir(r.error());
  return *abierta;
}

}  // namespace

int main(int argc, char** argv) {
  const int filas = argc > 1 ? std::atoi(argv[1]) : 500;
  const int rondas_pedidas = argc > 2 ? std::atoi(argv[2]) : 7;
  if (filas <= 0 || rondas_pedidas <= 0) morir("uso: bench_aterrizaje [filas por ronda] [rondas] [migraciones.json]");
  if (argc > 3) ::setenv("TL_MIGRACIONES", argv[3], 1);
  if (!std::getenv("TL_MIGRACIONES")) ::setenv("TL_MIGRACIONES", "build/migraciones.json", 1);
  auto lista = base_migrada::leer_migraciones();
  if (!lista) morir(lista.error());

  herramientas::CarpetaTemporal temporal("tl-bench-aterrizaje");
  auto aterrizaje_bd = base_migrada_cifrada(temporal.ruta() / "aterrizaje.db", *lista);
  auto referencia_bd = base_migrada_cifrada(temporal.ruta() / "referencia.db", *lista);
  if (auto r = referencia_bd->ejecutar("CREATE TABLE banco (id INTEGER PRIMARY KEY, texto TEXT NOT NULL)"); !r)
    morir(r.error());

  std::atomic<std::uint64_t> avisos{0};
  const bombeo::Avisador avisador(nullptr, avisos);
  int lote = 0;

  // A burst filed by the journal (untimed: its rows are durable before the timing
  // starts), then landed by as many passes as it takes.
  const auto aterrizar = [&] {
    const int n = lote++;
    for (int i = 0; i < filas; ++i) {
      // Ten chats, so conversations are created in the first burst and reused after it.
      const Json ev = {{"key",
                        {{"remoteJid", "3460011" + std::to_string(i % 10) + "@s.whatsapp.net"},
                         {"fromMe", false},
                         {"id", "B" + std::to_string(n) + "-" + std::to_string(i)}}},
                       {"message", {{"conversation", "mensaje de prueba " + std::to_string(i)}}},
                       {"pushName", "Cliente"}};
      if (auto r = dedup::registrar_entrante(*aterrizaje_bd, "ag", ev, kAhora, false); !r) morir(r.error());
    }
    std::uint64_t aterrizadas = 0;
    const auto t0 = Reloj::now();
    for (;;) {
      auto r = aterrizaje::aterrizar_lote(*aterrizaje_bd, "ag", kAhora, avisador);
      if (!r) morir(r.error());
      if (r->fallidas > 0) morir("una fila no aterrizó");
      if (r->anunciadas + r->sin_anuncio == 0) break;
      aterrizadas += r->anunciadas;
    }
    const double t = segundos(t0);
    if (aterrizadas != static_cast<std::uint64_t>(filas)) morir("aterrizaron " + std::to_string(aterrizadas) + " filas");
    return static_cast<double>(aterrizadas) / t;
  };

  const auto una_fila = [&] {
    const auto t0 = Reloj::now();
    for (int i = 0; i < filas; ++i) {
      auto r = referencia_bd->transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
        auto e = tl_db::ejecutar(c, "INSERT INTO banco (texto) VALUES (?)", Json::array({"fila " + std::to_string(i)}));
        if (!e) return plataforma::fallo(e.error());
        return {};
      });
      if (!r) morir(r.error());
    }
    return static_cast<double>(filas) / segundos(t0);
  };

  std::printf("aterrizaje: ráfagas de %d filas (50 por pasada) frente a %d transacciones de una fila, "
              "bases cifradas en %s\n",
              filas, filas, temporal.ruta().c_str());
  const rondas::Pares p = rondas::alternar(rondas_pedidas, aterrizar, una_fila);
  rondas::imprimir("filas por segundo", "aterrizaje", "transacción de una fila", p, "filas/s", 0,
                   "(meta ≥ 1.00)");
  aterrizaje_bd.reset();
  referencia_bd.reset();
  return 0;
}
