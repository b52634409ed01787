// The journal read again: every kind of record applied twice and three times, in each
// order the daemon can hand a batch out again (before its messages landed, after, across
// a restart, after a refused acknowledgement), ends as one application does. And what
// can never apply: every kind of record that fails for good is set aside, visibly, and
// acknowledged past; one that fails for a passing reason holds the journal until it
// applies.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/bitacora.h"
#include "almacen/medio.h"
#include "almacen/reposo.h"
#include "canal/propiedad.h"
#include "canal_falso.h"
#include "entrada/aterrizaje.h"
#include "entrada/aterrizaje_diario.h"
#include "herramientas/archivos_raros.h"
#include "herramientas/base_migrada.h"
#include "herramientas/base_prueba.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/emisor_grabador.h"
#include "herramientas/requisitos.h"

namespace {

namespace fs = std::filesystem;
using base_prueba::hora;
using base_prueba::kAhora;
using base_prueba::kFinDeLaEspera;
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
  return {seq, std::move(tipo), std::move(record), {}};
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
    if (lista) {
      EXPECT_TRUE(base_migrada::subir(*bd, *lista, 0, static_cast<int>(lista->size())));
    }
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
    conexion = c;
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

  // The daemon's name for the parked file of a message's medium.
  static std::string nombre_estacionado(const std::string& id) {
    return "m-" + plataforma::sha256_hex(reposo::como_bytes(id)).substr(0, 24) + "-5a6b7c8d.jpg";
  }
  fs::path estacionado(const std::string& id) const { return canal_dir() / "medios" / nombre_estacionado(id); }
  // Where the media store keeps its copy of a message's image.
  fs::path copia(const std::string& id) const { return datos() / "medios" / medio::nombre_guardado(id, "image/jpeg"); }

  // Parks `plano` as the daemon does (node:crypto, the daemon's name for the file) and
  // gives the "medio" record that announces it.
  Json estacionar(const std::string& id, const std::string& plano, const std::string& archivo = "") {
    const std::string nombre = !archivo.empty() ? archivo : nombre_estacionado(id);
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
    if (sin_leer_medios_del_inbox) sqlite3_set_authorizer(conexion, negar_medios_del_inbox, nullptr);
    auto r = aterrizaje::aplicar_eventos(*bd, diario, "A", ahora, avisador, con_bandeja ? bandeja.get() : nullptr);
    sqlite3_set_authorizer(conexion, nullptr, nullptr);
    return r;
  }
  void aterrizar(const std::string& ahora = kAhora) {
    auto r = aterrizaje::aterrizar_lote(*bd, "A", ahora, avisador, aterrizaje::generador_del_sistema());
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

  // The engine refuses, while a pass runs, every statement of the pass itself that reads
  // the inbox's media (the media store's row lookup first), as it would refuse one
  // under a lock or out of memory; the landing after the pass reads them as usual.
  static int negar_medios_del_inbox(void*, int accion, const char* tabla, const char* columna, const char*,
                                    const char* disparador_o_vista) {
    const bool medio = accion == SQLITE_READ && disparador_o_vista == nullptr && tabla != nullptr &&
                       columna != nullptr && std::string_view(tabla) == "lunvare_inbox" &&
                       std::string_view(columna) == "media_path";
    return medio ? SQLITE_DENY : SQLITE_OK;
  }

  herramientas::CarpetaTemporal home_{"tl-releido"};
  std::shared_ptr<tl_db::Db> bd;
  sqlite3* conexion = nullptr;  // bd's own handle
  bool sin_leer_medios_del_inbox = false;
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
    if (m["provider_message_id"] == kM2) {
      EXPECT_TRUE(m["media_path"].is_string()) << m;
    }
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

// The records as the client reads them out of a reply line whose batch is `lote`
// (the text of the `eventos` array).
std::vector<canal::RegistroDiario> de_linea(const std::string& lote) {
  auto respuesta = canal::leer_json_linea("{\"eventos\":" + lote + "}");
  EXPECT_TRUE(respuesta);
  auto leidos = respuesta ? canal::leer_lote(*respuesta) : plataforma::fallo("no es JSON");
  EXPECT_TRUE(leidos) << (leidos ? "" : leidos.error());
  return leidos ? *leidos : std::vector<canal::RegistroDiario>{};
}
// One record, whose `record` stands in the line as `record`.
canal::RegistroDiario uno_de_linea(std::uint64_t seq, const std::string& tipo, const std::string& record) {
  auto r = de_linea("[{\"seq\":" + std::to_string(seq) + ",\"tipo\":\"" + tipo + "\",\"record\":" + record + "}]");
  EXPECT_EQ(r.size(), 1u);
  return r.size() == 1u ? r[0] : canal::RegistroDiario{};
}

// A record as the client reads it out of the daemon's reply, its message nested
// `niveles` objects deep.
canal::RegistroDiario hondo(std::uint64_t seq, const std::string& tipo, std::size_t niveles) {
  std::string abre, cierra;
  for (std::size_t n = 0; n < niveles; ++n) {
    abre += "{\"m\":";
    cierra += "}";
  }
  return uno_de_linea(seq, tipo,
                      "{\"key\":{\"id\":\"" + kM2 + "\",\"remoteJid\":\"" + kCliente + "\"},\"message\":" + abre +
                          "1" + cierra + "}");
}

// A record whose text the JSON reader refuses (a number past any double), as the
// client reads it.
canal::RegistroDiario ilegible(std::uint64_t seq, const std::string& tipo) {
  return uno_de_linea(seq, tipo,
                      "{\"key\":{\"id\":\"" + kM2 + "\",\"remoteJid\":\"" + kCliente +
                          "\"},\"messageTimestamp\":1e400}");
}

std::string leer(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The landed messages' provider ids.
std::vector<std::string> aterrizados(Instalacion& i) {
  std::vector<std::string> ids;
  for (const auto& f : i.filas("SELECT provider_message_id FROM lunvare_mensajes ORDER BY provider_message_id"))
    if (f["provider_message_id"].is_string()) ids.push_back(f["provider_message_id"]);
  return ids;
}

bool contiene(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

TEST(DiarioReleido, LoQueNuncaSeAplicaQuedaApartadoALaVistaYElDiarioSigue) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  // Each case: the record at seq 5, after a text (3) and an image (4) of the customer's
  // and before another text (6), and the failure it is set aside with.
  struct Caso {
    const char* nombre;
    std::function<canal::RegistroDiario(Instalacion&)> registro;
    std::string motivo;  // exact, or a prefix when it ends in "…"
  };
  auto medio_con = [](std::function<void(Json&, Instalacion&)> cambio) {
    return [cambio](Instalacion& i) {
      Json m = i.estacionar(kM2, "foto " + std::string(3000, 'x'));
      cambio(m, i);
      return reg(5, std::move(m), "medio");
    };
  };
  const std::string archivo = Instalacion::nombre_estacionado(kM2);
  const Caso casos[] = {
      {"medio sin `medio`", [](Instalacion&) { return reg(5, {{"key", {{"id", kM2}}}}, "medio"); },
       "medio 5: el registro de medio vino sin `medio`"},
      {"medio sin `key.id`", medio_con([](Json& m, Instalacion&) { m.erase("key"); }),
       "medio 5: el registro de medio no trae `key.id`"},
      {"medio con `key.id` en blanco", medio_con([](Json& m, Instalacion&) { m["key"]["id"] = " \t"; }),
       "medio 5: el registro de medio no trae `key.id`"},
      {"medio sin bytes", medio_con([](Json& m, Instalacion&) { m["medio"]["bytes"] = 0; }),
       "medio 5: el medio vino sin `bytes`"},
      {"sha256 en mayúsculas",
       medio_con([](Json& m, Instalacion&) { m["medio"]["sha256"] = std::string(64, 'A'); }),
       "medio 5: el sha256 del medio no son 64 hexadecimales en minúscula"},
      {"medio sin mime", medio_con([](Json& m, Instalacion&) { m["medio"]["mime"] = "  "; }),
       "medio 5: el medio vino sin `mime`"},
      {"nombre que sale de la carpeta", medio_con([](Json& m, Instalacion&) { m["medio"]["archivo"] = "../lunvare.db"; }),
       "medio 5: nombre de medio inválido: ../lunvare.db"},
      {"más que el techo",
       medio_con([](Json& m, Instalacion&) { m["medio"]["bytes"] = medio::kTechoBytes + 1; }),
       "medio 5: el medio " + archivo + " declara 5242881 bytes, más que el techo"},
      {"nunca estacionado",
       medio_con([&](Json&, Instalacion& i) { fs::remove(i.canal_dir() / "medios" / archivo); }),
       "medio 5: el medio " + archivo + " no está estacionado: No such file or directory"},
      {"no cierra su huella",
       medio_con([](Json& m, Instalacion&) { m["medio"]["sha256"] = std::string(64, 'c'); }),
       "medio 5: el medio " + archivo + " no cierra su huella"},
      {"dice otro largo",
       medio_con([](Json& m, Instalacion&) { m["medio"]["bytes"] = m["medio"]["bytes"].get<int>() + 1; }),
       "medio 5: el medio " + archivo + " dice 3006 bytes y trae 3005"},
      {"sobre que no abre",
       medio_con([&](Json&, Instalacion& i) { herramientas::escribir_todo(i.canal_dir() / "medios" / archivo, std::string(200, 'z')); }),
       "medio 5: …"},
      {"pesa más en disco",
       medio_con([&](Json&, Instalacion& i) {
         fs::resize_file(i.canal_dir() / "medios" / archivo, medio::kTechoDiscoBytes + 1);
       }),
       "medio 5: el medio " + archivo + " pesa 5243905 bytes en disco"},
      {"mensaje anidado de más", [](Instalacion&) { return hondo(5, "notify", 200); },
       "evento 5: el registro 5 del diario anida más de 128 niveles"},
      {"historial anidado de más", [](Instalacion&) { return hondo(5, "append", 200); },
       "evento 5: el registro 5 del diario anida más de 128 niveles"},
      {"recibo anidado de más", [](Instalacion&) { return hondo(5, "update", 200); },
       "actualizacion 5: el registro 5 del diario anida más de 128 niveles"},
      {"medio anidado de más", [](Instalacion&) { return hondo(5, "medio", 200); },
       "medio 5: el registro 5 del diario anida más de 128 niveles"},
      // Deep enough to overflow the stack of any walk or copy that recursed.
      {"diez mil niveles", [](Instalacion&) { return hondo(5, "notify", 10000); },
       "evento 5: el registro 5 del diario anida más de 128 niveles"},
      // Text the JSON reader refuses, of each kind: set aside alone, kept as its text.
      {"mensaje ilegible", [](Instalacion&) { return ilegible(5, "notify"); },
       "evento 5: el registro 5 del diario no es JSON legible"},
      {"recibo ilegible", [](Instalacion&) { return ilegible(5, "update"); },
       "actualizacion 5: el registro 5 del diario no es JSON legible"},
      {"medio ilegible", [](Instalacion&) { return ilegible(5, "medio"); },
       "medio 5: el registro 5 del diario no es JSON legible"},
      {"clase ilegible",
       [](Instalacion&) {
         return de_linea("[{\"seq\":5,\"tipo\":\"upd\x01\",\"record\":{\"key\":{\"id\":\"" + kM2 + "\"}}}]")[0];
       },
       "evento 5: el registro 5 del diario no es JSON legible"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Instalacion i;
    i.diario.registros = {reg(3, texto(kM1)), reg(4, imagen(kM2)), caso.registro(i), reg(6, texto(kM3))};
    i.hasta_el_final();
    const Json apartados = i.filas("SELECT agente_id, seq, tipo, motivo, payload FROM lunvare_inbox_huerfano");
    ASSERT_EQ(apartados.size(), 1u) << apartados.dump(1);
    const Json& a = apartados[0];
    EXPECT_EQ(a["agente_id"], "A");
    EXPECT_EQ(a["seq"], 5);
    EXPECT_EQ(a["tipo"], i.diario.registros[2].tipo);
    const std::string motivo = a["motivo"];
    if (caso.motivo.ends_with("…"))
      EXPECT_TRUE(motivo.starts_with(caso.motivo.substr(0, caso.motivo.size() - 3)) && motivo.size() > 10) << motivo;
    else
      EXPECT_EQ(motivo, caso.motivo);
    // Kept whole, as it came (a record too deep to keep is kept as nothing).
    EXPECT_EQ(Json::parse(a["payload"].get<std::string>()), i.diario.registros[2].record);
    // Acknowledged past, and the customer's text after it landed.
    EXPECT_EQ(i.diario.confirmados.back(), 6u);
    EXPECT_EQ(i.filas("SELECT seq_confirmado FROM lunvare_canal")[0]["seq_confirmado"], 6);
    const auto ids = aterrizados(i);
    for (const auto& id : {kM1, kM3})
      EXPECT_TRUE(contiene(ids, id)) << id << i.filas("SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
    // The image whose medium never came is kept in the inbox (landing holds an image
    // bubble back until it has its file), waiting for it without spending attempts.
    const std::string su_fila = "SELECT estado, attempts FROM lunvare_inbox WHERE provider_event_id = '" + kM2 + "'";
    EXPECT_EQ(i.filas(su_fila), Json::parse(R"([{"estado":"pending","attempts":0}])"));
    // Told in the event log.
    const std::string log = leer(i.datos() / "e7c_bitacora.log");
    EXPECT_NE(log.find("registro_apartado"), std::string::npos) << log;
    EXPECT_NE(log.find("seq=5"), std::string::npos) << log;
    // Read again (an acknowledgement the daemon lost): set aside once, told once.
    i.diario.confirmados.clear();
    auto r = i.pasada(kOtraHora);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->apartados, 1u);
    EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_inbox_huerfano")[0]["n"], 1);
    const std::string log2 = leer(i.datos() / "e7c_bitacora.log");
    EXPECT_EQ(log2.find("registro_apartado", log2.find("registro_apartado") + 1), std::string::npos);
    // Past the wait for its file the image is given up, visibly, after its five tries.
    for (int intento = 0; intento < 5; ++intento) i.aterrizar(kFinDeLaEspera);
    EXPECT_EQ(i.filas(su_fila), Json::parse(R"([{"estado":"failed","attempts":5}])"));
    EXPECT_FALSE(contiene(aterrizados(i), kM2));
  }
}

TEST(DiarioReleido, UnaFallaQuePuedePasarDetieneElDiarioHastaQueElRegistroSeAplica) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  // Each case: a journal, a fault of the database, the files or the program (not of the
  // record), the failure the pass stops with, the record it holds at, and what shows
  // that record applied once the fault is gone. The faults work as root too (mode bits
  // stop no root): a folder where a file is expected, a trigger, the engine refusing.
  using Reparar = std::function<void()>;
  struct Caso {
    const char* nombre;
    std::function<std::vector<canal::RegistroDiario>(Instalacion&)> diario;
    std::function<Reparar(Instalacion&)> averiar;  // puts the fault in place, gives back its removal
    std::string prefijo;   // the pass's failure begins so
    std::uint64_t seq;     // the record held
    std::string aplicado;  // counts 1 once that record has applied
    bool sin_bandeja = false;
  };
  const std::string aborta = " BEGIN SELECT RAISE(ABORT, 'database is locked'); END";
  auto disparador = [&](std::string cuando) {
    return [sql = "CREATE TRIGGER falla " + std::move(cuando) + aborta](Instalacion& i) -> Reparar {
      i.ok(sql, Json::array());
      return [&i] { i.ok("DROP TRIGGER falla", Json::array()); };
    };
  };
  // A folder (not empty) in the place of a file of the installation.
  auto carpeta_en_lugar_de = [](std::function<fs::path(Instalacion&)> donde) {
    return [donde](Instalacion& i) -> Reparar { return herramientas::carpeta_en_lugar_de(donde(i)); };
  };
  auto cuenta = [](const std::string& sql) { return "SELECT count(*) AS n FROM " + sql; };
  auto imagen_y_medio = [](Instalacion& i) {
    return std::vector{reg(3, imagen(kM2)), reg(4, i.estacionar(kM2, "foto " + std::string(2000, 'f')), "medio"),
                       reg(5, texto(kM3))};
  };
  const std::string imagen_con_su_medio =
      cuenta("lunvare_mensajes WHERE provider_message_id = '" + kM2 + "' AND media_path IS NOT NULL");
  const std::string archivo = Instalacion::nombre_estacionado(kM2);
  const Caso casos[] = {
      {"un mensaje que no entra en el inbox",
       [](Instalacion&) { return std::vector{reg(3, texto(kM1)), reg(4, texto(kM2)), reg(5, texto(kM3))}; },
       disparador("BEFORE INSERT ON lunvare_inbox WHEN NEW.provider_event_id = '" + kM2 + "'"),
       "evento 4: lunvare_inbox: ", 4, cuenta("lunvare_mensajes WHERE provider_message_id = '" + kM2 + "'")},
      {"un historial que no entra en el inbox",
       [](Instalacion&) { return std::vector{reg(3, texto(kM1)), reg(4, texto(kM2), "append"), reg(5, texto(kM3))}; },
       disparador("BEFORE INSERT ON lunvare_inbox WHEN NEW.provider_event_id = '" + kM2 + "'"),
       "evento 4: lunvare_inbox: ", 4,
       cuenta("lunvare_inbox WHERE provider_event_id = '" + kM2 + "' AND estado = 'discarded'")},
      {"un recibo que no se escribe",
       [](Instalacion&) {
         return std::vector{reg(3, texto(kM1)), reg(4, recibo(kM1, "read"), "update"), reg(5, texto(kM3))};
       },
       disparador("BEFORE UPDATE ON lunvare_mensajes WHEN NEW.metadata LIKE '%delivery_status%'"),
       "actualizacion 4: ", 4,
       cuenta("lunvare_mensajes WHERE provider_message_id = '" + kM1 + "' AND metadata LIKE '%delivery_status%'")},
      {"una edición que no se escribe",
       [](Instalacion&) {
         return std::vector{reg(3, texto(kM1)), reg(4, edicion(kM1, "hola, corregido"), "update"), reg(5, texto(kM3))};
       },
       disparador("BEFORE UPDATE ON lunvare_mensajes WHEN NEW.edited_at IS NOT NULL"), "actualizacion 4: ", 4,
       cuenta("lunvare_mensajes WHERE provider_message_id = '" + kM1 + "' AND content = 'hola, corregido'")},
      {"un fallo tardío que no marca su envío",
       [](Instalacion&) {
         return std::vector{reg(3, texto(kM1)),
                            reg(4,
                                {{"key", {{"fromMe", true}, {"id", kTarde}, {"remoteJid", kCliente}}},
                                 {"motivo", "Connection Closed"},
                                 {"update", {{"status", 0}}}},
                                "update"),
                            reg(5, texto(kM3))};
       },
       disparador("BEFORE UPDATE ON lunvare_outbox WHEN NEW.estado = 'ambiguous'"), "actualizacion 4: fallo tardío ",
       4, cuenta("lunvare_outbox WHERE provider_message_id = '" + kTarde + "' AND estado = 'ambiguous'")},
      {"un eco que no confirma su envío",
       [](Instalacion&) { return std::vector{reg(3, texto(kM1)), reg(4, texto(kEco, true)), reg(5, texto(kM3))}; },
       disparador("BEFORE UPDATE ON lunvare_outbox"), "eco 4: ", 4,
       cuenta("lunvare_outbox WHERE provider_message_id = '" + kEco + "' AND estado = 'sent'")},
      {"un medio que su fila no toma", imagen_y_medio,
       disparador("BEFORE UPDATE OF media_path ON lunvare_inbox WHEN NEW.media_path IS NOT NULL"),
       "medio 4: medio " + kM2 + ": ", 4, imagen_con_su_medio},
      {"un medio cuya fila no se puede buscar", imagen_y_medio,
       [](Instalacion& i) -> Reparar {
         i.sin_leer_medios_del_inbox = true;
         return [&i] { i.sin_leer_medios_del_inbox = false; };
       },
       "medio 4: medio " + kM2 + " (fila): ", 4, imagen_con_su_medio},
      {"un medio estacionado que no se deja leer", imagen_y_medio,
       [](Instalacion& i) -> Reparar { return herramientas::arrendado(i.estacionado(kM2)); },
       "medio 4: el medio " + archivo + " no se pudo leer: Resource temporarily unavailable", 4,
       imagen_con_su_medio},
      {"un medio que el contenedor no toma", imagen_y_medio,
       carpeta_en_lugar_de([](Instalacion& i) { return i.copia(kM2); }), "medio 4: no se pudo mover ", 4,
       imagen_con_su_medio},
      // A medium stored before its message's row came (no row named it) whose record is
      // read again, its parked file gone: the stored copy stands in for it, and a copy
      // that cannot be looked at now is no proof that the medium was never parked.
      {"un medio cuya copia guardada no se deja leer",
       [](Instalacion& i) {
         return std::vector{reg(3, i.estacionar(kM2, "foto " + std::string(2000, 'g')), "medio"), reg(4, imagen(kM2)),
                            reg(5, texto(kM3))};
       },
       [&](Instalacion& i) -> Reparar {
         i.diario.falla_confirmar = "el canal rechazó `confirmar`: simulado";
         auto primera = i.pasada();
         EXPECT_FALSE(primera);
         i.diario.falla_confirmar.reset();
         EXPECT_FALSE(fs::exists(i.estacionado(kM2)));
         EXPECT_TRUE(fs::is_regular_file(i.copia(kM2)));
         // The container's folder is no folder now (a folder in the place of the copy
         // would be no copy of this record's, for good).
         const fs::path carpeta = i.copia(kM2).parent_path(), aparte = carpeta.string() + ".aparte";
         fs::rename(carpeta, aparte);
         std::ofstream(carpeta) << "no soy una carpeta";
         return [carpeta, aparte] {
           fs::remove(carpeta);
           fs::rename(aparte, carpeta);
         };
       },
       "medio 3: el medio " + archivo + " no está estacionado y no se pudo buscar su copia guardada: ", 3,
       imagen_con_su_medio},
      {"un medio sin bandeja", imagen_y_medio, nullptr, "medio 4: este drenaje no tiene bandeja de medios", 4,
       imagen_con_su_medio, true},
      {"un huérfano que no entra en cuarentena",
       [](Instalacion&) { return std::vector{reg(1, texto(kDeZ)), reg(3, texto(kM1))}; },
       disparador("BEFORE INSERT ON lunvare_inbox_huerfano"), "huérfano 1: cuarentena de Z en 1: ", 1,
       cuenta("lunvare_inbox_huerfano WHERE seq = 1 AND agente_id = 'Z'")},
      {"un registro que no se puede apartar",
       [](Instalacion&) {
         return std::vector{reg(3, texto(kM1)), reg(4, {{"key", {{"id", kM2}}}}, "medio"), reg(5, texto(kM3))};
       },
       disparador("BEFORE INSERT ON lunvare_inbox_huerfano"), "medio 4: apartar 4 de A: ", 4,
       cuenta("lunvare_inbox_huerfano WHERE seq = 4")},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Instalacion i;
    i.diario.registros = caso.diario(i);
    Reparar reparar = caso.averiar ? caso.averiar(i) : Reparar([] {});
    // The pump's cycles: the pass fails at the record, every time, and holds there.
    std::string falla;
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
      auto r = i.pasada(kAhora, !caso.sin_bandeja);
      if (!r) falla = r.error();
      i.aterrizar();
    }
    EXPECT_TRUE(falla.starts_with(caso.prefijo)) << falla;
    EXPECT_TRUE(i.diario.confirmados.empty() || i.diario.confirmados.back() < caso.seq);
    EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_inbox_huerfano WHERE motivo <> '" +
                      std::string(canal::kMotivoHuerfano) + "'")[0]["n"],
              0);
    EXPECT_EQ(i.filas(caso.aplicado)[0]["n"], 0);
    // The fault passes: the record applies, and the journal goes on to its end.
    reparar();
    i.hasta_el_final(kOtraHora);
    EXPECT_EQ(i.filas(caso.aplicado)[0]["n"], 1);
    EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_inbox_huerfano WHERE motivo <> '" +
                      std::string(canal::kMotivoHuerfano) + "'")[0]["n"],
              caso.nombre == std::string("un registro que no se puede apartar") ? 1 : 0);
    EXPECT_TRUE(contiene(aterrizados(i), kM3) || caso.seq == 1);
  }
}

// The daemon journals an image's message first and its medium once the download ends:
// a download of 30 s holds the image back (and nothing behind it), then it lands once,
// with its file and its caption.
TEST(DiarioReleido, UnaImagenCuyoMedioTardaAterrizaUnaVezConSuArchivo) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  Instalacion i;
  i.diario.registros = {reg(3, imagen(kM2)), reg(4, texto(kM3))};
  const std::string su_fila = "SELECT estado, attempts, last_error FROM lunvare_inbox WHERE provider_event_id = '" +
                              kM2 + "'";
  for (int s = 0; s < 30; ++s) {
    SCOPED_TRACE(s);
    auto r = i.pasada(hora(s));
    ASSERT_TRUE(r) << r.error();
    i.aterrizar(hora(s));
    EXPECT_EQ(i.filas(su_fila), Json::parse(R"([{"estado":"pending","attempts":0,"last_error":null}])"));
  }
  EXPECT_EQ(aterrizados(i), std::vector<std::string>{kM3});
  EXPECT_EQ(i.diario.confirmados.back(), 4u);

  i.diario.registros.push_back(reg(5, i.estacionar(kM2, "foto " + std::string(3000, 't')), "medio"));
  auto r = i.pasada(hora(30));
  ASSERT_TRUE(r) << r.error();
  i.aterrizar(hora(30));
  EXPECT_EQ(i.filas(su_fila), Json::parse(R"([{"estado":"done","attempts":1,"last_error":null}])"));
  const Json img = i.filas("SELECT message_type, content, media_path, media_mime, media_size FROM lunvare_mensajes "
                           "WHERE provider_message_id = '" + kM2 + "'");
  ASSERT_EQ(img.size(), 1u) << img;
  EXPECT_EQ(img[0]["message_type"], "image");
  EXPECT_EQ(img[0]["content"], "mirá esto");
  EXPECT_EQ(img[0]["media_mime"], "image/jpeg");
  EXPECT_EQ(img[0]["media_size"], 3005);
  ASSERT_TRUE(img[0]["media_path"].is_string()) << img;
  EXPECT_EQ(fs::path(img[0]["media_path"].get<std::string>()).filename(), i.copia(kM2).filename());
  EXPECT_TRUE(fs::is_regular_file(i.copia(kM2)));
  EXPECT_FALSE(fs::exists(i.estacionado(kM2)));
  // Once: later passes, past the wait too, add nothing and announce nothing more.
  i.aterrizar(hora(31));
  i.aterrizar(kFinDeLaEspera);
  const Json e = i.estado();
  EXPECT_EQ(aterrizados(i), (std::vector<std::string>{kM3, kM2}));
  EXPECT_EQ(e["avisos_de_mensaje_nuevo"], 2);
  EXPECT_EQ(e["marca"], 5);
}

// Message ids are chosen by the sending client, so two senders can use one. The first
// message keeps the id; a later one of another sender is set aside where a person can
// see it, with its reason; a medium goes only to its own sender's message, and only to
// one that carries a file; nothing waits or fails behind them; and one sender's message
// read twice, under either form of its chat's address, stays one message.
TEST(DiarioReleido, DosRemitentesConUnIdNoSeTocanEntreSi) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  const std::string kId = "3EB0C767D26A1D2B5F8A9B", kOtra = "5491166660456@s.whatsapp.net";
  const std::string kGrupo = "120363025246125486@g.us", kSiguiente = "3EB0FEDCBA98765432100125";
  // `m` sent from the chat `jid` (and, in a group, by `participante`).
  auto desde = [](Json m, const std::string& jid, const std::string& participante = "") {
    m["key"]["remoteJid"] = jid;
    if (!participante.empty()) m["key"]["participant"] = participante;
    return m;
  };
  // The medium of `id` as the daemon announces it: under its message's key.
  auto medio_de = [](Instalacion& i, const Json& mensaje, const std::string& contenido, const std::string& archivo) {
    Json r = i.estacionar(mensaje["key"]["id"], contenido, archivo);
    r["key"] = mensaje["key"];
    return r;
  };
  const std::string texto_a = "hola " + kId;
  struct Caso {
    const char* nombre;
    std::function<std::vector<canal::RegistroDiario>(Instalacion&)> diario;
    std::string tipo;       // the kind of the message that keeps the id
    std::string contenido;  // ... its content
    std::string medio;      // ... its medium's bytes ("" for none)
    std::vector<std::pair<std::uint64_t, std::string>> apartados;  // seq, start of the reason
  };
  const std::string otro = "ya es de un mensaje de otro remitente: este no se guarda encima del primero";
  const std::string ajeno = "el mensaje guardado con ese id es de otro remitente";
  const std::string foto_b = "foto de B " + std::string(2000, 'b'), foto_a = "foto de A " + std::string(1500, 'a');
  const std::string arch_b = "m-b-1.jpg", arch_a = "m-a-1.jpg";
  const Caso casos[] = {
      {"un texto y luego la imagen de otro",
       [&](Instalacion& i) {
         const Json img = desde(imagen(kId), kOtra);
         return std::vector{reg(3, texto(kId)), reg(4, img), reg(5, medio_de(i, img, foto_b, arch_b), "medio"),
                            reg(6, texto(kSiguiente))};
       },
       "text", texto_a, "",
       {{4, "evento 4: el id " + kId + " " + otro},
        {5, "medio 5: el medio " + arch_b + " no va con el mensaje " + kId + ": " + ajeno}}},
      {"la imagen de otro y luego un texto",
       [&](Instalacion& i) {
         const Json img = desde(imagen(kId), kOtra);
         return std::vector{reg(3, img), reg(4, medio_de(i, img, foto_b, arch_b), "medio"), reg(5, texto(kId)),
                            reg(6, texto(kSiguiente))};
       },
       "image", "mirá esto", foto_b, {{5, "evento 5: el id " + kId + " " + otro}}},
      {"la imagen de otro, un texto y después el medio",
       [&](Instalacion& i) {
         const Json img = desde(imagen(kId), kOtra);
         return std::vector{reg(3, img), reg(4, texto(kId)), reg(5, medio_de(i, img, foto_b, arch_b), "medio"),
                            reg(6, texto(kSiguiente))};
       },
       "image", "mirá esto", foto_b, {{4, "evento 4: el id " + kId + " " + otro}}},
      {"dos imágenes, el medio de la segunda antes",
       [&](Instalacion& i) {
         const Json a = imagen(kId), b = desde(imagen(kId), kOtra);
         return std::vector{reg(3, a), reg(4, b), reg(5, medio_de(i, b, foto_b, arch_b), "medio"),
                            reg(6, medio_de(i, a, foto_a, arch_a), "medio"), reg(7, texto(kSiguiente))};
       },
       "image", "mirá esto", foto_a,
       {{4, "evento 4: el id " + kId + " " + otro},
        {5, "medio 5: el medio " + arch_b + " no va con el mensaje " + kId + ": " + ajeno}}},
      {"un participante de un grupo y un remitente directo",
       [&](Instalacion&) {
         return std::vector{reg(3, desde(texto(kId), kGrupo, kOtra)), reg(4, desde(texto(kId), kOtra)),
                            reg(5, texto(kSiguiente))};
       },
       "text", texto_a, "", {{4, "evento 4: el id " + kId + " " + otro}}},
      {"dos participantes de un grupo",
       [&](Instalacion&) {
         return std::vector{reg(3, desde(texto(kId), kGrupo, kOtra)), reg(4, desde(texto(kId), kGrupo, kCliente)),
                            reg(5, texto(kSiguiente))};
       },
       "text", texto_a, "", {{4, "evento 4: el id " + kId + " " + otro}}},
      {"el negocio y un cliente",
       [&](Instalacion&) {
         return std::vector{reg(3, texto(kId)), reg(4, texto(kId, true)), reg(5, texto(kSiguiente))};
       },
       "text", texto_a, "", {{4, "evento 4: el id " + kId + " " + otro}}},
      {"el mismo remitente dos veces, y otra por el historial",
       [&](Instalacion&) {
         return std::vector{reg(3, texto(kId)), reg(4, texto(kId)), reg(5, texto(kId), "append"),
                            reg(6, texto(kSiguiente))};
       },
       "text", texto_a, "", {}},
      {"el mismo chat bajo su número y bajo su dirección oculta",
       [&](Instalacion&) {
         Json oculta = desde(texto(kId), "99887766554433@lid");
         oculta["key"]["remoteJidAlt"] = kCliente;
         return std::vector{reg(3, texto(kId)), reg(4, oculta), reg(5, texto(kSiguiente))};
       },
       "text", texto_a, "", {}},
      // A medium announced by its id alone (as a daemon of before announced it) cannot
      // say whose it is: it is still never put on a message that carries no file.
      {"un medio sin remitente para un texto",
       [&](Instalacion& i) {
         return std::vector{reg(3, texto(kId)), reg(4, i.estacionar(kId, foto_b, arch_b), "medio"),
                            reg(5, texto(kSiguiente))};
       },
       "text", texto_a, "",
       {{4, "medio 4: el medio " + arch_b + " no va con el mensaje " + kId +
                ": el mensaje es de tipo text y no lleva archivo"}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Instalacion i;
    i.diario.registros = c.diario(i);
    i.hasta_el_final();
    const Json m = i.filas("SELECT message_type, content, media_sha256 FROM lunvare_mensajes WHERE provider_message_id = '" +
                           kId + "'");
    ASSERT_EQ(m.size(), 1u) << m;
    EXPECT_EQ(m[0]["message_type"], c.tipo);
    EXPECT_EQ(m[0]["content"], c.contenido);
    EXPECT_EQ(m[0]["media_sha256"],
              c.medio.empty() ? Json(nullptr) : Json(plataforma::sha256_hex(reposo::como_bytes(c.medio))));
    const Json apartados = i.filas("SELECT seq, motivo FROM lunvare_inbox_huerfano ORDER BY seq");
    ASSERT_EQ(apartados.size(), c.apartados.size()) << apartados;
    for (std::size_t k = 0; k < c.apartados.size(); ++k) {
      EXPECT_EQ(apartados[k]["seq"], c.apartados[k].first);
      EXPECT_EQ(apartados[k]["motivo"], c.apartados[k].second);
    }
    // Nothing waits or failed behind them, and the journal went on to its end.
    EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_inbox WHERE estado <> 'done'")[0]["n"], 0)
        << i.filas("SELECT provider_event_id, estado, last_error FROM lunvare_inbox");
    EXPECT_TRUE(contiene(aterrizados(i), kSiguiente));
    EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_mensajes WHERE provider_message_id IS NOT NULL")[0]["n"], 2);
    // Told in the event log, as every record set aside is.
    EXPECT_EQ(herramientas::leer_todo(i.datos() / "e7c_bitacora.log").find("registro_apartado") != std::string::npos,
              !c.apartados.empty());
  }
}

// A sender may pick its own message ids, also ones that begin like a digest key.
TEST(DiarioReleido, UnIdQueEmpiezaComoUnaHuellaEsUnIdDeWhatsApp) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  Instalacion i;
  const std::string imagen_h = "h_3EB0C767D26A1D2B5F8A";
  const std::string envio_h = "h_3EB0A8C2F1D94E7B6C5A";
  base_prueba::crear_envio(*i.bd, "A", envio_h);
  i.diario.registros = {reg(3, imagen(imagen_h)), reg(4, i.estacionar(imagen_h, "foto h_"), "medio"),
                        reg(5, texto(envio_h, true)), reg(6, texto(kM1))};
  i.hasta_el_final();
  EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_inbox_huerfano")[0]["n"], 0);
  const Json img = i.filas("SELECT media_path, media_mime FROM lunvare_mensajes WHERE provider_message_id = '" +
                           imagen_h + "'");
  ASSERT_EQ(img.size(), 1u);
  EXPECT_TRUE(img[0]["media_path"].is_string()) << img;
  EXPECT_EQ(img[0]["media_mime"], "image/jpeg");
  EXPECT_EQ(i.filas("SELECT estado FROM lunvare_outbox WHERE provider_message_id = '" + envio_h + "'")[0]["estado"],
            "sent");
  EXPECT_TRUE(contiene(aterrizados(i), kM1));
}

// What the daemon's own writer (sidecar/canal-protocolo.mjs) makes of a reply line:
// the line read as JavaScript reads it, written again as the daemon writes its lines.
std::string como_lo_escribe_el_canal(const std::string& linea, const fs::path& carpeta) {
  const char* sidecar = std::getenv("TL_SIDECAR");
  EXPECT_NE(sidecar, nullptr);
  const fs::path guion = carpeta / "reescribir.mjs", entrada = carpeta / "linea.json";
  herramientas::escribir_todo(guion, "import fs from 'node:fs';\n"
                                     "const { jsonBienFormado } = await import(process.argv[2]);\n"
                                     "process.stdout.write(jsonBienFormado(JSON.parse(fs.readFileSync(process.argv[3], "
                                     "'utf8'))));\n");
  herramientas::escribir_todo(entrada, linea);
  const std::string orden = herramientas::node() + " '" + guion.string() + "' '" +
                            (fs::path(sidecar ? sidecar : "") / "canal-protocolo.mjs").string() + "' '" +
                            entrada.string() + "'";
  std::FILE* p = ::popen(orden.c_str(), "r");
  std::string salida;
  char buf[4096];
  for (std::size_t n; p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) salida.append(buf, n);
  EXPECT_EQ(p != nullptr ? ::pclose(p) : -1, 0) << orden;
  return salida;
}

// A WhatsApp client can send bytes that the daemon's library decodes into a lone
// surrogate, which JSON.stringify writes as an escape such as \ud800. Wherever one
// stands (a text, a push name, a caption, a file name, a quoted message, a message id,
// a record without one, an edit), the batch lands with U+FFFD in its place and the
// messages around it land too. Read again as the daemon writes it now (U+FFFD itself,
// not the escape), every record is the one already stored: the same keys, nothing
// twice.
TEST(DiarioReleido, UnSustitutoSueltoLlegaComoFFFDYReleidoEsElMismoRegistro) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  TL_REQUIERE(std::getenv("TL_SIDECAR") != nullptr, "sin TL_SIDECAR");
  Instalacion i;
  const std::string R = "\xEF\xBF\xBD";
  const std::string foto = "3EB0B1C2D3E4F5A6B7C8D9E0", doc = "3EB0D1C2B3A4958677685940", raro = "3EB0A1B2C3D4E5F6A7B8",
                    ultimo = "3EB0FEDCBA98765432100124", otro = "5491155550124@s.whatsapp.net";
  auto clave = [&](const std::string& jid, const std::string& id) {
    return R"({"remoteJid":")" + jid + R"(","fromMe":false)" + (id.empty() ? "" : R"(,"id":")" + id + "\"") + "}";
  };
  int t = 1765832400;
  auto evento = [&](int seq, const std::string& k, const std::string& mensaje, const std::string& resto = "") {
    return R"({"seq":)" + std::to_string(seq) + R"(,"tipo":"notify","record":{"key":)" + k + R"(,"message":)" +
           mensaje + R"(,"messageTimestamp":)" + std::to_string(t++) + resto + "}}";
  };
  const std::string medio = i.estacionar(foto, "foto " + std::string(300, 'f')).dump();
  const std::string lote =
      "[" + evento(3, clave(kCliente, kM1), R"({"conversation":"antes"})", R"(,"pushName":"Lucía")") + "," +
      evento(4, clave(kCliente, kM2), R"({"conversation":"hola \ud800"})") + "," +
      evento(5, clave(otro, kM3),
             R"({"extendedTextMessage":{"text":"respondo","contextInfo":{"quotedMessage":{"conversation":"\udc00"}}}})",
             R"(,"pushName":"Ana \udbff")") +
      "," + evento(6, clave(kCliente, foto), R"({"imageMessage":{"mimetype":"image/jpeg","caption":"mirá \udfff"}})") +
      "," + R"({"seq":7,"tipo":"medio","record":)" + medio + "}," +
      evento(8, clave(kCliente, doc), R"({"documentMessage":{"fileName":"pedido\ud800.pdf","mimetype":"application/pdf"}})") +
      "," + evento(9, clave(kCliente, raro + "\\udfff"), R"({"conversation":"mi id trae medio carácter"})") + "," +
      evento(10, clave(kCliente, ""), R"({"conversation":"sin id \ud800"})") + "," +
      R"({"seq":11,"tipo":"update","record":{"key":{"id":")" + kM1 +
      R"("},"update":{"message":{"protocolMessage":{"editedMessage":{"conversation":"antes \udbff corregido"}}}}}},)" +
      evento(12, clave(kCliente, ultimo), R"({"conversation":"después \ud83d\ude00"})") + "]";

  i.diario.registros = de_linea(lote);
  ASSERT_EQ(i.diario.registros.size(), 10u);
  i.hasta_el_final();
  const Json una_vez = i.estado();
  EXPECT_EQ(una_vez["huerfanos"], Json::array());
  EXPECT_EQ(una_vez["marca"], 12);
  auto contenido = [&](const std::string& id) {
    const Json f = i.filas("SELECT content FROM lunvare_mensajes WHERE provider_message_id = '" + id + "'");
    return f.size() == 1 ? f[0]["content"] : Json(nullptr);
  };
  EXPECT_EQ(contenido(kM1), "antes " + R + " corregido");
  EXPECT_EQ(contenido(kM2), "hola " + R);
  EXPECT_EQ(contenido(kM3), "respondo");
  EXPECT_EQ(contenido(foto), "mirá " + R);
  EXPECT_EQ(contenido(doc), "pedido" + R + ".pdf");
  EXPECT_EQ(contenido(raro + R), "mi id trae medio carácter");
  EXPECT_EQ(contenido(ultimo), "después \xF0\x9F\x98\x80");
  EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_mensajes WHERE content = 'sin id " + R + "'")[0]["n"], 1);
  EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_mensajes WHERE direction = 'inbound'")[0]["n"], 8);
  EXPECT_TRUE(i.filas("SELECT media_path FROM lunvare_mensajes WHERE provider_message_id = '" + foto + "'")[0]["media_path"]
                  .is_string());
  EXPECT_EQ(i.filas("SELECT name FROM lunvare_contactos WHERE jid = '" + otro + "'"),
            Json::array({Json{{"name", "Ana " + R}}}));
  const Json citado = i.filas("SELECT json_extract(payload, '$.message.extendedTextMessage.contextInfo.quotedMessage."
                              "conversation') AS c FROM lunvare_inbox WHERE provider_event_id = '" + kM3 + "'");
  EXPECT_EQ(citado, Json::array({Json{{"c", R}}}));
  EXPECT_EQ(i.filas("SELECT count(*) AS n FROM lunvare_inbox WHERE estado <> 'done'")[0]["n"], 0)
      << i.filas("SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();

  // The same batch as the daemon writes it now: no escape left, the same records.
  const std::string escrito = como_lo_escribe_el_canal("{\"eventos\":" + lote + "}", i.home_.ruta());
  ASSERT_EQ(escrito.find("\\ud"), std::string::npos) << escrito;
  ASSERT_NE(escrito.find("hola " + R), std::string::npos) << escrito;
  auto respuesta = canal::leer_json_linea(escrito);
  ASSERT_TRUE(respuesta);
  auto releidos = canal::leer_lote(*respuesta);
  ASSERT_TRUE(releidos) << releidos.error();
  for (std::size_t n = 0; n < releidos->size(); ++n)
    EXPECT_EQ((*releidos)[n].record, i.diario.registros[n].record) << (*releidos)[n].seq;
  i.diario.registros = *releidos;
  i.diario.confirmados.clear();
  auto r = i.pasada(kOtraHora);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->insertadas, 0u);
  EXPECT_EQ(r->duplicadas, 8u);
  i.aterrizar();
  EXPECT_EQ(i.estado(), una_vez);
}

}  // namespace
