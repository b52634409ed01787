// The agent's engine CLI and the cancel command.
#include "motor/motor.h"

#include <gtest/gtest.h>

#include "../entrada/base_prueba.h"
#include "turnos/cola.h"

namespace {

using base_prueba::kAhora;

TEST(Motor, CliDelAgente) {
  auto db = base_prueba::abrir();
  base_prueba::crear_agente(*db, "ag");
  EXPECT_EQ(*motor::cli_del_agente(*db, "ag"), "claude");
  EXPECT_EQ(motor::cli_del_agente(*db, "nadie").error(), "cli no reconocido para nadie: ``");
  ASSERT_TRUE(db->ejecutar("UPDATE lunvare_agentes SET deleted_at = ?", {kAhora}));
  EXPECT_EQ(motor::cli_del_agente(*db, "ag").error(), "cli no reconocido para ag: ``");
  ASSERT_TRUE(db->ejecutar("DROP TABLE lunvare_agentes"));
  EXPECT_EQ(motor::cli_del_agente(*db, "ag").error(), "sin esquema todavía");
}

TEST(Motor, CancelarSoloEsVerdadParaUnTurnoQueCorre) {
  EXPECT_FALSE(motor::lunvare_motor_cancelar("cv_nada"));
  EXPECT_TRUE(motor::cancelada("cv_nada"));
  auto& e = cola::crear_estado();
  ASSERT_EQ(e.registrar_turno({"ag", "cv_corre", "j"}), cola::EstadoCola::Aceptado);
  auto [t, bandera] = e.tomar_siguiente();
  EXPECT_TRUE(motor::lunvare_motor_cancelar("cv_corre"));
  EXPECT_FALSE(motor::lunvare_motor_cancelar("cv_corre"));
  e.terminar_turno(t);
  motor::olvidar_cancelada("cv_corre");
  EXPECT_FALSE(motor::cancelada("cv_corre"));
}

}  // namespace
