// The agent's engine CLI, the stored probe and the cancel command.
#include "motor/motor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST(Motor, ElSondeoRecienteNoSeRepite) {
  auto db = base_prueba::abrir();
  const auto dir = std::filesystem::temp_directory_path() / ("tl-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "claude") << "#!/bin/sh\n";
  }
  std::filesystem::permissions(dir / "claude", std::filesystem::perms::owner_all);
  auto primero = motor::sondear_cli(*db, "claude", std::nullopt, "/nada:" + dir.string(), kAhora);
  ASSERT_TRUE(primero) << primero.error();
  EXPECT_EQ(primero->estado, "disponible");
  EXPECT_TRUE(primero->sondeado && primero->cambiado);
  auto luego = motor::sondear_cli(*db, "claude", std::nullopt, std::nullopt, "2026-12-15T21:04:00.000Z");
  EXPECT_EQ(luego->estado, "disponible");
  EXPECT_FALSE(luego->sondeado || luego->cambiado);
  auto tarde = motor::sondear_cli(*db, "claude", std::nullopt, std::nullopt, "2026-12-15T21:06:00.000Z");
  EXPECT_EQ(tarde->estado, "ausente");
  EXPECT_TRUE(tarde->sondeado && tarde->cambiado);
  std::filesystem::remove_all(dir);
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
