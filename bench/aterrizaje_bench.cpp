// Landing throughput against a plain one-row-transaction rate on the same encrypted
// database. Run by hand:
//   build/bench/bench_aterrizaje [filas] [migraciones.json]
// (the migrations default to TL_MIGRACIONES, else build/migraciones.json).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bombeo/aviso.h"
#include "herramientas/base_migrada.h"
#include "herramientas/carpeta_temporal.h"
#include "entrada/aterrizaje.h"
#include "entrada/dedup.h"
#include "tl_db/abrir.h"

namespace {

using tl_db::Json;
using Reloj = std::chrono::steady_clock;

constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";

double segundos(Reloj::time_point desde) { return std::chrono::duration<double>(Reloj::now() - desde).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int filas = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (argc > 2) ::setenv("TL_MIGRACIONES", argv[2], 1);
  if (!std::getenv("TL_MIGRACIONES")) ::setenv("TL_MIGRACIONES", "build/migraciones.json", 1);
  auto lista = base_migrada::leer_migraciones();
  if (!lista) {
    std::fprintf(stderr, "%s\n", lista.error().c_str());
    return 1;
  }
  herramientas::CarpetaTemporal temporal("tl-bench-aterrizaje");
  const std::filesystem::path& carpeta = temporal.ruta();
  auto abierta = tl_db::abrir((carpeta / "lunvare.db").string(), std::string_view("clave del banco de pruebas"));
  if (!abierta) {
    std::fprintf(stderr, "%s\n", abierta.error().c_str());
    return 1;
  }
  tl_db::Db& bd = **abierta;
  if (auto r = base_migrada::subir(bd, *lista, 0, static_cast<int>(lista->size())); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  (void)bd.ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('ag', 'A', 'claude', ?, ?)",
                    Json::array({kAhora, kAhora}));
  // Ten chats, so conversations are both created and reused.
  for (int i = 0; i < filas; ++i) {
    const Json ev = {{"key", {{"remoteJid", "3460011" + std::to_string(i % 10) + "@s.whatsapp.net"},
                              {"fromMe", false}, {"id", "B" + std::to_string(i)}}},
                     {"message", {{"conversation", "mensaje de prueba " + std::to_string(i)}}},
                     {"pushName", "Cliente"}};
    (void)dedup::registrar_entrante(bd, "ag", ev, kAhora, false);
  }

  std::atomic<std::uint64_t> avisos{0};
  const bombeo::Avisador avisador(nullptr, avisos);
  const auto t0 = Reloj::now();
  std::uint64_t aterrizadas = 0;
  for (;;) {
    auto r = aterrizaje::aterrizar_lote(bd, "ag", kAhora, avisador);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 1;
    }
    if (r->anunciadas + r->sin_anuncio + r->fallidas == 0) break;
    aterrizadas += r->anunciadas;
  }
  const double t_aterrizaje = segundos(t0);

  (void)bd.ejecutar("CREATE TABLE banco (id INTEGER PRIMARY KEY, texto TEXT NOT NULL)");
  const auto t1 = Reloj::now();
  for (int i = 0; i < filas; ++i) {
    (void)bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) -> plataforma::Vacio {
      auto r = tl_db::ejecutar(c, "INSERT INTO banco (texto) VALUES (?)", Json::array({"fila " + std::to_string(i)}));
      if (!r) return plataforma::fallo(r.error());
      return {};
    });
  }
  const double t_plano = segundos(t1);

  const double por_s_aterrizaje = static_cast<double>(aterrizadas) / t_aterrizaje;
  const double por_s_plano = static_cast<double>(filas) / t_plano;
  std::printf("aterrizaje: %llu filas en %.3f s = %.0f filas/s\n", static_cast<unsigned long long>(aterrizadas),
              t_aterrizaje, por_s_aterrizaje);
  std::printf("transacción de una fila: %d filas en %.3f s = %.0f filas/s\n", filas, t_plano, por_s_plano);
  std::printf("razón aterrizaje / transacción simple: %.3f\n", por_s_aterrizaje / por_s_plano);
  abierta->reset();
  return 0;
}
