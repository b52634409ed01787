// The agent's engine CLI and the cancel command.
#include "motor/motor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "herramientas/base_prueba.h"
#include "turnos/cola.h"

namespace {

using base_prueba::kAhora;

TEST(Motor, CliDelAgente) {
  auto bd = base_prueba::abrir();
  base_prueba::crear_agente(*bd, "ag");
  EXPECT_EQ(*motor::cli_del_agente(*bd, "ag"), "claude");
  EXPECT_EQ(motor::cli_del_agente(*bd, "nadie").error(), "cli no reconocido para nadie: ``");
  ASSERT_TRUE(bd->ejecutar("UPDATE lunvare_agentes SET deleted_at = ?", {kAhora}));
  EXPECT_EQ(motor::cli_del_agente(*bd, "ag").error(), "cli no reconocido para ag: ``");
  ASSERT_TRUE(bd->ejecutar("DROP TABLE lunvare_agentes"));
  EXPECT_EQ(motor::cli_del_agente(*bd, "ag").error(), "sin esquema todavía");
}

TEST(Motor, CancelarSoloEsVerdadParaUnTurnoQueCorre) {
  EXPECT_FALSE(motor::lunvare_motor_cancelar("cv_nada"));
  EXPECT_TRUE(motor::cancelada("cv_nada"));
  auto& e = cola::estado_del_proceso();
  ASSERT_EQ(e.registrar_turno({"ag", "cv_corre", "j"}), cola::EstadoCola::Aceptado);
  auto [t, bandera] = e.tomar_siguiente();
  EXPECT_TRUE(motor::lunvare_motor_cancelar("cv_corre"));
  EXPECT_FALSE(motor::lunvare_motor_cancelar("cv_corre"));
  e.terminar_turno(t);
  motor::olvidar_cancelada("cv_corre");
  EXPECT_FALSE(motor::cancelada("cv_corre"));
}

// The command on its own thread while a worker runs the turn: the worker sees its
// flag without taking any lock; the mark is set whether or not a turn was stopped.
TEST(Motor, CancelarDesdeOtroHiloDetieneElTurnoQueCorre) {
  motor::Cancelaciones registro;
  cola::EstadoCola cola;
  const std::string corre = "cv_5e1f00000000000000000001", libre = "cv_5e1f00000000000000000002";
  ASSERT_EQ(cola.registrar_turno({"ag", corre, "5491100000001@s.whatsapp.net"}), cola::EstadoCola::Aceptado);
  auto [turno, bandera] = cola.tomar_siguiente();
  auto obrero = std::async(std::launch::async, [bandera = bandera] {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bandera->levantada() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bandera->levantada();
  });
  EXPECT_FALSE(motor::lunvare_motor_cancelar(registro, cola, libre));
  EXPECT_TRUE(registro.cancelada(libre));
  EXPECT_FALSE(registro.cancelada(corre));
  bool primera = false, segunda = true;
  std::thread comando([&] {
    primera = motor::lunvare_motor_cancelar(registro, cola, corre);
    segunda = motor::lunvare_motor_cancelar(registro, cola, corre);
  });
  comando.join();
  EXPECT_TRUE(primera);
  EXPECT_FALSE(segunda);
  ASSERT_EQ(obrero.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_TRUE(obrero.get());
  EXPECT_TRUE(registro.cancelada(corre));
  registro.olvidar_cancelada(corre);
  EXPECT_FALSE(registro.cancelada(corre));
  EXPECT_TRUE(registro.cancelada(libre));
  // Once the turn has ended there is no flag to raise; the mark comes back.
  cola.terminar_turno(turno);
  EXPECT_FALSE(motor::lunvare_motor_cancelar(registro, cola, corre));
  EXPECT_TRUE(registro.cancelada(corre));
  // The process-wide registry is another one.
  EXPECT_FALSE(motor::cancelada(libre));
}

}  // namespace
