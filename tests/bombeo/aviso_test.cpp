#include "bombeo/aviso.h"

#include <gtest/gtest.h>

#include "herramientas/emisor_grabador.h"

namespace {

using nlohmann::json;

struct Banco {
  std::atomic<std::uint64_t> avisos{0};
  std::shared_ptr<EmisorGrabador> emisor = std::make_shared<EmisorGrabador>(&avisos);
  bombeo::Avisador avisador{emisor, avisos};
};

TEST(Avisador, CargasExactasDeLasDosOperaciones) {
  Banco b;
  b.avisador.avisar_mensaje("cv_1", "msg_2");
  b.avisador.avisar_actualizado("cv_3", "msg_4");
  ASSERT_EQ(b.emisor->emisiones.size(), 2u);
  EXPECT_EQ(b.emisor->emisiones[0].evento, "lunvare://transporte");
  EXPECT_EQ(b.emisor->emisiones[0].carga.dump(),
            R"({"conversacionId":"cv_1","mensajeId":"msg_2"})");
  EXPECT_EQ(b.emisor->emisiones[1].evento, "lunvare://transporte");
  EXPECT_EQ(b.emisor->emisiones[1].carga.dump(),
            R"({"clase":"actualizado","conversacionId":"cv_3","mensajeId":"msg_4"})");
  EXPECT_EQ(b.avisos.load(), 2u);
}

TEST(Avisador, LosIdsViajanComoTextoSinRetocar) {
  Banco b;
  const std::string raro = "cv_\"comillas\"\\ y ñ";
  b.avisador.avisar_mensaje(raro, "");
  ASSERT_EQ(b.emisor->emisiones.size(), 1u);
  EXPECT_EQ(b.emisor->emisiones[0].carga, (json{{"conversacionId", raro}, {"mensajeId", ""}}));
}

TEST(Avisador, CadaLlamadaCuentaAntesDeEmitirAunqueLaEmisionFalle) {
  using Modo = EmisorGrabador::Modo;
  Banco b;
  const Modo modos[] = {Modo::bien, Modo::falla, Modo::lanza, Modo::bien};
  std::uint64_t esperado = 0;
  for (Modo modo : modos) {
    b.emisor->modo = modo;
    b.avisador.avisar_actualizado("cv", "m");
    ++esperado;
    EXPECT_EQ(b.avisos.load(), esperado);
    EXPECT_EQ(b.emisor->emisiones.back().avisos_al_emitir, esperado);
  }
  EXPECT_EQ(b.emisor->emisiones.size(), 4u);
}

TEST(Avisador, SinEmisorSoloCuenta) {
  std::atomic<std::uint64_t> avisos{5};
  bombeo::Avisador avisador(nullptr, avisos);
  avisador.avisar_mensaje("cv", "m");
  EXPECT_EQ(avisos.load(), 6u);
}

}  // namespace
