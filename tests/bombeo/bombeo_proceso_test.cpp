// The pump end to end: a back-end process (bombeo_proceso) on an encrypted database
// with the simulated channel daemon, killed and started again. Each test kills only
// the process group it started, and runs the pump with a short pause between cycles.
#include "herramientas/banco_bombeo.h"
#include "herramientas/llavero_aislado.h"

namespace {

using namespace banco_bombeo;

TEST_F(BombeoProceso, UnMensajeLlegaEnTresSegundosYLosSiguientesSiguenElOrden) {
  agente_vinculado();
  guion(Json::array({texto("WA1")}));
  arrancar();
  ASSERT_TRUE(en_marcha()) << estado_bombeo();
  EXPECT_TRUE(esperar([&] { return contar("SELECT COUNT(*) AS n FROM lunvare_mensajes") == 1 && avisos() == 1 &&
                                   estado_bombeo().value("estado", "") == "bombeando"; },
                      3000ms))
      << contar("SELECT COUNT(*) AS n FROM lunvare_mensajes") << " " << avisos() << " " << estado_bombeo();
  soltar("002", Json::array({texto("WA2"),
                             mensaje("WA3", {{"reactionMessage", {{"text", "👍"}, {"key", {{"id", "WA1"}}}}}})}));
  // Landing claims a row ('processing') before it settles it, so the wait is for rows
  // that reached their end state, not merely left 'pending'.
  ASSERT_TRUE(esperar(
      [&] {
        return contar("SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado NOT IN ('pending', 'processing')") == 3;
      },
      5000ms));
  EXPECT_EQ(contar("SELECT orden AS n FROM lunvare_mensajes WHERE provider_message_id = 'WA2'"), 2);
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_inbox WHERE provider_event_id = 'WA3' AND estado = 'discarded'"),
            1);
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_mensajes"), 2);
}

TEST_F(BombeoProceso, ConSesionGuardadaVinculaUnaVezYUnaPasadaFallidaNoParaElCiclo) {
  agente_vinculado();
  guion(Json::array());
  fs::create_directories(datos_ / "canal" / "sesion");
  std::ofstream(datos_ / "canal" / "sesion" / "creds.json") << "{}";
  // A row whose payload is not JSON makes every landing pass fail.
  ASSERT_TRUE(bd_->ejecutar(
      "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, received_at, created_at, "
      "updated_at) VALUES ('roto', ?, 'ev-roto', 'j@s.whatsapp.net', '{roto', ?, ?, ?)",
      {kAgente, kAhora, kAhora, kAhora}));
  arrancar();
  ASSERT_TRUE(en_marcha()) << estado_bombeo();
  // Many more cycles, each with its journal read, all on the one daemon.
  ASSERT_TRUE(esperar([&] { return pedidos_de(1, "eventos") >= 20; }, kArranque)) << cuentas();
  EXPECT_EQ(estado_bombeo()["estado"], "bombeando");
  EXPECT_EQ(cuentas().value("vincular", 0), 1) << cuentas();
  EXPECT_FALSE(cuentas_de(2).is_object()) << cuentas();
  EXPECT_NE(leer(datos_ / "e7c_bitacora.log").find("aterrizaje_pasada_falla"), std::string::npos);
}

// The daemon killed (a crash, an out-of-memory kill): the pump starts the next one
// and, while a login is saved, asks it to connect in the cycle that started it, before
// its first journal read. Each daemon is asked once; with no login saved, none is.
class VincularPorDaemon : public BombeoProceso {
 protected:
  void matar_y_seguir(bool con_sesion) {
    agente_vinculado();
    guion(Json::array());
    if (con_sesion) {
      fs::create_directories(datos_ / "canal" / "sesion");
      std::ofstream(datos_ / "canal" / "sesion" / "creds.json") << "{}";
    }
    arrancar();
    ASSERT_TRUE(en_marcha()) << estado_bombeo();
    const auto leido_varias_veces = [&](int gen) {
      return esperar([&] { return pedidos_de(gen, "eventos") >= 3; }, kArranque);
    };
    ASSERT_TRUE(leido_varias_veces(1)) << cuentas();
    std::istringstream pid_canal(leer(datos_ / "canal" / "canal.pid"));
    pid_t pid = 0;
    std::uint64_t gen = 0;
    ASSERT_TRUE(pid_canal >> pid >> gen) << leer(datos_ / "canal" / "canal.pid");
    ASSERT_EQ(gen, 1u);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(leido_varias_veces(2)) << cuentas();
    for (int g : {1, 2}) {
      SCOPED_TRACE(g);
      EXPECT_EQ(pedidos_de(g, "vincular"), con_sesion ? 1 : 0) << cuentas();
      const Json primeras = cuentas_de(g)["primeras"];
      ASSERT_TRUE(primeras.is_array() && !primeras.empty()) << cuentas();
      EXPECT_EQ(primeras[0], con_sesion ? "vincular" : "eventos") << cuentas();
    }
    EXPECT_EQ(estado_bombeo()["estado"], "bombeando");
  }
};

TEST_F(VincularPorDaemon, ConSesionGuardadaElDaemonQueSucedeAlMuertoSeConecta) { matar_y_seguir(true); }
TEST_F(VincularPorDaemon, SinSesionGuardadaNingunDaemonSeConecta) { matar_y_seguir(false); }

TEST_F(BombeoProceso, SinVinculoNoArrancaElCanal) {
  guion(Json::array({texto("WA1")}));
  arrancar();
  ASSERT_TRUE(en_marcha("sin canal vinculado")) << estado_bombeo();
  EXPECT_EQ(estado_bombeo()["vueltas"], 0);
  EXPECT_FALSE(fs::exists(datos_ / "canal" / "canal.pid"));
  EXPECT_FALSE(fs::exists(datos_ / "canal" / "canal.hs.json"));
}

TEST_F(BombeoProceso, SinGuionDelCanalQuedaSinSidecar) {
  agente_vinculado();
  arrancar(false);
  ASSERT_TRUE(en_marcha("sin sidecar")) << estado_bombeo();
  ASSERT_TRUE(esperar([&] { return proceso_->sondear().value_or(std::nullopt).has_value(); }, 3000ms));
  const Json e = estado_bombeo();
  EXPECT_EQ(e["estado"], "sin sidecar");
  EXPECT_EQ(e["avisos"], 0);
  EXPECT_EQ(e["vueltas"], 0);
}

// Regression: a messages.update of many receipts was journaled as one record too big
// for a reply, and the shrinking dropped every receipt. Through the daemon's own
// mapping, 30 receipts in one library event give 30 statuses.
TEST_F(BombeoProceso, TreintaRecibosEnUnEventoDanTreintaEstados) {
  agente_vinculado();
  Json mensajes = Json::array(), recibos = Json::array();
  for (int i = 0; i < 30; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "3EB0C767D26A1D8E%08d", i);
    mensajes.push_back(texto(id));
    recibos.push_back({{"key", {{"remoteJid", "34600111222@s.whatsapp.net"}, {"fromMe", false}, {"id", id}}},
                       {"update", {{"status", 4}}}});
  }
  guion(mensajes);
  arrancar();
  ASSERT_TRUE(en_marcha()) << estado_bombeo();
  ASSERT_TRUE(esperar([&] { return contar("SELECT COUNT(*) AS n FROM lunvare_mensajes") == 30; }, 10000ms));
  soltar("001", Json{{"biblioteca", "messages.update"}, {"datos", recibos}});
  EXPECT_TRUE(esperar(
      [&] {
        return contar("SELECT COUNT(*) AS n FROM lunvare_mensajes WHERE json_extract(metadata, "
                      "'$.delivery_status') = 'read'") == 30;
      },
      10000ms))
      << contar("SELECT COUNT(*) AS n FROM lunvare_mensajes WHERE metadata IS NOT NULL");
}

// A send the daemon answered in flight fails later: the program, still running, turns
// its row 'ambiguous' within the send's limit plus margin, and the echo that comes
// after all still makes it 'sent'.
TEST_F(BombeoProceso, UnEnvioQueFallaTardeQuedaAmbiguoYSuEcoTardioLoConfirma) {
  agente_vinculado();
  guion(Json::array());
  const std::string sentencias[] = {
      "INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct_1', "
      "'34600111222@s.whatsapp.net', ?1, ?1)",
      "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) VALUES ('cv_1', "
      "'ct_1', 'ag_uno', ?1, ?1)",
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, message_type, content, orden, "
      "created_at, updated_at) VALUES ('msg_1', 'cv_1', 'ag_uno', 'outbound', 'text', 'abrimos a las 10', 1, ?1, "
      "?1)",
      "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, estado, attempts, "
      "created_at, updated_at) VALUES ('ob_1', 'cv_1', 'ag_uno', 'msg_1', 'k1', 'pending', 0, ?1, ?1)"};
  for (const auto& sql : sentencias) ASSERT_TRUE(bd_->ejecutar(sql, {kAhora})) << sql;
  const auto limite = 2000ms;
  arrancar(true, {{"TL_SIM_ENVIO", "en_vuelo"},
                  {"TL_SIM_FALLO_TARDE_MS", "1000"},
                  {"TL_SIM_ECO_TARDE_MS", "6000"},
                  {"TL_CANAL_ENVIO_MS", std::to_string(limite.count())}});
  auto estado = [&] {
    auto r = bd_->consultar("SELECT estado, last_error FROM lunvare_outbox WHERE id = 'ob_1'");
    return r && !r->empty() ? (*r)[0] : Json::object();
  };
  // The first cycle dispatches it.
  ASSERT_TRUE(esperar([&] { return estado().value("estado", "") == "sending"; }, kArranque)) << estado();
  const auto enviado = std::chrono::steady_clock::now();
  ASSERT_TRUE(esperar([&] { return estado().value("estado", "") == "ambiguous"; }, limite + 15s)) << estado();
  EXPECT_LT(std::chrono::steady_clock::now() - enviado, limite + 15s);
  EXPECT_EQ(estado()["last_error"], "el canal avisó tarde de que el envío falló: simulado: falló tarde");
  EXPECT_TRUE(esperar([&] { return estado().value("estado", "") == "sent"; }, 10000ms)) << estado();
  EXPECT_EQ(estado_bombeo()["estado"], "bombeando");
}

TEST_F(BombeoProceso, MuertoAMitadDeDoscientosMensajesNoPierdeNiDuplica) {
  agente_vinculado();
  guion(Json::array());
  for (int lote = 0; lote < 20; ++lote) {
    Json registros = Json::array();
    for (int i = 0; i < 10; ++i) registros.push_back(texto("M" + std::to_string(lote * 10 + i)));
    char nombre[8];
    std::snprintf(nombre, sizeof nombre, "%03d", lote);
    soltar(nombre, registros);
  }
  arrancar();
  ASSERT_TRUE(esperar([&] { return contar("SELECT COUNT(*) AS n FROM lunvare_mensajes") >= 20; }, 20000ms));
  parar();  // SIGKILL, in the middle of the stream
  const auto a_medias = contar("SELECT COUNT(*) AS n FROM lunvare_mensajes");
  EXPECT_LT(a_medias, 200);
  arrancar();
  EXPECT_TRUE(esperar([&] { return contar("SELECT COUNT(*) AS n FROM lunvare_mensajes") >= 200; }, 60000ms))
      << contar("SELECT COUNT(*) AS n FROM lunvare_mensajes");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_mensajes"), 200);
  EXPECT_EQ(contar("SELECT COUNT(DISTINCT provider_message_id) AS n FROM lunvare_mensajes"), 200);
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_inbox"), 200);
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado <> 'done'"), 0);
  EXPECT_EQ(contar("SELECT COUNT(DISTINCT orden) AS n FROM lunvare_mensajes"), 200);
}

// The pump as the program wires it: the master key held by the process, taken from a
// gnome-keyring of the test's own (herramientas/llavero_aislado.h) whose requests a
// monitor on the session's bus counts.
class BombeoLlavero : public BombeoProceso {
 protected:
  void TearDown() override {
    BombeoProceso::TearDown();
    if (monitor_) {
      monitor_->matar_grupo();
      (void)monitor_->esperar();
    }
  }
  // The store's item, replaced whole (secret-tool store replaces an item with the
  // same attributes).
  void plantar(const std::string& valor) {
    const std::string orden = "printf %s " + llavero_aislado::comillas(valor) +
                              " | secret-tool store --label=clave service com.brenu.tovikLunvare account clave-reposo-v1";
    ASSERT_EQ(std::system(orden.c_str()), 0);
  }
  // Every method call to the Secret Service's objects, from the moment the monitor is
  // attached (it says so with the bus's NameLost).
  void vigilar_bus() {
    registro_ = home_ / "bus.log";
    plataforma::OpcionesProceso o;
    o.programa = "/bin/sh";
    o.argumentos = {"-c", "exec dbus-monitor --session " +
                              llavero_aislado::comillas("type='method_call',path_namespace='/org/freedesktop/secrets'") +
                              " >" + llavero_aislado::comillas(registro_.string())};
    o.entrada_tubo = false;
    auto p = plataforma::Proceso::lanzar(o);
    ASSERT_TRUE(p) << p.error();
    monitor_.emplace(std::move(*p));
    ASSERT_TRUE(esperar([&] { return lineas("member=NameLost") > 0; }, 30000ms)) << leer(registro_);
  }
  std::size_t lineas(const std::string& con) {
    std::ifstream f(registro_);
    std::size_t n = 0;
    for (std::string l; std::getline(f, l);)
      if (l.find(con) != std::string::npos) ++n;
    return n;
  }
  std::size_t pedidos() { return lineas("method call "); }
  std::size_t busquedas() { return lineas("member=SearchItems"); }
  // Journal requests the simulated daemon answered: one per cycle past the media step.
  std::int64_t vueltas_del_diario() {
    const Json c = Json::parse(leer(datos_ / "canal" / "sim-cuentas.json"), nullptr, false);
    return c.is_object() ? c.value("eventos", 0) : 0;
  }

  std::optional<plataforma::Proceso> monitor_;
  fs::path registro_;
};

TEST_F(BombeoLlavero, NingunaVueltaPideLaClaveUnaVezRetenida) {
  LLAVERO_AISLADO(Propio)
  agente_vinculado();
  guion(Json::array());
  plantar(kClave);
  vigilar_bus();
  arrancar(true, {}, {"llavero", "-"});
  ASSERT_TRUE(en_marcha()) << estado_bombeo();
  ASSERT_TRUE(esperar([&] { return vueltas_del_diario() >= 1; }, kArranque));
  // The one read, at the start.
  EXPECT_EQ(busquedas(), 1u) << leer(registro_);
  const std::size_t antes = pedidos();
  const std::int64_t vuelta = vueltas_del_diario();
  ASSERT_TRUE(esperar([&] { return vueltas_del_diario() >= vuelta + 20; }, 60000ms));
  EXPECT_EQ(pedidos(), antes) << leer(registro_);
  EXPECT_EQ(estado_bombeo()["estado"], "bombeando");
}

// A key the database refuses is read again on the next cycle, and so is a read that
// failed; once the store answers the database's key the cycles stop asking.
TEST_F(BombeoLlavero, UnaClaveRechazadaOUnaLecturaFallidaSeLeenDeNuevo) {
  LLAVERO_AISLADO(Propio)
  agente_vinculado();
  guion(Json::array());
  plantar(std::string(64, 'e'));  // a well-formed key, not the database's
  vigilar_bus();
  arrancar(true, {}, {"llavero", "-"});
  ASSERT_TRUE(esperar([&] { return estado_bombeo().value("estado", "").find("no abre con esta clave") != std::string::npos; },
                      kArranque))
      << estado_bombeo();
  const std::size_t rechazada = busquedas();
  ASSERT_TRUE(esperar([&] { return busquedas() >= rechazada + 3; }, 60000ms)) << leer(registro_);

  plantar(std::string(63, 'b'));
  ASSERT_TRUE(en_marcha("la clave del llavero mide 63 y debería medir 64")) << estado_bombeo();
  const std::size_t fallida = busquedas();
  ASSERT_TRUE(esperar([&] { return busquedas() >= fallida + 3; }, 60000ms)) << leer(registro_);

  plantar(kClave);
  ASSERT_TRUE(en_marcha()) << estado_bombeo();
  ASSERT_TRUE(esperar([&] { return vueltas_del_diario() >= 1; }, kArranque));
  const std::size_t buena = busquedas();
  const std::int64_t vuelta = vueltas_del_diario();
  ASSERT_TRUE(esperar([&] { return vueltas_del_diario() >= vuelta + 20; }, 60000ms));
  EXPECT_EQ(busquedas(), buena) << leer(registro_);
}

}  // namespace
