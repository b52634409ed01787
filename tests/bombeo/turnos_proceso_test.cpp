// Automatic replies end to end: the back-end process with the turn workers plugged in,
// a fake claude and the shipped validar.mjs over the simulated daemon, killed and
// started again. Runs alone: its kill test loads the machine for some seconds.
#include <fstream>
#include <map>
#include <random>
#include <regex>

#include "herramientas/banco_bombeo.h"

namespace {

using namespace banco_bombeo;

// Automatic replies end to end: the workers plugged in as the program does, their
// burst waits 100 times faster, a fake claude (which also answers the engine probe)
// and the shipped validar.mjs.
class TurnosProceso : public BombeoProceso {
 protected:
  void SetUp() override {
    BombeoProceso::SetUp();
    fs::create_directories(home_ / "bin");
    fs::copy_file(fs::path(std::getenv("TL_RAIZ")) / "tests/motor/falsos/claude", home_ / "bin" / "claude");
    fs::permissions(home_ / "bin" / "claude", fs::perms::owner_all);
  }
  // The fake's answer to a generation (the probe's two questions get their own
  // answers); each generation run first appends a line to $HOME/bin/corridas.
  void contestar(const std::string& salida, const std::string& dormir = "") {
    std::ofstream(home_ / "bin" / "control")
        << "if [ \"$1\" = auth ]; then SALIDA='{\"loggedIn\":true}'; elif [ \"$1\" = --version ]; then "
           "SALIDA='1.0.0'; else echo x >> \"$dir/corridas\"; SALIDA='"
        << salida << "'; DORMIR=" << dormir << "; fi\n";
  }
  void arrancar_con_turnos() {
    arrancar(true, {{"PATH", (home_ / "bin").string() + ":/usr/bin:/bin"}, {"TL_TURNOS_ACELERA", "100"}});
  }
  std::size_t lineas(const fs::path& p) {
    std::ifstream f(p);
    std::size_t n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    return n;
  }
  std::vector<Json> envios() {
    std::vector<Json> r;
    std::ifstream f(datos_ / "canal" / "sim-envios.jsonl");
    for (std::string l; std::getline(f, l);) r.push_back(Json::parse(l));
    return r;
  }
  static Json de(const std::string& jid, const std::string& id, const std::string& t) {
    return {{"tipo", "notify"},
            {"record",
             {{"key", {{"remoteJid", jid}, {"fromMe", false}, {"id", id}}},
              {"message", {{"conversation", t}}},
              {"messageTimestamp", 1765832400}}}};
  }
};

TEST_F(TurnosProceso, UnMensajeDelClienteDaUnaRespuestaEnviadaYConfirmada) {
  agente_vinculado();
  contestar("Hola, ya te ayudo.");
  guion(Json::array({de("5491155550001@s.whatsapp.net", "3EB0A1B2C3D4E5F60718", "hola, ¿abren hoy?")}));
  arrancar_con_turnos();
  ASSERT_TRUE(esperar([&] { return contar("SELECT COUNT(*) AS n FROM lunvare_outbox WHERE estado = 'sent'") == 1; },
                      60000ms))
      << leer(datos_ / "e7c_bitacora.log");
  const Json outbox = bd_->consultar("SELECT id, estado FROM lunvare_outbox")->at(0);
  EXPECT_TRUE(std::regex_match(outbox["id"].get<std::string>(), std::regex("ob_[0-9a-f]{24}"))) << outbox;
  const Json entrada = bd_->consultar("SELECT covered_by FROM lunvare_inbox WHERE from_me = 0")->at(0);
  EXPECT_TRUE(std::regex_match(entrada["covered_by"].get<std::string>(), std::regex("t_[0-9a-f]{24}"))) << entrada;
  const auto enviados = envios();
  ASSERT_EQ(enviados.size(), 1u);
  EXPECT_EQ(enviados[0]["jid"], "5491155550001@s.whatsapp.net");
  EXPECT_EQ(enviados[0]["texto"], "Hola, ya te ayudo.");
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_mensajes WHERE direction = 'outbound'"), 1);
  EXPECT_EQ(lineas(home_ / "bin" / "corridas"), 1u);
  // The page heard of the reply as a new message when it was settled, and of its echo
  // as a change of that message afterwards.
  const Json respuesta = bd_->consultar("SELECT id, conversacion_id FROM lunvare_mensajes WHERE direction = 'outbound'")->at(0);
  std::vector<Json> suyos;
  std::ifstream f(home_ / "avisos.jsonl");
  for (std::string l; std::getline(f, l);) {
    const Json a = Json::parse(l);
    if (a["carga"].value("mensajeId", "") == respuesta["id"]) suyos.push_back(a);
  }
  ASSERT_EQ(suyos.size(), 2u) << leer(home_ / "avisos.jsonl");
  EXPECT_EQ(suyos[0]["evento"], "lunvare://transporte");
  EXPECT_EQ(suyos[0]["carga"], (Json{{"conversacionId", respuesta["conversacion_id"]}, {"mensajeId", respuesta["id"]}}));
  EXPECT_EQ(suyos[1]["carga"].value("clase", ""), "actualizado");
  // The reply went through the shipped validators, not around them.
  const std::string bitacora = leer(datos_ / "e7c_bitacora.log");
  EXPECT_EQ(bitacora.find("validador_no_corrio"), std::string::npos) << bitacora;
  EXPECT_EQ(bitacora.find("cola_turno_falla"), std::string::npos) << bitacora;
  EXPECT_NE(bitacora.find("evento=\"cola_obreros\""), std::string::npos) << bitacora;
}

TEST_F(TurnosProceso, MuertoAMitadDeLosTurnosCadaRafagaRecibeUnaSolaRespuesta) {
  agente_vinculado();
  contestar("Gracias por escribir.", "0.4");
  Json registros = Json::array();
  std::vector<std::string> jids;
  for (int c = 0; c < 10; ++c) {
    char jid[40];
    std::snprintf(jid, sizeof jid, "54911555%05d@s.whatsapp.net", c);
    jids.push_back(jid);
    for (int m = 0; m < 3; ++m) {
      char id[24];
      std::snprintf(id, sizeof id, "3EB0%02d%02d0A1B2C3D4E5F6", c, m);
      registros.push_back(de(jid, id, "mensaje " + std::to_string(m)));
    }
  }
  guion(registros);
  std::mt19937 azar(std::random_device{}());
  std::size_t muertes = 0;
  const auto fin = std::chrono::steady_clock::now() + 90s;
  while (contar("SELECT COUNT(*) AS n FROM lunvare_outbox WHERE estado = 'sent'") < 10 &&
         std::chrono::steady_clock::now() < fin) {
    arrancar_con_turnos();
    if (muertes < 6) {
      // Once a generation of this start runs, kill at a random moment of it.
      const std::size_t antes = lineas(home_ / "bin" / "corridas");
      if (esperar([&] { return lineas(home_ / "bin" / "corridas") > antes; }, 20000ms)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 450)(azar)));
        parar();
        ++muertes;
        continue;
      }
    }
    (void)esperar([&] { return contar("SELECT COUNT(*) AS n FROM lunvare_outbox WHERE estado = 'sent'") == 10; },
                  std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now()));
    break;
  }
  std::this_thread::sleep_for(1000ms);  // a second send, had there been one, would show by now
  parar();
  EXPECT_GE(muertes, 1u);
  std::map<std::string, int> por_jid;
  for (const Json& e : envios()) ++por_jid[e["jid"].get<std::string>()];
  for (const std::string& jid : jids) EXPECT_EQ(por_jid[jid], 1) << jid << "\n" << leer(datos_ / "e7c_bitacora.log");
  EXPECT_EQ(por_jid.size(), 10u);
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_outbox WHERE estado = 'sent'"), 10);
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_inbox WHERE from_me = 0 AND covered_by IS NULL"), 0);
  EXPECT_EQ(contar("SELECT COUNT(DISTINCT covered_by) AS n FROM lunvare_inbox WHERE from_me = 0"), 10);
}

}  // namespace
