// The journal pass: crediting by epoch, the kinds of record, the stop at the first
// failure with the acknowledgement of the prefix, the seal and the hand-over.
#include "entrada/aterrizaje_diario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "herramientas/carpeta_temporal.h"
#include "herramientas/emisor_grabador.h"
#include "almacen/reposo.h"
#include "herramientas/base_prueba.h"
#include "canal/propiedad.h"
#include "canal_falso.h"
#include "entrada/aterrizaje.h"
#include "herramientas/requisitos.h"

using herramientas::CarpetaTemporal;
using herramientas::escribir_todo;

namespace {

using base_prueba::kAhora;
using tl_db::Json;

Json mensaje(const std::string& id, bool de_mi = false) {
  Json clave = {{"remoteJid", "34600111222@s.whatsapp.net"}, {"fromMe", de_mi}};
  if (!id.empty()) clave["id"] = id;
  return {{"key", clave}, {"message", {{"conversation", "hola " + id}}}, {"messageTimestamp", 1765832400}};
}

canal::RegistroDiario reg(std::uint64_t seq, Json record, std::string tipo = "notify") {
  return {seq, std::move(tipo), std::move(record), {}};
}

struct Diario : ::testing::Test {
  std::shared_ptr<tl_db::Db> bd = base_prueba::abrir();
  std::atomic<std::uint64_t> avisos{0};
  std::shared_ptr<EmisorGrabador> emisor = std::make_shared<EmisorGrabador>();
  bombeo::Avisador avisador{emisor, avisos};
  DiarioFalso diario;

  void SetUp() override {
    for (const char* a : {"A", "B"}) base_prueba::crear_agente(*bd, a);
    ok("INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'A', ?1, ?1)");
  }
  void ok(const std::string& sql, Json params = Json()) {
    if (params.is_null()) params = sql.find('?') != std::string::npos ? Json::array({kAhora}) : Json::array();
    auto r = bd->ejecutar(sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  Json filas(const std::string& sql) {
    auto r = bd->consultar(sql);
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json::array();
  }
  std::int64_t contar(const std::string& sql) { return filas(sql)[0]["n"].get<std::int64_t>(); }
  std::int64_t marca() { return filas("SELECT seq_confirmado FROM lunvare_canal")[0]["seq_confirmado"]; }
  plataforma::Resultado<aterrizaje::ResumenDiario> pasada(const std::string& agente = "A") {
    return aterrizaje::aplicar_eventos(*bd, diario, agente, kAhora, avisador, nullptr);
  }
};

TEST_F(Diario, UnLoteVacioNoConfirmaNadaPeroSellaYReleva) {
  // A waiting epoch and a requested hand-over.
  ok("UPDATE lunvare_canal SET seq_confirmado = 4");
  ok("UPDATE lunvare_canal SET agente_id = 'B', updated_at = ?1");
  ok("UPDATE lunvare_canal SET agente_pendiente = 'A', relevo_pedido_en = ?1");
  auto r = pasada("B");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(diario.confirmados.empty());
  EXPECT_EQ(r->registros, 0u);
  EXPECT_EQ(r->confirmado_hasta, 0u);
  EXPECT_EQ(marca(), 4);
  EXPECT_EQ(filas("SELECT agente_id, seq_hasta, estado FROM lunvare_canal_epoca ORDER BY epoca"),
            (Json{{{"agente_id", "A"}, {"seq_hasta", 4}, {"estado", "cerrada"}},
                  {{"agente_id", "B"}, {"seq_hasta", 4}, {"estado", "cerrada"}},
                  {{"agente_id", "A"}, {"seq_hasta", nullptr}, {"estado", "abierta"}}}));
  EXPECT_EQ(*canal::resolver_vinculo(*bd), "A");
}

TEST_F(Diario, ElTercerRegistroFallaYSeConfirmaHastaElSegundo) {
  ok("CREATE TRIGGER falla_wa3 BEFORE INSERT ON lunvare_inbox WHEN NEW.provider_event_id = 'WA3' "
     "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END",
     Json::array());
  ok("UPDATE lunvare_canal SET agente_id = 'B', updated_at = ?1");  // A's epoch waits for its seal
  ok("UPDATE lunvare_canal SET agente_pendiente = 'A'");
  for (std::uint64_t s : {11, 12, 13, 14, 15})
    diario.registros.push_back(reg(s, mensaje("WA" + std::to_string(s - 10))));
  auto r = pasada("B");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("evento 13: lunvare_inbox: ")) << r.error();
  EXPECT_NE(r.error().find("disco lleno"), std::string::npos);
  EXPECT_EQ(diario.confirmados, std::vector<std::uint64_t>{12});
  EXPECT_EQ(marca(), 12);
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_inbox"), 2);
  // The seal took the highest seq of the whole batch; the hand-over waits.
  EXPECT_EQ(filas("SELECT seq_hasta FROM lunvare_canal_epoca WHERE agente_id = 'A'")[0]["seq_hasta"], 15);
  EXPECT_EQ(*canal::resolver_vinculo(*bd), "B");
  // Records 13 to 15 were read under A's epoch: they stay with A when read again.
  ok("DROP TRIGGER falla_wa3", Json::array());
  r = pasada("B");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->registros, 3u);
  EXPECT_EQ(r->insertadas, 3u);
  EXPECT_EQ(r->de_otro_agente, 3u);
  EXPECT_EQ(diario.confirmados, (std::vector<std::uint64_t>{12, 15}));
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_inbox WHERE agente_id = 'A'"), 5);
  EXPECT_EQ(*canal::resolver_vinculo(*bd), "A");  // the whole batch went through: hand-over applied
}

TEST_F(Diario, ElPrimerRegistroFallaYNoSeConfirmaNada) {
  // A failure that can pass (no media tray this cycle) holds the journal at the record.
  const Json medio = {
      {"key", {{"id", "WA1"}}},
      {"medio", {{"archivo", "a.bin"}, {"bytes", 3}, {"sha256", std::string(64, 'b')}, {"mime", "image/jpeg"}}}};
  diario.registros = {reg(7, medio, "medio"), reg(8, mensaje("WA1"))};
  auto r = pasada();
  EXPECT_EQ(r.error(), "medio 7: este drenaje no tiene bandeja de medios");
  EXPECT_TRUE(diario.confirmados.empty());
  EXPECT_EQ(marca(), 0);
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_inbox"), 0);
}

TEST_F(Diario, LasClasesDeRegistroVanCadaUnaASuSitio) {
  base_prueba::crear_envio(*bd, "A", "ENV1");
  const Json medio_ok = {
      {"key", {{"id", "WA9"}}},
      {"medio",
       {{"archivo", "a.bin"}, {"bytes", 3}, {"sha256", std::string(64, 'b')}, {"mime", "image/jpeg"}}}};
  diario.registros = {
      reg(1, mensaje("WA1")),
      reg(2, mensaje("WA1")),            // the same event again
      reg(3, mensaje("WA2"), "append"),  // kept, never landed
      reg(4, mensaje("WA3"), "Update"),  // not "update": a message event
      reg(5, mensaje("WA4"), "history"),
      reg(6, mensaje("ENV1", true)),                                // the echo of our own send
      reg(7, {{"key", {{"id", "WA-ajeno"}}}, {"status", 3}}, "update"),  // a message never seen
      reg(8, mensaje("", true)),                                    // no WhatsApp id: never confirms
      reg(9, medio_ok, "medio"),
      reg(10, mensaje("WA5")),
  };
  auto r = pasada();
  EXPECT_EQ(r.error(), "medio 9: este drenaje no tiene bandeja de medios");
  EXPECT_EQ(diario.confirmados, std::vector<std::uint64_t>{8});
  Json inbox =
      filas("SELECT provider_event_id AS clave, estado FROM lunvare_inbox ORDER BY provider_event_id");
  ASSERT_EQ(inbox.size(), 6u);
  EXPECT_EQ(inbox[0], (Json{{"clave", "ENV1"}, {"estado", "discarded"}}));
  EXPECT_EQ(inbox[1], (Json{{"clave", "WA1"}, {"estado", "pending"}}));
  EXPECT_EQ(inbox[2], (Json{{"clave", "WA2"}, {"estado", "discarded"}}));
  EXPECT_EQ(inbox[3], (Json{{"clave", "WA3"}, {"estado", "pending"}}));
  EXPECT_EQ(inbox[4], (Json{{"clave", "WA4"}, {"estado", "pending"}}));
  EXPECT_TRUE(inbox[5]["clave"].get<std::string>().starts_with("h_"));
  EXPECT_EQ(filas("SELECT estado FROM lunvare_outbox")[0]["estado"], "sent");

  // Every later cycle stops at the same media record and applies nothing behind it.
  r = pasada();
  EXPECT_EQ(r.error(), "medio 9: este drenaje no tiene bandeja de medios");
  EXPECT_EQ(diario.confirmados, std::vector<std::uint64_t>{8});
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_inbox"), 6);
}

// Regression: landing once stored a corrupted WhatsApp id for every id of 16 bytes or
// more, so no receipt or edit ever found its message. Ids as long as real ones.
TEST_F(Diario, DeLaLlegadaAlReciboYLaEdicion) {
  const std::string ids[] = {"3EB0C767D26A1D8E0B2F", "BAE5F1E2A3B4C5D6E7F80912",
                             "3AF4D0A1B2C3D4E5F60718293A4B5C6D"};
  std::uint64_t seq = 0;
  for (const auto& id : ids) diario.registros.push_back(reg(++seq, mensaje(id)));
  auto r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->insertadas, 3u);
  auto landed = aterrizaje::aterrizar_lote(*bd, "A", kAhora, avisador, aterrizaje::generador_del_sistema());
  ASSERT_TRUE(landed) << landed.error();
  EXPECT_EQ(landed->anunciadas, 3u);
  Json guardados = filas("SELECT provider_message_id AS id FROM lunvare_mensajes ORDER BY rowid");
  ASSERT_EQ(guardados.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(guardados[i]["id"], ids[i]);

  for (const auto& id : ids) {
    diario.registros.push_back(reg(++seq, {{"key", {{"id", id}}}, {"update", {{"status", 4}}}}, "update"));
    diario.registros.push_back(
        reg(++seq,
            {{"key", {{"id", id}}},
             {"update", {{"message", {{"protocolMessage", {{"editedMessage", {{"conversation", "corregido " + id}}}}}}}}}},
            "update"));
  }
  r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->actualizaciones.estados, 3u);
  EXPECT_EQ(r->actualizaciones.ediciones, 3u);
  EXPECT_EQ(r->actualizaciones.sin_mensaje, 0u);
  for (const auto& id : ids) {
    auto m = bd->consultar("SELECT content, metadata FROM lunvare_mensajes WHERE provider_message_id = ?", {id});
    ASSERT_TRUE(m && m->size() == 1) << id;
    EXPECT_EQ((*m)[0]["content"], "corregido " + id);
    const Json meta = Json::parse((*m)[0]["metadata"].get<std::string>());
    EXPECT_EQ(meta["delivery_status"], "read") << id;
    EXPECT_EQ(meta["edit"], true) << id;
  }
}

// Regression: receipts and edits in the same batch as their message (or before it)
// found no message row, since landing runs after the pass, and were lost in silence.
TEST_F(Diario, UnReciboYUnaEdicionDelMismoLoteQueSuMensajeLoAlcanzan) {
  const std::string id = "3EB0C767D26A1D8E0B2F0A91", antes = "3AF4D0A1B2C3D4E5F60718293A4B5C6D";
  const Json recibo = {{"key", {{"id", id}}}, {"update", {{"status", "delivery_ack"}}}};
  const Json edicion = {
      {"key", {{"id", id}}},
      {"update", {{"message", {{"editedMessage", {{"message", {{"conversation", "corregido"}}}}}}}}}};
  diario.registros = {reg(1, {{"key", {{"id", antes}}}, {"status", 4}}, "update"),  // before its message
                      reg(2, mensaje(antes)), reg(3, mensaje(id)), reg(4, recibo, "update"),
                      reg(5, edicion, "update")};
  auto r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->insertadas, 2u);
  EXPECT_EQ(r->en_espera, 3u);
  EXPECT_EQ(r->actualizaciones.sin_mensaje, 0u);
  EXPECT_TRUE(diario.confirmados.empty());  // the first record waits: nothing is acknowledged
  auto landed = aterrizaje::aterrizar_lote(*bd, "A", kAhora, avisador, aterrizaje::generador_del_sistema());
  ASSERT_TRUE(landed) << landed.error();
  ASSERT_EQ(landed->anunciadas, 2u);

  r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->en_espera, 0u);
  EXPECT_EQ(r->actualizaciones.estados, 2u);
  EXPECT_EQ(r->actualizaciones.ediciones, 1u);
  EXPECT_EQ(r->duplicadas, 2u);  // the messages read again change nothing
  EXPECT_EQ(diario.confirmados, std::vector<std::uint64_t>{5});
  auto m = bd->consultar("SELECT content, metadata FROM lunvare_mensajes WHERE provider_message_id = ?", {id});
  ASSERT_TRUE(m && m->size() == 1);
  EXPECT_EQ((*m)[0]["content"], "corregido");
  EXPECT_EQ(Json::parse((*m)[0]["metadata"].get<std::string>())["delivery_status"], "delivered");
  auto a = bd->consultar("SELECT metadata FROM lunvare_mensajes WHERE provider_message_id = ?", {antes});
  ASSERT_TRUE(a && a->size() == 1);
  EXPECT_EQ(Json::parse((*a)[0]["metadata"].get<std::string>())["delivery_status"], "read");
}

// An update waits only while its message can still land: past the bound, or once its
// inbox row failed for good, it is dropped (counted, logged) and the journal goes on.
TEST_F(Diario, UnaActualizacionNoEsperaSinFin) {
  const std::string viejo = "3A5F0C1E9B7D2A64F0E1", fallido = "BAE5F1E2A3B4C5D6E7F80912";
  diario.registros = {reg(1, mensaje(viejo)), reg(2, mensaje(fallido))};
  ASSERT_TRUE(pasada());
  ok("UPDATE lunvare_inbox SET received_at = '2026-12-15T20:50:00.000Z' WHERE provider_event_id = ?", {viejo});
  ok("UPDATE lunvare_inbox SET estado = 'failed', attempts = 5, last_error = 'x' WHERE provider_event_id = ?",
     {fallido});
  diario.registros.push_back(reg(3, {{"key", {{"id", viejo}}}, {"status", 3}}, "update"));
  diario.registros.push_back(reg(4, {{"key", {{"id", fallido}}}, {"status", 3}}, "update"));
  auto r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->en_espera, 0u);
  EXPECT_EQ(r->actualizaciones.sin_mensaje, 2u);
  EXPECT_EQ(diario.confirmados.back(), 4u);
}

// The notice an open transcript gets when a send's row moves: its message, updated.
Json aviso_de_envio(const std::string& agente, const std::string& envio) {
  return {{"clase", "actualizado"}, {"conversacionId", "cv_" + agente + envio}, {"mensajeId", "msg_" + agente + envio}};
}

// The daemon's late failure of a send it had answered in flight: the row goes
// 'ambiguous' with the reason, and an echo that still comes confirms it. Each change
// of the row is announced as an update of its message, once.
TEST_F(Diario, ElFalloTardioDeUnEnvioLoDejaAmbiguoYUnEcoTardioLoConfirma) {
  const std::string envio = "3EB0A8C2F1D94E7B6C5A0D12FF";
  base_prueba::crear_envio(*bd, "A", envio);
  diario.registros = {reg(1,
                          {{"key", {{"fromMe", true}, {"id", envio}, {"remoteJid", "34600111222@s.whatsapp.net"}}},
                           {"motivo", "Connection Closed"},
                           {"update", {{"status", 0}}}},
                          "update")};
  auto r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->actualizaciones.atendidas, 1u);
  EXPECT_EQ(filas("SELECT estado, last_error FROM lunvare_outbox")[0],
            (Json{{"estado", "ambiguous"},
                  {"last_error", "el canal avisó tarde de que el envío falló: Connection Closed"}}));
  ASSERT_EQ(emisor->emisiones.size(), 1u);
  EXPECT_EQ(emisor->emisiones[0].evento, "lunvare://transporte");
  EXPECT_EQ(emisor->emisiones[0].carga, aviso_de_envio("A", envio));
  diario.registros.push_back(reg(2, mensaje(envio, true)));
  r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ecos_confirmados, 1u);
  EXPECT_EQ(filas("SELECT estado FROM lunvare_outbox")[0]["estado"], "sent");
  // The failure read again moves nothing and says nothing; the echo is announced.
  ASSERT_EQ(emisor->emisiones.size(), 2u);
  EXPECT_EQ(emisor->emisiones[1].carga, aviso_de_envio("A", envio));
}

TEST_F(Diario, UnLoteDeEcoConfirmaLaFilaYReleidoNoCambiaNada) {
  base_prueba::crear_envio(*bd, "A", "ENV1");
  ok("UPDATE lunvare_outbox SET estado = 'ambiguous', last_error = 'sin respuesta'", Json::array());
  diario.registros = {reg(1, mensaje("ENV1", true))};
  auto r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->descartadas, 1u);
  EXPECT_EQ(r->ecos_confirmados, 1u);
  EXPECT_EQ(filas("SELECT estado, sent_at FROM lunvare_outbox")[0],
            (Json{{"estado", "sent"}, {"sent_at", kAhora}}));
  ASSERT_EQ(emisor->emisiones.size(), 1u);
  EXPECT_EQ(emisor->emisiones[0].carga, aviso_de_envio("A", "ENV1"));
  diario.confirmados.clear();  // the daemon hands the record out again
  r = pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->duplicadas, 1u);
  EXPECT_EQ(r->ecos_confirmados, 0u);
  EXPECT_EQ(emisor->emisiones.size(), 1u);
}

TEST_F(Diario, LosRegistrosDeUnAgenteBorradoVanALaCuarentena) {
  ok("UPDATE lunvare_canal SET agente_id = 'B', updated_at = ?1");
  ASSERT_TRUE(canal::sellar_epoca(*bd, 5, kAhora));  // A owned 1..5
  ok("DELETE FROM lunvare_agentes WHERE id = 'A'", Json::array());
  diario.registros = {reg(4, mensaje("WA1")), reg(5, mensaje("WA2")), reg(6, mensaje("WA3"))};
  auto r = pasada("B");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->en_cuarentena, 2u);
  EXPECT_EQ(r->insertadas, 1u);
  EXPECT_EQ(diario.confirmados, std::vector<std::uint64_t>{6});
  Json h = filas("SELECT agente_id, seq, clave, motivo FROM lunvare_inbox_huerfano ORDER BY seq");
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0], (Json{{"agente_id", "A"},
                        {"seq", 4},
                        {"clave", "WA1"},
                        {"motivo", "el agente de la época ya no existe"}}));
  // Read again: no second orphan row.
  diario.confirmados.clear();
  ASSERT_TRUE(pasada("B"));
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_inbox_huerfano"), 2);
}

TEST_F(Diario, FallosAntesYDespuesDeLosRegistros) {
  diario.falla_lectura = "el registro 3 del diario no abre";
  EXPECT_EQ(pasada().error(), "el registro 3 del diario no abre");
  diario.falla_lectura.reset();
  EXPECT_EQ(pasada("B").error(), "el dueño corriente no es el de la época abierta: B vs. A");

  diario.registros = {reg(1, mensaje("WA1"))};
  diario.falla_confirmar = "`confirmar`: el canal no responde";
  EXPECT_EQ(pasada().error(), "`confirmar`: el canal no responde");
  EXPECT_EQ(marca(), 0);
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_inbox"), 1);  // applied, not acknowledged
}

// With a media tray: a medium whose message is in the inbox is stored and named on its
// row; one that no row claims is stored and counted as such; both are acknowledged.
TEST_F(Diario, ConBandejaLosMediosSeGuardanYSeCuentan) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  CarpetaTemporal home;
  ::setenv("HOME", home.ruta().c_str(), 1);
  const std::string maestra = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  const auto canal_dir = home.ruta() / "Library/Application Support/com.brenu.tovikLunvare/canal";
  std::filesystem::create_directories(canal_dir / "medios");
  medio::BandejaMedios bandeja(canal_dir.string(),
                               *reposo::derivar_subclave(maestra, reposo::kPropositoSesionCanal), maestra);
  auto estacionar = [&](const std::string& clave, const std::string& archivo) {
    escribir_todo(home / "plano.tmp", "píxeles de " + clave);
    const std::string orden = herramientas::node() + " '" TL_ESTACIONAR "' '" + canal_dir.string() + "' '" + archivo +
                              "' " + bandeja.clave_sesion + " '" + (home / "plano.tmp").string() + "'";
    std::FILE* p = ::popen(orden.c_str(), "r");
    std::string salida;
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) salida += buf;
    EXPECT_EQ(p != nullptr ? ::pclose(p) : -1, 0) << orden;
    Json j = Json::parse(salida, nullptr, false);
    EXPECT_TRUE(j.is_object()) << salida;
    return Json{
        {"key", {{"id", clave}}},
        {"medio",
         {{"archivo", archivo}, {"bytes", j["bytes"]}, {"sha256", j["sha256"]}, {"mime", "image/jpeg"}}}};
  };
  // A medium is an image's (a message that carries a file).
  Json foto = mensaje("WA1");
  foto["message"] = {{"imageMessage", {{"mimetype", "image/jpeg"}}}};
  diario.registros = {reg(1, foto), reg(2, estacionar("WA1", "m1.bin"), "medio"),
                      reg(3, estacionar("WA-suelto", "m2.bin"), "medio")};
  auto r = aterrizaje::aplicar_eventos(*bd, diario, "A", kAhora, avisador, &bandeja);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->medios, 2u);
  EXPECT_EQ(r->medios_sin_fila, 1u);
  EXPECT_EQ(diario.confirmados, std::vector<std::uint64_t>{3});
  EXPECT_TRUE(filas("SELECT media_path FROM lunvare_inbox WHERE provider_event_id = 'WA1'")[0]["media_path"]
                  .is_string());
  EXPECT_FALSE(std::filesystem::exists(canal_dir / "medios" / "m1.bin"));
}

}  // namespace
