// The turn workers: one round of a worker with the real turn loop and generation (a
// fake claude, a clock that only moves when slept on), a failing turn logged with the
// conversation already out of the running map, and the start that happens once.
#include "turnos/obreros.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "herramientas/cli_falso.h"
#include "herramientas/banco_turnos.h"
#include "herramientas/reloj_instantaneo.h"

namespace {

using banco_turnos::Banco;
using banco_turnos::id_de;
using banco_turnos::jid_de;
using herramientas::RelojInstantaneo;
using tl_db::Json;

struct Escena {
  Banco b;
  cli_falso::EntornoPrivado entorno_privado;
  cli_falso::Falso falso{"claude", "SALIDA='Hola, ¿en qué te ayudo?'"};
  std::string viejo_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  cola::EstadoCola cola;
  motor::Cancelaciones registro;
  RelojInstantaneo reloj;
  std::string cv = id_de("cv_", 1);
  std::string jid = jid_de(1);
  cola::Validador aprobar = [](std::string_view t, const validadores::ContextoValidador&) {
    return plataforma::Resultado<validadores::ResultadoValidador>(validadores::ResultadoValidador{std::string(t), {}});
  };

  Escena() {
    ::setenv("PATH", falso.carpeta().c_str(), 1);
    b.conversacion(cv, jid);
    b.fila({.id = id_de("in_", 1), .jid = jid, .estado = "done", .provider_timestamp = 1765832401}, cv);
    b.ok("INSERT INTO lunvare_motor_cli (cli, estado, medido_at) VALUES ('claude', 'disponible', ?)",
         {banco_turnos::kAhora});
    EXPECT_EQ(cola.registrar_turno({b.agente, cv, jid}), cola::EstadoCola::Aceptado);
  }
  ~Escena() { ::setenv("PATH", viejo_path.c_str(), 1); }
  void una_ronda(const avisos::Notificador* avisador = nullptr) {
    cola::atender_siguiente(b.bd(), cola, registro, std::string(32, 'a'), reloj, aprobar, {}, avisador);
  }
};

// The new-message notices a worker gives the page.
struct Oyente final : avisos::Notificador {
  mutable std::vector<std::pair<std::string, std::string>> nuevos;
  void avisar_mensaje(std::string_view c, std::string_view m) const override { nuevos.emplace_back(c, m); }
  void avisar_actualizado(std::string_view, std::string_view) const override {}
};

TEST(Obreros, UnaRondaContestaCubreAnunciaYDevuelveElTurno) {
  Escena e;
  Oyente oyente;
  e.una_ronda(&oyente);
  EXPECT_TRUE(e.cola.en_curso().empty());
  const Json outbox = e.b.filas("SELECT id FROM lunvare_outbox");
  ASSERT_EQ(outbox.size(), 1u) << e.b.bitacora();
  const Json fila = e.b.filas("SELECT covered_by FROM lunvare_inbox")[0];
  const std::string turno = cola::huella_turno(e.cv, {id_de("in_", 1)});
  EXPECT_EQ(fila["covered_by"], turno);
  EXPECT_EQ(e.b.bitacora().find("cola_turno_falla"), std::string::npos) << e.b.bitacora();
  // The reply reached the page as a new message of its conversation.
  const Json respuesta = e.b.filas("SELECT id FROM lunvare_mensajes WHERE direction = 'outbound'");
  ASSERT_EQ(respuesta.size(), 1u);
  EXPECT_EQ(oyente.nuevos,
            (std::vector<std::pair<std::string, std::string>>{{e.cv, respuesta[0]["id"].get<std::string>()}}));
}

TEST(Obreros, UnTurnoQueFallaSeRegistraYLaConversacionQuedaLibre) {
  Escena e;
  e.b.ok("UPDATE lunvare_agentes SET is_active = 0");  // no CLI for an inactive agent
  e.una_ronda();
  EXPECT_TRUE(e.cola.en_curso().empty());
  EXPECT_NE(e.b.bitacora().find("evento=\"cola_turno_falla\" motivo=\"cli no reconocido para "),
            std::string::npos)
      << e.b.bitacora();
  // Queued again by seeding, it can be taken at once.
  e.b.ok("UPDATE lunvare_agentes SET is_active = 1");
  EXPECT_EQ(e.cola.registrar_turno({e.b.agente, e.cv, e.jid}), cola::EstadoCola::Aceptado);
  e.una_ronda();
  EXPECT_EQ(e.b.filas("SELECT id FROM lunvare_outbox").size(), 1u);
}

std::size_t veces(const std::string& texto, const std::string& parte) {
  std::size_t n = 0;
  for (std::size_t en = texto.find(parte); en != std::string::npos; en = texto.find(parte, en + 1)) ++n;
  return n;
}

// A tool that fails every reply: the failed turn is logged once, with its text, its
// place in the run of failures and the wait; seeding leaves the conversation alone
// for that wait, and the customer's next message brings it back at once.
TEST(Obreros, UnTurnoFallidoSeAnotaUnaVezYSuConversacionEspera) {
  Escena e;
  e.falso.controlar("CODIGO=1\nERRORES='sin cuota'");
  e.una_ronda();
  EXPECT_TRUE(e.cola.en_curso().empty());
  const std::string bitacora = e.b.bitacora();
  EXPECT_EQ(veces(bitacora, "cola_turno_falla"), 1u) << bitacora;
  EXPECT_EQ(veces(bitacora, "Some(1)"), 1u) << bitacora;
  EXPECT_NE(bitacora.find("evento=\"cola_turno_falla\" motivo=\"claude salió con Some(1)\" fallos=1 espera_ms=15000"),
            std::string::npos)
      << bitacora;
  auto r = cola::sembrar(e.b.bd(), e.b.agente, e.cola, cola::ahora_ms());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->en_espera, 1u);
  EXPECT_EQ(r->encoladas, 0u);
  e.b.fila({.id = id_de("in_", 2), .jid = e.jid, .estado = "done", .provider_timestamp = 1765832402}, e.cv);
  r = cola::sembrar(e.b.bd(), e.b.agente, e.cola, cola::ahora_ms());
  EXPECT_EQ(r->encoladas, 1u);
  // Answered this time: the wait is forgotten with it.
  e.falso.controlar("SALIDA='Hola, ¿en qué te ayudo?'");
  e.una_ronda();
  EXPECT_EQ(e.b.filas("SELECT id FROM lunvare_outbox").size(), 1u) << e.b.bitacora();
  EXPECT_TRUE(e.cola.en_espera().empty());
}

TEST(Obreros, SoloLaPrimeraLlamadaArrancaYRegistra) {
  Banco b;
  auto bd = std::shared_ptr<tl_db::Db>(&b.bd(), [](tl_db::Db*) {});
  const auto paso = cola::paso_de_arranque();
  paso(bd, b.agente, nullptr);
  paso(bd, "otro_agente", nullptr);
  cola::arrancar_obreros_una_vez(bd, b.agente);
  const std::string log = b.bitacora();
  // (The log masks the digits of the agent id.)
  const std::string linea = "evento=\"cola_obreros\" obreros=3 capacidad=64 agente=\"ag_";
  const std::size_t en = log.find(linea);
  ASSERT_NE(en, std::string::npos) << log;
  EXPECT_EQ(log.find("cola_obreros", en + linea.size()), std::string::npos) << log;
}

}  // namespace
