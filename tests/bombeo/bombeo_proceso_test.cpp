// The pump end to end: a back-end process (bombeo_proceso) on an encrypted database
// with the simulated channel daemon, killed and started again. Each test kills only
// the process group it started, and runs the pump with a short pause between cycles.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "herramientas/base_migrada.h"
#include "almacen/db.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "herramientas/carpeta_temporal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tl_db::Json;

const std::string kClave(64, 'b');
const std::string kSesion(64, 'c');
constexpr const char* kAgente = "ag_uno";
constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";
// The pump's pause between cycles in these tests (the program's is a second).
constexpr std::chrono::milliseconds kPausa{100};

fs::path sidecar() {
  const char* s = std::getenv("TL_SIDECAR");
  return s ? fs::path(s) : fs::path("sidecar");
}

std::string leer(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

Json mensaje(const std::string& id, const Json& cuerpo) {
  return {{"tipo", "notify"},
          {"record",
           {{"key", {{"remoteJid", "34600111222@s.whatsapp.net"}, {"fromMe", false}, {"id", id}}},
            {"message", cuerpo},
            {"messageTimestamp", 1765832400}}}};
}
Json texto(const std::string& id) { return mensaje(id, {{"conversation", "hola " + id}}); }

class BombeoProceso : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plataforma::preparar_proceso(); }

  void SetUp() override {
    datos_ = home_ / "Library/Application Support/com.brenu.tovikLunvare";
    fs::create_directories(datos_);
    db::Servicios s;
    s.leer_clave = [] { return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(kClave, {})); };
    s.llavero_ok = [] { return std::optional<bool>(true); };
    s.carpeta = [d = datos_] { return d; };
    estado_ = std::make_unique<db::EstadoDb>(std::move(s));
    auto base = db::conexion(*estado_);
    ASSERT_TRUE(base) << base.error();
    db_ = *base;
    auto lista = base_migrada::leer_migraciones();
    ASSERT_TRUE(lista) << lista.error();
    ASSERT_TRUE(base_migrada::subir(*db_, *lista, 0, static_cast<int>(lista->size())));
  }
  void TearDown() override {
    parar();
    db_.reset();
    estado_.reset();
  }

  void agente_vinculado() {
    ASSERT_TRUE(db_->ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Uno', "
                              "'claude', ?, ?)",
                              {kAgente, kAhora, kAhora}));
    ASSERT_TRUE(db_->ejecutar(
        "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)",
        {kAgente, kAhora, kAhora}));
  }
  void guion(const Json& eventos) {
    std::ofstream(home_ / "guion.json") << Json{{"eventos", eventos}}.dump();
  }
  void soltar(const std::string& nombre, const Json& registros) {
    const fs::path dir = datos_ / "canal" / "sim-entrada";
    fs::create_directories(dir);
    std::ofstream(dir / (nombre + ".tmp")) << registros.dump();
    fs::rename(dir / (nombre + ".tmp"), dir / (nombre + ".json"));
  }
  void arrancar(bool con_guion = true, const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    plataforma::OpcionesProceso o;
    o.programa = TL_BOMBEO_PROCESO;
    o.argumentos = {kClave, kSesion};
    if (con_guion) o.argumentos.push_back((sidecar() / "canal-sim.mjs").string());
    o.entorno = {{"HOME", home_.string()},
                 {"TL_SIM_GUION", (home_ / "guion.json").string()},
                 {"TL_BOMBEO_PAUSA_MS", std::to_string(kPausa.count())}};
    o.entorno.insert(o.entorno.end(), extra.begin(), extra.end());
    o.entrada_tubo = false;
    auto p = plataforma::Proceso::lanzar(o);
    ASSERT_TRUE(p) << p.error();
    proceso_.emplace(std::move(*p));
  }
  void parar() {
    if (proceso_) {
      proceso_->matar_grupo();
      (void)proceso_->esperar();
      proceso_.reset();
    }
  }
  std::int64_t contar(const std::string& sql) {
    auto r = db_->consultar(sql);
    if (!r || r->empty()) return -1;
    return (*r)[0]["n"].get<std::int64_t>();
  }
  template <class F>
  bool esperar(F condicion, std::chrono::milliseconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    while (std::chrono::steady_clock::now() < fin) {
      if (condicion()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condicion();
  }
  Json estado_bombeo() {
    Json j = Json::parse(leer(datos_ / "e3j_bombeo.json"), nullptr, false);
    return j.is_discarded() ? Json::object() : j;
  }
  std::size_t avisos() {
    std::ifstream f(home_ / "avisos.jsonl");
    std::size_t n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    return n;
  }

  herramientas::CarpetaTemporal carpeta_{"tl-bombeo-p"};
  fs::path home_ = carpeta_.ruta(), datos_;
  std::unique_ptr<db::EstadoDb> estado_;
  std::shared_ptr<tl_db::Db> db_;
  std::optional<plataforma::Proceso> proceso_;
};

TEST_F(BombeoProceso, UnMensajeLlegaEnTresSegundosYLosSiguientesSiguenElOrden) {
  agente_vinculado();
  guion(Json::array({texto("WA1")}));
  arrancar();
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
  ASSERT_TRUE(db_->ejecutar(
      "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, received_at, created_at, "
      "updated_at) VALUES ('roto', ?, 'ev-roto', 'j@s.whatsapp.net', '{roto', ?, ?, ?)",
      {kAgente, kAhora, kAhora, kAhora}));
  arrancar();
  ASSERT_TRUE(esperar([&] { return estado_bombeo().value("vueltas", 0) >= 1; }, 3000ms)) << estado_bombeo();
  std::this_thread::sleep_for(20 * kPausa);  // many more cycles
  EXPECT_EQ(estado_bombeo()["estado"], "bombeando");
  const Json cuentas = Json::parse(leer(datos_ / "canal" / "sim-cuentas.json"), nullptr, false);
  EXPECT_EQ(cuentas.value("vincular", 0), 1) << cuentas;
  EXPECT_GE(cuentas.value("eventos", 0), 3) << cuentas;
  EXPECT_NE(leer(datos_ / "e7c_bitacora.log").find("aterrizaje_pasada_falla"), std::string::npos);
}

TEST_F(BombeoProceso, SinVinculoNoArrancaElCanal) {
  guion(Json::array({texto("WA1")}));
  arrancar();
  ASSERT_TRUE(esperar([&] { return estado_bombeo().value("estado", "") == "sin canal vinculado"; }, 3000ms))
      << estado_bombeo();
  EXPECT_EQ(estado_bombeo()["vueltas"], 0);
  EXPECT_FALSE(fs::exists(datos_ / "canal" / "canal.pid"));
  EXPECT_FALSE(fs::exists(datos_ / "canal" / "canal.hs.json"));
}

TEST_F(BombeoProceso, SinGuionDelCanalQuedaSinSidecar) {
  agente_vinculado();
  arrancar(false);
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
  for (const auto& sql : sentencias) ASSERT_TRUE(db_->ejecutar(sql, {kAhora})) << sql;
  const auto limite = 2000ms;
  arrancar(true, {{"TL_SIM_ENVIO", "en_vuelo"},
                  {"TL_SIM_FALLO_TARDE_MS", "1000"},
                  {"TL_SIM_ECO_TARDE_MS", "6000"},
                  {"TL_CANAL_ENVIO_MS", std::to_string(limite.count())}});
  auto estado = [&] {
    auto r = db_->consultar("SELECT estado, last_error FROM lunvare_outbox WHERE id = 'ob_1'");
    return r && !r->empty() ? (*r)[0] : Json::object();
  };
  ASSERT_TRUE(esperar([&] { return estado().value("estado", "") == "sending"; }, 5000ms)) << estado();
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
  const Json outbox = db_->consultar("SELECT id, estado FROM lunvare_outbox")->at(0);
  EXPECT_TRUE(std::regex_match(outbox["id"].get<std::string>(), std::regex("ob_[0-9a-f]{24}"))) << outbox;
  const Json entrada = db_->consultar("SELECT covered_by FROM lunvare_inbox WHERE from_me = 0")->at(0);
  EXPECT_TRUE(std::regex_match(entrada["covered_by"].get<std::string>(), std::regex("t_[0-9a-f]{24}"))) << entrada;
  const auto enviados = envios();
  ASSERT_EQ(enviados.size(), 1u);
  EXPECT_EQ(enviados[0]["jid"], "5491155550001@s.whatsapp.net");
  EXPECT_EQ(enviados[0]["texto"], "Hola, ya te ayudo.");
  EXPECT_EQ(contar("SELECT COUNT(*) AS n FROM lunvare_mensajes WHERE direction = 'outbound'"), 1);
  EXPECT_EQ(lineas(home_ / "bin" / "corridas"), 1u);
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
