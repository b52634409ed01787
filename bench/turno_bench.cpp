// The back end's own time per automatic reply, beside the run time of the engine CLI
// it waits for. A reply here runs the whole worker round on a landed customer
// message: engine gate, persona, context read, prompt, the isolated run of an instant
// fake claude, filter, the shipped validar.mjs, settle into the message and its outbox
// row, cover and release (what the pump then hands to the daemon). The burst waits
// are at their minimum: the worker's clock jumps when slept on. The reference is the
// same fake CLI alone through the same isolated run. After one untimed run of each, the
// two take turns in interleaved rounds (bench/rondas.h); printed: minimum, median and
// maximum of both, of their ratio and of their difference (the back end's own time),
// pair by pair, and of the validator alone (part of that own time).
//   build/bench/bench_turno [rondas]
// (TL_MIGRACIONES defaults to build/migraciones.json).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "canal/canal.h"
#include "herramientas/base_migrada.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/reloj_instantaneo.h"
#include "motor/aislado.h"
#include "tl_db/abrir.h"
#include "rondas.h"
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
  if (respuestas < 1) return fallar("uso: bench_turno [rondas]");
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
  int aterrizados = 0;
  // One automatic reply, timed from the turn taken to the reply settled; the customer's
  // message lands before, untimed.
  const auto un_turno = [&]() -> double {
    char sufijo[25];
    std::snprintf(sufijo, sizeof sufijo, "5e1f%020d", aterrizados++);
    const std::string jid = "54911" + std::to_string(10000000 + aterrizados) + "@s.whatsapp.net";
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
    return ms_desde(t);
  };
  // The fake CLI alone, through the same isolated run.
  std::string fallo_cli;
  const auto el_cli = [&]() -> double {
    const auto t = Reloj::now();
    auto r = aislado::ejecutar_aislado("claude", falso.string(), "hola", 120000, (raiz / "home").string());
    const double ms = ms_desde(t);
    if (!r && fallo_cli.empty()) fallo_cli = r.error();
    return ms;
  };
  const rondas::Pares turnos = rondas::alternar(respuestas, un_turno, el_cli);
  if (!fallo_cli.empty()) return fallar(fallo_cli);
  auto hechas = bd.consultar("SELECT COUNT(*) AS n FROM lunvare_outbox");
  const long long n = hechas ? (*hechas)[0]["n"].get<long long>() : -1;
  if (n != aterrizados) return fallar("respuestas asentadas: " + std::to_string(n) + " de " + std::to_string(aterrizados));

  // The validator alone, on the same reply: a share of the back end's own time.
  std::vector<double> validador;
  for (int i = 0; i < respuestas; ++i) {
    const auto t = Reloj::now();
    (void)validar("Hola, abrimos a las nueve.", validadores::ContextoValidador{});
    validador.push_back(ms_desde(t));
  }
  rondas::imprimir("respuesta automática", "la vuelta del obrero", "corrida aislada del CLI falso sola", turnos, "ms", 1);
  rondas::fila("tiempo propio del back end (diferencia)", turnos.diferencia(), "ms", 1);
  std::printf("\n");
  rondas::encabezado("validar.mjs solo, " + std::to_string(respuestas) + " veces");
  rondas::fila("validar.mjs", rondas::resumir(validador), "ms", 1);
  return 0;
}
