// The journal read again: every kind of record applied twice and three times, in each
// order the daemon can hand a batch out again (before its messages landed, after, across
// a restart, after a refused acknowledgement), ends as one application does.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "almacen/bitacora.h"
#include "almacen/reposo.h"
#include "canal/propiedad.h"
#include "canal_falso.h"
#include "entrada/aterrizaje.h"
#include "entrada/aterrizaje_diario.h"
#include "herramientas/base_migrada.h"
#include "herramientas/base_prueba.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/emisor_grabador.h"
#include "herramientas/requisitos.h"

namespace {

namespace fs = std::filesystem;
using base_prueba::kAhora;
using tl_db::Json;

// WhatsApp ids of real length (20 to 32 characters).
const std::string kM1 = "3EB0C767D26A1D2B5F8A";
const std::string kM2 = "BAE5F2A1C3D4E5F60718293A4B5C6D7E";
const std::string kM3 = "3A5F0C1E9B7D2A64F0E1C2D3";
const std::string kEco = "3EB0A8C2F1D94E7B6C5A0D12FF";
const std::string kTarde = "3EB0F1E2D3C4B5A697887766";
const std::string kDeZ = "3EB09A8B7C6D5E4F3A2B";
const std::string kCliente = "5491155550123@s.whatsapp.net";
const std::string kMaestra = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// A later pass's time, within the time an update waits for its message.
const std::string kOtraHora = "2026-12-15T21:00:30.000Z";

Json mensaje(const std::string& id, Json cuerpo, bool de_mi = false) {
  Json clave = {{"remoteJid", kCliente}, {"fromMe", de_mi}};
  if (!id.empty()) clave["id"] = id;
  return {{"key", clave}, {"message", std::move(cuerpo)}, {"messageTimestamp", 1765832400}, {"pushName", "Lucía"}};
}
Json texto(const std::string& id, bool de_mi = false) { return mensaje(id, {{"conversation", "hola " + id}}, de_mi); }
Json imagen(const std::string& id) {
  return mensaje(id, {{"imageMessage", {{"mimetype", "image/jpeg"}, {"caption", "mirá esto"}}}});
}
Json recibo(const std::string& id, Json estado) { return {{"key", {{"id", id}}}, {"update", {{"status", estado}}}}; }
Json edicion(const std::string& id, const std::string& nuevo) {
  return {{"key", {{"id", id}}},
          {"update", {{"message", {{"protocolMessage", {{"editedMessage", {{"conversation", nuevo}}}}}}}}}};
}

canal::RegistroDiario reg(std::uint64_t seq, Json record, std::string tipo = "notify") {
  return {seq, std::move(tipo), std::move(record)};
}

// One installation: its data folder under a HOME of its own, the database on a file
// (so a restart opens it again), the media tray, the daemon's journal and the notices.
class Instalacion {
 public:
  Instalacion() {
    ::setenv("HOME", home_.ruta().c_str(), 1);
    (void)bitacora::fijar_carpeta(datos());
    fs::create_directories(canal_dir() / "medios");
    abrir();
    static const auto lista = base_migrada::leer_migraciones();
    EXPECT_TRUE(lista) << lista.error();
    if (lista) EXPECT_TRUE(base_migrada::subir(*bd, *lista, 0, static_cast<int>(lista->size())));
    for (const char* a : {"A", "Z"}) base_prueba::crear_agente(*bd, a);
    // Z owned the channel up to seq 2 and was deleted since: its records are orphans.
    ok("INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'Z', ?1, ?1)");
    ok("UPDATE lunvare_canal SET agente_id = 'A', updated_at = ?1");
    EXPECT_TRUE(canal::sellar_epoca(*bd, 2, kAhora));
    ok("DELETE FROM lunvare_agentes WHERE id = 'Z'");
    base_prueba::crear_envio(*bd, "A", kEco);
    base_prueba::crear_envio(*bd, "A", kTarde);
  }

  fs::path datos() const { return home_.ruta() / "Library/Application Support/com.brenu.tovikLunvare"; }
  fs::path canal_dir() const { return datos() / "canal"; }

  // The process starts again: a new handle on the same file, a new tray.
  void abrir() {
    bd.reset();
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open_v2((datos() / "lunvare.db").c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr),
              SQLITE_OK);
    EXPECT_TRUE(tl_db::ejecutar(c, "PRAGMA foreign_keys = ON"));
    bd = std::make_shared<tl_db::Db>((datos() / "lunvare.db").string(), c);
    bandeja = std::make_unique<medio::BandejaMedios>(
        canal_dir().string(), *reposo::derivar_subclave(kMaestra, reposo::kPropositoSesionCanal), kMaestra);
  }

  void ok(const std::string& sql, Json params = Json()) {
    if (params.is_null()) params = sql.find('?') != std::string::npos ? Json::array({kAhora}) : Json::array();
    auto r = bd->ejecutar(sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  Json filas(const std::string& sql) {
    auto r = bd->consultar(sql);
    EXPECT_TRUE(r) << sql << ": " << r.error();
    return r ? *r : Json::array();
  }

  // Parks `plano` as the daemon does (node:crypto, the daemon's name for the file) and
  // gives the "medio" record that announces it.
  Json estacionar(const std::string& id, const std::string& plano, const std::string& archivo = "") {
    const std::string nombre =
        !archivo.empty() ? archivo : "m-" + plataforma::sha256_hex(reposo::como_bytes(id)).substr(0, 24) + "-5a6b7c8d.jpg";
    const fs::path origen = home_.ruta() / "plano.tmp";
    herramientas::escribir_todo(origen, plano);
    const std::string orden = herramientas::node() + " '" TL_ESTACIONAR "' '" + canal_dir().string() + "' '" + nombre +
                              "' " + bandeja->clave_sesion + " '" + origen.string() + "'";
    std::FILE* p = ::popen(orden.c_str(), "r");
    std::string salida;
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) salida += buf;
    EXPECT_EQ(p != nullptr ? ::pclose(p) : -1, 0) << orden;
    Json j = Json::parse(salida, nullptr, false);
    EXPECT_TRUE(j.is_object()) << salida;
    return {{"key", {{"id", id}}},
            {"medio", {{"archivo", nombre}, {"bytes", j["bytes"]}, {"sha256", j["sha256"]}, {"mime", "image/jpeg"}}}};
  }

  plataforma::Resultado<aterrizaje::ResumenDiario> pasada(const std::string& ahora = kAhora, bool con_bandeja = true) {
    return aterrizaje::aplicar_eventos(*bd, diario, "A", ahora, avisador, con_bandeja ? bandeja.get() : nullptr);
  }
  void aterrizar() {
    auto r = aterrizaje::aterrizar_lote(*bd, "A", kAhora, avisador, aterrizaje::generador_del_sistema());
    ASSERT_TRUE(r) << r.error();
  }
  bool todo_confirmado() const {
    return !diario.registros.empty() && !diario.confirmados.empty() &&
           diario.confirmados.back() == diario.registros.back().seq;
  }
  // Passes and landings until the journal is acknowledged to its end, as the pump's
  // cycles would do them.
  void hasta_el_final(const std::string& ahora = kAhora) {
    for (int i = 0; i < 8 && !todo_confirmado(); ++i) {
      auto r = pasada(ahora);
      ASSERT_TRUE(r) << r.error();
      aterrizar();
    }
    ASSERT_TRUE(todo_confirmado());
    aterrizar();
  }

  // What the records leave, with ids and paths reduced to what is the same in any
  // installation, and without the pass's own time stamps (the time of the pass that
  // applied a receipt or an edit).
  Json estado() {
    auto nombre = [](const Json& v) { return v.is_string() ? Json(fs::path(v.get<std::string>()).filename().string()) : v; };
    Json e;
    e["inbox"] = filas(
        "SELECT agente_id, provider_event_id, estado, attempts, from_me, media_path, media_mime, media_size, "
        "media_sha256, mensaje_id IS NOT NULL AS con_mensaje FROM lunvare_inbox ORDER BY agente_id, provider_event_id");
    for (auto& f : e["inbox"]) f["media_path"] = nombre(f["media_path"]);
    e["mensajes"] = filas(
        "SELECT provider_message_id, direction, status, message_type, content, media_path, media_mime, media_size, "
        "media_sha256, orden, edited_at IS NOT NULL AS editado, metadata FROM lunvare_mensajes "
        "ORDER BY provider_message_id, content");
    for (auto& f : e["mensajes"]) {
      f["media_path"] = nombre(f["media_path"]);
      if (f["metadata"].is_string()) {
        Json m = Json::parse(f["metadata"].get<std::string>());
        m.erase("delivery_timestamp");
        m.erase("edited_at");
        f["metadata"] = m;
      }
    }
    e["outbox"] = filas("SELECT id, estado, attempts, last_error, provider_message_id FROM lunvare_outbox ORDER BY id");
    e["huerfanos"] = filas("SELECT agente_id, seq, clave, tipo, motivo FROM lunvare_inbox_huerfano ORDER BY seq");
    e["contactos"] = filas("SELECT count(*) AS n FROM lunvare_contactos")[0]["n"];
    e["conversaciones"] = filas("SELECT count(*) AS n FROM lunvare_conversaciones")[0]["n"];
    e["marca"] = filas("SELECT seq_confirmado FROM lunvare_canal")[0]["seq_confirmado"];
    for (const char* carpeta : {"medios", "canal/medios"}) {
      Json lista = Json::array();
      std::error_code ec;
      for (const auto& a : fs::directory_iterator(datos() / carpeta, ec)) lista.push_back(a.path().filename().string());
      std::sort(lista.begin(), lista.end());
      e[carpeta] = lista;
    }
    // A message is announced once, when it lands, however often its record is read.
    std::int64_t nuevos = 0;
    for (const auto& x : emisor->emisiones) nuevos += x.carga.contains("clase") ? 0 : 1;
    e["avisos_de_mensaje_nuevo"] = nuevos;
    return e;
  }

  herramientas::CarpetaTemporal home_{"tl-releido"};
  std::shared_ptr<tl_db::Db> bd;
  std::unique_ptr<medio::BandejaMedios> bandeja;
  std::atomic<std::uint64_t> avisos{0};
  std::shared_ptr<EmisorGrabador> emisor = std::make_shared<EmisorGrabador>();
  bombeo::Avisador avisador{emisor, avisos};
  DiarioFalso diario;
};

// Every kind of record in one journal, as the daemon writes them.
void diario_de_todas_las_clases(Instalacion& i) {
  i.diario.registros = {
      reg(1, texto(kDeZ)),                               // an orphan (Z's epoch)
      reg(2, recibo(kDeZ, 3), "update"),                 // another orphan
      reg(3, texto(kM1)),                                // a text
      reg(4, recibo(kM1, "delivery_ack"), "update"),     // its receipt, before it landed
      reg(5, imagen(kM2)),                               // an image
      reg(6, i.estacionar(kM2, "foto " + std::string(4000, 'f')), "medio"),  // and its medium
      reg(7, edicion(kM1, "hola, corregido"), "update"),  // an edit
      reg(8, texto(kM3), "append"),                      // history: kept, never landed
      reg(9, texto(kEco, true)),                         // the echo of our own send
      reg(10,
          {{"key", {{"fromMe", true}, {"id", kTarde}, {"remoteJid", kCliente}}},
           {"motivo", "Connection Closed"},
           {"update", {{"status", 0}}}},
          "update"),                                     // a send that failed late
      reg(11, texto("")),                                // no WhatsApp id: a digest key
  };
}

enum class Entre { Nada, Aterrizar, Reiniciar, ConfirmarRechazado };

TEST(DiarioReleido, CadaClaseDosYTresVecesEnCadaOrdenQuedaComoUnaVez) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  Json una_vez;
  {
    Instalacion i;
    diario_de_todas_las_clases(i);
    i.hasta_el_final();
    una_vez = i.estado();
  }
  // What one application leaves: every message once, with its receipt, edit and image.
  ASSERT_EQ(una_vez["avisos_de_mensaje_nuevo"], 3) << una_vez.dump(1);
  ASSERT_EQ(una_vez["medios"].size(), 1u) << una_vez.dump(1);
  ASSERT_EQ(una_vez["canal/medios"], Json::array());
  // The orphan's receipt shares its message's event key: the quarantine keeps one row
  // per key of the vanished agent.
  ASSERT_EQ(una_vez["huerfanos"].size(), 1u);
  ASSERT_EQ(una_vez["marca"], 11);
  for (const auto& m : una_vez["mensajes"]) {
    if (m["provider_message_id"] == kM1) {
      EXPECT_EQ(m["content"], "hola, corregido");
      EXPECT_EQ(m["metadata"]["delivery_status"], "delivered");
    }
    if (m["provider_message_id"] == kM2) EXPECT_TRUE(m["media_path"].is_string()) << m;
  }
  for (const auto& o : una_vez["outbox"])
    EXPECT_EQ(o["estado"], o["provider_message_id"] == kEco ? "sent" : "ambiguous") << o;

  const struct {
    Entre entre;
    const char* nombre;
  } ordenes[] = {{Entre::Nada, "antes de aterrizar"},
                 {Entre::Aterrizar, "después de aterrizar"},
                 {Entre::Reiniciar, "tras reiniciar"},
                 {Entre::ConfirmarRechazado, "tras un confirmar rechazado"}};
  for (const auto& orden : ordenes) {
    for (int veces : {2, 3}) {
      SCOPED_TRACE(std::string(orden.nombre) + ", " + std::to_string(veces) + " veces");
      Instalacion i;
      diario_de_todas_las_clases(i);
      for (int vez = 1; vez < veces; ++vez) {
        if (orden.entre == Entre::ConfirmarRechazado) i.diario.falla_confirmar = "el canal rechazó `confirmar`: simulado";
        auto r = i.pasada(vez == 1 ? kAhora : kOtraHora);
        if (orden.entre == Entre::ConfirmarRechazado) {
          EXPECT_EQ(r.error(), "el canal rechazó `confirmar`: simulado");
        } else {
          ASSERT_TRUE(r) << r.error();
        }
        i.diario.falla_confirmar.reset();
        if (orden.entre == Entre::Aterrizar) i.aterrizar();
        if (orden.entre == Entre::Reiniciar) i.abrir();
        i.diario.confirmados.clear();  // the daemon hands the whole batch out again
      }
      i.hasta_el_final(kOtraHora);
      EXPECT_EQ(i.estado(), una_vez);
    }
  }
}

}  // namespace
