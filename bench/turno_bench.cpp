// The back end's own time per automatic reply, beside the run time of the engine CLI
// it waits for. A reply here runs the whole worker round on a landed customer
// message: engine gate, persona, context read, prompt, the isolated run of an instant
// fake claude, filter, the shipped validar.mjs, settle into the message and its outbox
// row, cover and release (what the pump then hands to the daemon). The burst waits
// are at their minimum: the worker's clock jumps when slept on. Run by hand:
//   build/bench/bench_turno [respuestas]
// (TL_MIGRACIONES defaults to build/migraciones.json).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "canal/canal.h"
#include "herramientas/base_migrada.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/reloj_instantaneo.h"
#include "motor/aislado.h"
#include "tl_db/abrir.h"
#include "turnos/obreros.h"

namespace {

namespace fs = std::filesystem;
using herramientas::RelojInstantaneo;
using tl_db::Json;
using Reloj = std::chrono::steady_clock;

constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";

double ms_desde(Reloj::time_point t) { return std::chrono::duration<double, std::milli>(Reloj::now() - t).count(); }

int fallar(const std::string& texto) {
  std::fprintf(stderr, "%s\n", texto.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int respuestas = argc > 1 ? std::atoi(argv[1]) : 50;
  if (!std::getenv("TL_MIGRACIONES")) ::setenv("TL_MIGRACIONES", "build/migraciones.json", 1);
  auto lista = base_migrada::leer_migraciones();
  if (!lista) return fallar(lista.error());
  herramientas::CarpetaTemporal temporal("tl-bench-turno");
  const fs::path& raiz = temporal.ruta();
  fs::create_directories(raiz / "home");
  fs::create_directories(raiz / "bin");
  ::setenv("HOME", (raiz / "home").c_str(), 1);
  ::setenv("TMPDIR", raiz.c_str(), 1);
  ::setenv("PATH", (raiz / "bin").c_str(), 1);
  // The fake CLI answers at once.
  const fs::path falso = raiz / "bin" / "claude";
  std::ofstream(falso) << "#!/bin/sh\n/bin/cat >/dev/null\nprintf 'Hola, abrimos a las nueve.'\n";
  fs::permissions(falso, fs::perms::owner_all);

  auto abierta = tl_db::abrir((raiz / "lunvare.db").string(), std::string_view("clave del banco de pruebas"));
  if (!abierta) return fallar(abierta.error());
  tl_db::Db& bd = **abierta;
  if (auto r = base_migrada::subir(bd, *lista, 0, static_cast<int>(lista->size())); !r) return fallar(r.error());
  (void)bd.ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('ag', 'Ana', 'claude', ?, ?)",
                    Json::array({kAhora, kAhora}));
  (void)bd.ejecutar("INSERT INTO lunvare_motor_cli (cli, estado, medido_at) VALUES ('claude', 'disponible', ?)",
                    Json::array({kAhora}));

  auto node = canal::buscar_node();
  if (!node) return fallar("no hay Node en las rutas absolutas");
  const fs::path script = fs::path(TL_RAIZ_FUENTES) / "sidecar" / "validar.mjs";
  const cola::Validador validar = [&](std::string_view texto, const validadores::ContextoValidador& ctx) {
    return validadores::validar_con(script, *node, texto, ctx);
  };

  cola::EstadoCola cola;
  motor::Cancelaciones registro;
  RelojInstantaneo reloj;
  const std::string dueno(32, 'a');
  double total_turno = 0;
  for (int i = 0; i < respuestas; ++i) {
    char sufijo[25];
    std::snprintf(sufijo, sizeof sufijo, "5e1f%020d", i);
    const std::string jid = "54911" + std::to_string(10000000 + i) + "@s.whatsapp.net";
    const std::string cv = std::string("cv_") + sufijo, ct = std::string("ct_") + sufijo;
    (void)bd.ejecutar("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)",
                      Json::array({ct, jid, kAhora}));
    (void)bd.ejecutar("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) "
                      "VALUES (?1, ?2, 'ag', ?3, ?3)",
                      Json::array({cv, ct, kAhora}));
    const Json evento = {{"key", {{"remoteJid", jid}, {"fromMe", false}, {"id", std::string("3EB0") + sufijo}}},
                         {"messageTimestamp", 1765832400},
                         {"message", {{"conversation", "hola, ¿a qué hora abren?"}}}};
    (void)bd.ejecutar("INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, from_me, payload, "
                      "estado, received_at, created_at, updated_at) VALUES (?1, 'ag', ?2, ?3, 0, ?4, 'pending', ?5, ?5, ?5)",
                      Json::array({std::string("in_") + sufijo, std::string("3EB0") + sufijo, jid, evento.dump(), kAhora}));
    (void)cola.registrar_turno({"ag", cv, jid});
    const auto t = Reloj::now();
    cola::atender_siguiente(bd, cola, registro, dueno, reloj, validar);
    total_turno += ms_desde(t);
  }
  auto hechas = bd.consultar("SELECT COUNT(*) AS n FROM lunvare_outbox");
  const long long n = hechas ? (*hechas)[0]["n"].get<long long>() : -1;
  if (n != respuestas) return fallar("respuestas asentadas: " + std::to_string(n) + " de " + std::to_string(respuestas));

  // The fake CLI alone, through the same isolated run.
  double total_cli = 0;
  for (int i = 0; i < respuestas; ++i) {
    const auto t = Reloj::now();
    auto r = aislado::ejecutar_aislado("claude", falso.string(), "hola", 120000, (raiz / "home").string());
    total_cli += ms_desde(t);
    if (!r) return fallar(r.error());
  }
  // The validator alone, on the same reply.
  double total_validador = 0;
  for (int i = 0; i < respuestas; ++i) {
    const auto t = Reloj::now();
    (void)validar("Hola, abrimos a las nueve.", validadores::ContextoValidador{});
    total_validador += ms_desde(t);
  }
  const double por_turno = total_turno / respuestas, por_cli = total_cli / respuestas;
  std::printf("validar.mjs solo: %.1f ms\n", total_validador / respuestas);
  std::printf("respuesta automática: %.1f ms por respuesta (%d respuestas)\n", por_turno, respuestas);
  std::printf("corrida aislada del CLI falso sola: %.1f ms\n", por_cli);
  std::printf("cociente (respuesta / CLI): %.2f; tiempo propio del back end: %.1f ms\n", por_turno / por_cli,
              por_turno - por_cli);
  return 0;
}
