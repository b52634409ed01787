// Intake through the whole program, with the simulated channel daemon in place of the
// real one (its journal, its acknowledgement and its parking of media are the real
// daemon's code): a customer's images are read again by the journal, through a receipt
// that waits for its message, a refused acknowledgement and a kill of the program
// between applying a batch and acknowledging it, and intake goes on behind them; an
// image whose id the sender chose to begin like a digest key lands like any other, an
// image whose download is slow lands once its file comes, records that can never
// apply are set aside where a person sees them, and texts and names holding a lone
// surrogate land with U+FFFD in its place. Two senders with one message id do not
// touch each other's message, and whatever stands in the place of a parked medium or of
// a stored file (a FIFO, a link to /dev/zero, a sparse file of 8 GiB, a dangling link)
// is refused at once while the window answers and the next message lands.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "herramientas/archivos_raros.h"
#include "herramientas/estado_en_sitio.h"
#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

using e2e::Json;
namespace fs = e2e::fs;
using namespace std::chrono_literals;

constexpr const char* kAgente = "ag_4f1c9e7a2b3d5e6f8a9b0c1d";
constexpr const char* kT0 = "2026-03-01T12:00:00.000Z";
constexpr const char* kCliente = "50688776655@s.whatsapp.net";
const fs::path kFotos = fs::path(TL_FOTOS);

Json filas(e2e::Sesion& s, const std::string& consulta) {
  return s.invocar("lunvare_db_select", {{"sql", consulta}, {"params", Json::array()}});
}
std::int64_t contar(e2e::Sesion& s, const std::string& consulta) {
  Json r = filas(s, consulta);
  return r.is_array() && r.size() == 1 && r[0]["n"].is_number_integer() ? r[0]["n"].get<std::int64_t>() : -1;
}
// Waits (bounded: only what never happens ends it) until the query counts `n`.
bool esperar_cuenta(e2e::Sesion& s, const std::string& consulta, std::int64_t n, std::chrono::seconds plazo = 30s) {
  const auto fin = std::chrono::steady_clock::now() + plazo;
  while (std::chrono::steady_clock::now() < fin) {
    if (contar(s, consulta) == n) return true;
    std::this_thread::sleep_for(200ms);
  }
  return contar(s, consulta) == n;
}

Json clave(const std::string& id, const std::string& jid = kCliente) {
  return {{"remoteJid", jid}, {"fromMe", false}, {"id", id}};
}
Json texto(const std::string& id, const std::string& t) {
  return {{"tipo", "notify"},
          {"record", {{"key", clave(id)}, {"message", {{"conversation", t}}}, {"messageTimestamp", 1772377200},
                      {"pushName", "Lucía Méndez"}}}};
}
Json recibo(const std::string& id) {
  return {{"tipo", "update"}, {"record", {{"key", clave(id)}, {"update", {{"status", 3}}}}}};
}
// An image as the library hands it to the daemon: journaled through the daemon's own
// mapping, its medium "downloaded" from the fixture and parked right after it.
Json imagen(const std::string& id, const std::string& foto, const std::string& jid = kCliente) {
  return {{"biblioteca", "messages.upsert"},
          {"datos",
           {{"type", "notify"},
            {"messages", Json::array({{{"key", clave(id, jid)},
                                       {"message",
                                        {{"imageMessage",
                                          {{"mimetype", "image/jpeg"},
                                           {"caption", "así llegó"},
                                           {"fileLength", static_cast<std::int64_t>(fs::file_size(kFotos / foto))}}}}},
                                       {"messageTimestamp", 1772377260},
                                       {"pushName", "Lucía Méndez"}}})}}},
          {"descargas", {{id, (kFotos / foto).string()}}}};
}

// The pid and status the pump last wrote in its status file (an empty object while
// there is none).
Json estado_bombeo(const fs::path& datos) { return herramientas::leer_estado_en_sitio(datos / "e3j_bombeo.json"); }

// The bytes the process has read so far, by any call (rchar of /proc/PID/io); -1 when
// it cannot be told.
std::int64_t leido_por(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/io");
  for (std::string clave; f >> clave;) {
    std::int64_t n = 0;
    if (!(f >> n)) break;
    if (clave == "rchar:") return n;
  }
  return -1;
}
// Far above what the program reads of its own files meanwhile, far below 8 GiB.
constexpr std::int64_t kLecturaAcotada = 64ll << 20;

// Whether the process runs (a zombie left for its parent to reap does not).
bool vivo(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string linea;
  if (!std::getline(f, linea)) return false;
  const auto cierre = linea.rfind(')');
  return cierre != std::string::npos && cierre + 2 < linea.size() && linea[cierre + 2] != 'Z';
}

// The customer writes: records dropped where the simulator picks them up on its next
// journal read, all in one batch; given as JSON text, or as values.
void soltar_texto(const fs::path& datos, const std::string& nombre, const std::string& registros) {
  const fs::path carpeta = datos / "canal" / "sim-entrada";
  fs::create_directories(carpeta);
  std::ofstream(carpeta / (nombre + ".tmp")) << registros;
  fs::rename(carpeta / (nombre + ".tmp"), carpeta / (nombre + ".json"));
}
void soltar(const fs::path& datos, const std::string& nombre, const Json& registros) {
  soltar_texto(datos, nombre, registros.dump());
}

// The program with the simulated daemon, an agent that owns the local channel.
std::unique_ptr<e2e::Programa> instalacion(const std::string& carpeta, std::string& error) {
  auto binario = e2e::programa_con_canal_simulado(fs::path(TL_CARPETA_PRUEBA) / carpeta, error);
  if (!binario) return nullptr;
  auto programa = e2e::abrir_instalacion_nueva(error, binario->string());
  if (!programa) return nullptr;
  auto& s = programa->sesion();
  if (!e2e::crear_agente(s, {.id = kAgente, .nombre = "Panadería", .instrucciones = "Vendemos pan.", .creado = kT0},
                         error))
    return nullptr;
  Json r = s.invocar("lunvare_db_execute", {{"sql", "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) "
                                                    "VALUES ('local', ?, ?, ?)"},
                                           {"params", Json::array({kAgente, kT0, kT0})}});
  if (r.contains("error")) {
    error = r.dump();
    return nullptr;
  }
  return programa;
}

const std::string kLanded =
    "SELECT count(*) AS n FROM lunvare_mensajes WHERE provider_message_id = '{}' AND "
    "(message_type <> 'image' OR media_path IS NOT NULL)";
std::string aterrizado(const std::string& id) {
  std::string q = kLanded;
  return q.replace(q.find("{}"), 2, id);
}

// Every message once, each image stored once and nothing left parked, the receipts
// applied, and the journal acknowledged to its last record.
void todo_una_vez(e2e::Sesion& s, const fs::path& datos, const std::vector<std::string>& ids, std::size_t imagenes,
                  const std::vector<std::string>& entregados, std::int64_t ultimo_seq) {
  for (const auto& id : ids) EXPECT_EQ(contar(s, aterrizado(id)), 1) << id;
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_mensajes"), static_cast<std::int64_t>(ids.size()));
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_inbox WHERE estado <> 'done'"), 0)
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  for (const auto& id : entregados)
    EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_mensajes WHERE provider_message_id = '" + id +
                            "' AND json_extract(metadata, '$.delivery_status') = 'delivered'"),
              1)
        << id;
  std::size_t guardadas = 0, estacionadas = 0;
  std::error_code ec;
  for (const auto& a : fs::directory_iterator(datos / "medios", ec)) guardadas += a.path().filename().string().starts_with("entrada-");
  for (const auto& a : fs::directory_iterator(datos / "canal" / "medios", ec)) estacionadas += a.is_regular_file();
  EXPECT_EQ(guardadas, imagenes);
  EXPECT_EQ(estacionadas, 0u);
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_inbox_huerfano"), 0);
  EXPECT_TRUE(esperar_cuenta(s, "SELECT seq_confirmado AS n FROM lunvare_canal", ultimo_seq))
      << filas(s, "SELECT seq_confirmado FROM lunvare_canal").dump();
}

// The customer's conversation, opened in the inbox.
void abrir_conversacion(e2e::Sesion& s) {
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar(".fila-conversacion-abrir", 20s)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar(".fila-conversacion-abrir")) << s.ultimo_error();
}

// The open conversation shows every image drawn from its stored file.
void imagenes_dibujadas(e2e::Sesion& s, std::size_t n) {
  ASSERT_NO_FATAL_FAILURE(abrir_conversacion(s));
  EXPECT_TRUE(s.esperar_que("return [...document.querySelectorAll('.transcripto img.adjunto-imagen')]"
                            "  .filter((i) => i.complete && i.naturalWidth > 0).length === " +
                                std::to_string(n) + ";",
                            20s))
      << s.ultimo_error();
  EXPECT_FALSE(s.buscar("[data-testid='adjunto-aviso']"));
}

TEST(EntradaDelPrograma, LasImagenesLeidasDosVecesNoParanLaEntrada) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = instalacion("entrada-releida", error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const fs::path datos = programa->datos();

  // One batch: a text, its receipt (which waits for the text to land, so the
  // acknowledgement stops before it), an image and its medium. The next pass reads
  // the image's medium again; a text that comes after must still land.
  const std::string m1 = "3EB0C767D26A1D2B5F8A", m2 = "BAE5F2A1C3D4E5F60718293A4B5C6D7E";
  soltar(datos, "001", Json::array({texto(m1, "Hola, ¿les llegó la foto del pedido?"), recibo(m1),
                                    imagen(m2, "foto-1.jpg")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(m2), 1, 60s))
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  const std::string m3 = "3EB0A1B2C3D4E5F6A7B8C9D0";
  soltar(datos, "002", Json::array({texto(m3, "Es la torta de cumpleaños.")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(m3), 1)) << filas(s, "SELECT * FROM lunvare_inbox").dump();

  // An image whose acknowledgement the daemon refuses once: read again whole.
  std::ofstream(datos / "canal" / "sim-rechaza-confirmar") << "";
  const std::string m4 = "3AF4D0A1B2C3D4E5F60718293A4B5C6D";
  soltar(datos, "003", Json::array({imagen(m4, "foto-2.jpg")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(m4), 1)) << filas(s, "SELECT * FROM lunvare_inbox").dump();
  const std::string m5 = "3EB0D1C2B3A4958677685940";
  soltar(datos, "004", Json::array({texto(m5, "¿Y la otra?")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(m5), 1)) << filas(s, "SELECT * FROM lunvare_inbox").dump();
  EXPECT_FALSE(fs::exists(datos / "canal" / "sim-rechaza-confirmar")) << "the refusal was never met";

  // 8 records: m1, its receipt, m2 and its medium, m3, m4 and its medium, m5.
  todo_una_vez(s, datos, {m1, m2, m3, m4, m5}, 2, {m1}, 8);
  EXPECT_EQ(estado_bombeo(datos).value("estado", ""), "bombeando");
  imagenes_dibujadas(s, 2);
  CAPTURAR(s, "entrada-01-imagenes-releidas");
}

TEST(EntradaDelPrograma, UnaImagenQueTardaEnBajarLlegaConSuArchivo) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = instalacion("entrada-lenta", error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const fs::path datos = programa->datos();

  // The image's download takes 12 s, longer than five landing tries a second apart:
  // its row waits for the file without spending them, and the text behind it lands.
  const std::string img = "3EB0B1C2D3E4F5A6B7C8D9E0", t1 = "3EB0C767D26A1D2B5F90";
  Json lenta = imagen(img, "foto-1.jpg");
  lenta["demoras"] = {{img, 12000}};
  soltar(datos, "001", Json::array({lenta, texto(t1, "¿Se ve bien?")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(t1), 1, 60s))
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  const std::string su_fila = "SELECT count(*) AS n FROM lunvare_inbox WHERE provider_event_id = '" + img + "' AND ";
  EXPECT_EQ(contar(s, su_fila + "estado = 'pending' AND attempts = 0 AND media_path IS NULL"), 1)
      << filas(s, "SELECT provider_event_id, estado, attempts, last_error FROM lunvare_inbox").dump();
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(img), 1, 60s))
      << filas(s, "SELECT provider_event_id, estado, attempts, last_error FROM lunvare_inbox").dump();
  EXPECT_EQ(contar(s, su_fila + "estado = 'done' AND attempts = 1 AND last_error IS NULL"), 1);
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_mensajes WHERE provider_message_id = '" + img +
                          "' AND content = 'así llegó'"),
            1);
  // 3 records: the image, the text, and the medium 12 s after them.
  todo_una_vez(s, datos, {img, t1}, 1, {}, 3);
  imagenes_dibujadas(s, 1);
  CAPTURAR(s, "entrada-04-imagen-lenta");
}

TEST(EntradaDelPrograma, MuertoEntreAplicarYConfirmarNadaSePierdeNiSeDuplica) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = instalacion("entrada-muerta", error);
  ASSERT_TRUE(programa) << error;
  const fs::path datos = programa->datos();

  // The daemon kills the program when the batch's acknowledgement comes: everything
  // of the batch was applied, nothing of it acknowledged.
  for (int i = 0; i < 300 && estado_bombeo(datos).value("estado", "") != "bombeando"; ++i)
    std::this_thread::sleep_for(100ms);
  const auto pid = estado_bombeo(datos).value("pid", 0);
  ASSERT_GT(pid, 0) << estado_bombeo(datos);
  std::ofstream(datos / "canal" / "sim-mata-al-confirmar") << "";
  const std::string k1 = "3EB0C767D26A1D2B5F8B", k2 = "BAE5F2A1C3D4E5F60718293A4B5C6D7F", k3 = "3EB0A1B2C3D4E5F6A7B8C9D1";
  soltar(datos, "001", Json::array({texto(k1, "Buenas, quiero encargar."), recibo(k1), imagen(k2, "foto-1.jpg"),
                                    texto(k3, "Esta, para el sábado.")}));
  const auto fin = std::chrono::steady_clock::now() + 60s;
  while (fs::exists(datos / "canal" / "sim-mata-al-confirmar") && std::chrono::steady_clock::now() < fin)
    std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(fs::exists(datos / "canal" / "sim-mata-al-confirmar")) << "the batch was never acknowledged";
  for (int i = 0; i < 100 && vivo(pid); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(vivo(pid)) << "the program " << pid << " outlived its kill";

  // Started again on the same data folder, it reads the batch again.
  ASSERT_TRUE(programa->reiniciar(error)) << error;
  auto& otra = programa->sesion();
  ASSERT_TRUE(otra.esperar("[data-testid='app-version']", 40s)) << otra.ultimo_error();
  for (int i = 0; i < 300 && estado_bombeo(datos).value("pid", 0) == pid; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_NE(estado_bombeo(datos).value("pid", 0), pid);
  ASSERT_TRUE(esperar_cuenta(otra, aterrizado(k3), 1, 60s))
      << filas(otra, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  ASSERT_TRUE(esperar_cuenta(otra, aterrizado(k2), 1)) << filas(otra, "SELECT * FROM lunvare_inbox").dump();
  const std::string k4 = "3EB0FEDCBA98765432100124";
  soltar(datos, "002", Json::array({texto(k4, "¿Me confirman?")}));
  ASSERT_TRUE(esperar_cuenta(otra, aterrizado(k4), 1)) << filas(otra, "SELECT * FROM lunvare_inbox").dump();
  // 6 records: k1, its receipt, k2 and its medium, k3, k4.
  todo_una_vez(otra, datos, {k1, k2, k3, k4}, 1, {k1}, 6);
  imagenes_dibujadas(otra, 1);
  CAPTURAR(otra, "entrada-02-tras-morir");
}

TEST(EntradaDelPrograma, UnIdComoDeHuellaLlegaYLoQueNuncaSeAplicaQuedaApartado) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = instalacion("entrada-apartada", error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const fs::path datos = programa->datos();

  // WhatsApp libraries let a client pick its message ids: one that begins with "h_".
  const std::string h = "h_3EB0C767D26A1D2B5F8A", t1 = "3EB0C767D26A1D2B5F8C";
  soltar(datos, "001", Json::array({imagen(h, "foto-1.jpg"), texto(t1, "¿Les llegó?")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(h), 1, 60s))
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(t1), 1)) << filas(s, "SELECT * FROM lunvare_inbox").dump();

  // Two records that can never apply (a medium without its description, an event
  // nested deeper than any real one), then a text that must still land.
  Json hondo = 1;
  for (int i = 0; i < 200; ++i) hondo = Json{{"m", hondo}};
  const std::string t2 = "3EB0C767D26A1D2B5F8D";
  soltar(datos, "002",
         Json::array({Json{{"tipo", "medio"}, {"record", {{"key", {{"id", t1}}}}}},
                      Json{{"tipo", "notify"}, {"record", {{"key", clave("3EB0C767D26A1D2B5F8E")}, {"message", hondo}}}},
                      texto(t2, "Gracias, espero.")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(t2), 1)) << filas(s, "SELECT * FROM lunvare_inbox").dump();
  // 6 records: the image and its medium, t1, the two refused ones, t2.
  EXPECT_TRUE(esperar_cuenta(s, "SELECT seq_confirmado AS n FROM lunvare_canal", 6))
      << filas(s, "SELECT seq_confirmado FROM lunvare_canal").dump();
  EXPECT_EQ(filas(s, "SELECT seq, tipo, motivo FROM lunvare_inbox_huerfano ORDER BY seq"),
            Json::parse(R"([{"seq":4,"tipo":"medio","motivo":"medio 4: el registro de medio vino sin `medio`"},
                            {"seq":5,"tipo":"notify",
                             "motivo":"evento 5: el registro 5 del diario anida más de 128 niveles"}])"));
  // Told in the event log with their texts.
  std::stringstream log;
  log << std::ifstream(datos / "e7c_bitacora.log").rdbuf();
  EXPECT_NE(log.str().find("registro_apartado"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("el registro de medio vino sin `medio`"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("anida más de 128 niveles"), std::string::npos) << log.str();
  EXPECT_EQ(estado_bombeo(datos).value("estado", ""), "bombeando");
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_inbox WHERE estado <> 'done'"), 0)
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  imagenes_dibujadas(s, 1);
  CAPTURAR(s, "entrada-03-id-como-huella");
}

// Message ids are chosen by the sending client: a second customer's image under the id
// of the first one's text. The text lands as it came, the image and its medium are set
// aside with their reasons where a person sees them, and the next message lands.
TEST(EntradaDelPrograma, DosClientesConUnIdNoSeTocanElMensaje) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = instalacion("entrada-dos-remitentes", error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const fs::path datos = programa->datos();

  const std::string id = "3EB0C767D26A1D2B5F8A77", despues = "3EB0FEDCBA98765432100126";
  const std::string otro = "50677001122@s.whatsapp.net";
  soltar(datos, "001", Json::array({texto(id, "¿Tienen pan de masa madre?"), imagen(id, "foto-1.jpg", otro),
                                    texto(despues, "Paso a las cinco.")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(despues), 1, 60s))
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  // 4 records: the text, the image, its medium, the text after them.
  ASSERT_TRUE(esperar_cuenta(s, "SELECT seq_confirmado AS n FROM lunvare_canal", 4))
      << filas(s, "SELECT seq_confirmado FROM lunvare_canal").dump();
  EXPECT_EQ(filas(s, "SELECT message_type, content, media_path, sender_id FROM lunvare_mensajes WHERE "
                     "provider_message_id = '" + id + "'"),
            Json::parse(R"([{"message_type":"text","content":"¿Tienen pan de masa madre?","media_path":null,
                             "sender_id":"50688776655@s.whatsapp.net"}])"));
  const Json apartados = filas(s, "SELECT seq, tipo, motivo FROM lunvare_inbox_huerfano ORDER BY seq");
  ASSERT_EQ(apartados.size(), 2u) << apartados.dump();
  EXPECT_EQ(apartados[0]["motivo"], "evento 2: el id " + id +
                                        " ya es de un mensaje de otro remitente: este no se guarda encima del primero");
  EXPECT_EQ(apartados[1]["tipo"], "medio");
  EXPECT_NE(apartados[1]["motivo"].get<std::string>().find("no va con el mensaje " + id +
                                                           ": el mensaje guardado con ese id es de otro remitente"),
            std::string::npos)
      << apartados.dump();
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_inbox WHERE estado <> 'done'"), 0)
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  std::stringstream log;
  log << std::ifstream(datos / "e7c_bitacora.log").rdbuf();
  EXPECT_NE(log.str().find("registro_apartado"), std::string::npos);
  EXPECT_EQ(estado_bombeo(datos).value("estado", ""), "bombeando");
  // The conversation shows the first customer's text as it came.
  ASSERT_NO_FATAL_FAILURE(abrir_conversacion(s));
  EXPECT_TRUE(s.esperar_que("return document.querySelector('.transcripto')?.textContent.includes("
                            "'¿Tienen pan de masa madre?') ?? false;",
                            20s))
      << s.ultimo_error();
  CAPTURAR(s, "entrada-05-dos-remitentes");
}

// In the place of a parked medium, then of a stored image, whatever is not the file it
// should be: each parked one is set aside with what stands there and the message after
// it lands; each stored one is refused to the window at once, which shows its warning
// and goes on answering; none is waited at or read (the program's count of bytes read
// grows by far less than /dev/zero or the sparse file would give); and a start of the
// program over them goes through.
TEST(EntradaDelPrograma, LoQueNoEsUnArchivoNoParaLaEntradaNiLaVentana) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  using herramientas::Raro;
  std::string error;
  auto programa = instalacion("entrada-no-archivos", error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const fs::path datos = programa->datos();
  const struct {
    Raro raro;
    std::string causa;
  } casos[] = {
      {Raro::Fifo, "no está estacionado: no es un archivo regular: es una FIFO"},
      {Raro::EnlaceACero, "no está estacionado: es un enlace simbólico: no se sigue"},
      {Raro::Disperso8GiB, "pesa 8589934592 bytes en disco"},
      {Raro::EnlaceRoto, "no está estacionado: es un enlace simbólico: no se sigue"},
  };
  const fs::path estacionados = datos / "canal" / "medios";
  fs::create_directories(estacionados);
  for (int i = 0; i < 300 && estado_bombeo(datos).value("estado", "") != "bombeando"; ++i)
    std::this_thread::sleep_for(100ms);
  const int pid = estado_bombeo(datos).value("pid", 0);
  ASSERT_GT(leido_por(pid), 0) << estado_bombeo(datos);
  std::int64_t seq = 0;
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(herramientas::nombre_de(c.raro));
    const std::string sufijo = std::to_string(10 + n++);
    const std::string img = "3EB0AB12CD34EF56AB78CD" + sufijo, luego = "3EB0F0E1D2C3B4A5968778" + sufijo;
    const std::string archivo = "m-" + sufijo + "-raro.jpg";
    herramientas::poner(c.raro, estacionados / archivo);
    Json foto = {{"tipo", "notify"},
                 {"record", {{"key", clave(img)},
                             {"message", {{"imageMessage", {{"mimetype", "image/jpeg"}, {"caption", "la foto"}}}}},
                             {"messageTimestamp", 1772377300}}}};
    Json su_medio = {{"tipo", "medio"},
                     {"record", {{"key", clave(img)},
                                 {"medio", {{"archivo", archivo}, {"bytes", 2048}, {"sha256", std::string(64, 'e')},
                                            {"mime", "image/jpeg"}}}}}};
    const std::int64_t leido = leido_por(pid);
    soltar(datos, "r" + sufijo, Json::array({foto, su_medio, texto(luego, "¿La ven?")}));
    seq += 3;
    ASSERT_TRUE(esperar_cuenta(s, aterrizado(luego), 1, 60s))
        << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump()
        << filas(s, "SELECT * FROM lunvare_inbox_huerfano").dump();
    // Refused without reading what stands there: neither /dev/zero nor the 8 GiB.
    EXPECT_LT(leido_por(pid) - leido, kLecturaAcotada);
    EXPECT_EQ(filas(s, "SELECT motivo FROM lunvare_inbox_huerfano WHERE seq = " + std::to_string(seq - 1)),
              Json::array({{{"motivo", "medio " + std::to_string(seq - 1) + ": el medio " + archivo + " " + c.causa}}}));
    EXPECT_TRUE(fs::exists(fs::symlink_status(estacionados / archivo))) << "left as it was";
    EXPECT_EQ(s.invocar("runtime_info", Json::object()).contains("pid"), true) << "the window answers";
  }
  EXPECT_EQ(estado_bombeo(datos).value("estado", ""), "bombeando");

  // A customer's image, stored; then each of them in its stored file's place.
  const std::string foto_id = "3EB0C767D26A1D2B5F8A99", otra = "3EB0C767D26A1D2B5F8A98";
  soltar(datos, "s01", Json::array({imagen(foto_id, "foto-1.jpg")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(foto_id), 1, 60s))
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  const Json guardada = filas(s, "SELECT media_path FROM lunvare_mensajes WHERE provider_message_id = '" + foto_id + "'");
  ASSERT_TRUE(guardada.size() == 1 && guardada[0]["media_path"].is_string()) << guardada.dump();
  const fs::path ruta = guardada[0]["media_path"].get<std::string>();
  const fs::path aparte = datos / "foto-aparte";
  fs::rename(ruta, aparte);
  const std::string techo = std::to_string(5242880 + 36);
  const struct {
    Raro raro;
    std::string causa;
  } en_el_contenedor[] = {
      {Raro::Fifo, "no es un archivo regular: es una FIFO"},
      {Raro::EnlaceACero, "es un enlace simbólico: no se sigue"},
      {Raro::EnlaceRoto, "es un enlace simbólico: no se sigue"},
      {Raro::Disperso8GiB, "pesa 8589934592 bytes, más que el techo de " + techo},
  };
  for (const auto& c : en_el_contenedor) {
    SCOPED_TRACE(std::string("stored: ") + herramientas::nombre_de(c.raro));
    herramientas::poner(c.raro, ruta);
    const std::int64_t leido = leido_por(pid);
    const Json r = s.invocar("lunvare_fs_leer", {{"contenedor", "medios"}, {"ruta", ruta.string()}});
    EXPECT_EQ(r, (Json{{"error", ruta.string() + ": " + c.causa}})) << r.dump();
    EXPECT_LT(leido_por(pid) - leido, kLecturaAcotada);
  }
  // The last of them stays: the open conversation shows the image's warning.
  ASSERT_NO_FATAL_FAILURE(abrir_conversacion(s));
  EXPECT_TRUE(s.esperar("[data-testid='adjunto-aviso']", 20s)) << s.ultimo_error();
  CAPTURAR(s, "entrada-06-archivo-que-no-es");
  soltar(datos, "s02", Json::array({texto(otra, "¿Y ahora?")}));
  ASSERT_TRUE(esperar_cuenta(s, aterrizado(otra), 1)) << filas(s, "SELECT * FROM lunvare_inbox").dump();

  // Started again over a FIFO, a link and a sparse file in the containers: the start-up
  // pass passes over them and intake goes on.
  herramientas::poner(Raro::Fifo, datos / "medios" / "una-fifo.jpg");
  fs::create_directories(datos / "documentos");
  herramientas::poner(Raro::EnlaceACero, datos / "documentos" / "cero.pdf");
  ASSERT_TRUE(e2e::reiniciar(*programa, error)) << error;
  auto& otra_sesion = programa->sesion();
  const std::string tras = "3EB0C767D26A1D2B5F8A97";
  soltar(datos, "s03", Json::array({texto(tras, "¿Siguen ahí?")}));
  ASSERT_TRUE(esperar_cuenta(otra_sesion, aterrizado(tras), 1, 60s))
      << filas(otra_sesion, "SELECT * FROM lunvare_inbox").dump();
  std::stringstream log;
  log << std::ifstream(datos / "e7c_bitacora.log").rdbuf();
  EXPECT_NE(log.str().find("reposo_archivo_omitido"), std::string::npos);
}

// A WhatsApp client can send bytes that the daemon's library decodes into a lone
// surrogate (ED A0 80 becomes U+D800). A text and a push name each holding one land
// with U+FFFD in its place, and the messages before and after them, in their batch
// and in the next, land too: as the daemon writes the batch (U+FFFD itself), and as a
// daemon that writes the escape JSON.stringify makes of it (\ud800) would.
TEST(EntradaDelPrograma, UnSustitutoSueltoNoParaLaEntrada) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = instalacion("entrada-sustitutos", error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  const fs::path datos = programa->datos();
  const std::string R = "\xEF\xBF\xBD";
  // Records written as JSON text, each "@ALTO@" and "@BAJO@" a lone half's escape.
  auto soltar_con_sustitutos = [&](const std::string& nombre, const Json& registros) {
    std::string texto = registros.dump();
    for (const auto& [marca, escape] : {std::pair{"@ALTO@", "\\ud800"}, std::pair{"@BAJO@", "\\udc00"}})
      for (std::size_t p; (p = texto.find(marca)) != std::string::npos;) texto.replace(p, 6, escape);
    soltar_texto(datos, nombre, texto);
  };
  struct Vuelta {
    bool escapes;  // the daemon writes the escapes as they are
    std::string antes, con_texto, con_nombre, despues, siguiente, remitente, nombre;
  };
  const Vuelta vueltas[] = {
      {false, "3EB0C767D26A1D2B5F91", "3EB0C767D26A1D2B5F92", "3EB0C767D26A1D2B5F93", "3EB0C767D26A1D2B5F94",
       "3EB0C767D26A1D2B5F95", "50688776600@s.whatsapp.net", "Ana"},
      {true, "BAE5F2A1C3D4E5F60718293A4B5C6D81", "BAE5F2A1C3D4E5F60718293A4B5C6D82",
       "BAE5F2A1C3D4E5F60718293A4B5C6D83", "BAE5F2A1C3D4E5F60718293A4B5C6D84", "BAE5F2A1C3D4E5F60718293A4B5C6D85",
       "50688776601@s.whatsapp.net", "Luis"},
  };
  std::int64_t registros = 0;
  for (const auto& v : vueltas) {
    SCOPED_TRACE(v.escapes ? "escapes as they are" : "as the daemon writes");
    if (v.escapes) std::ofstream(datos / "canal" / "sim-sustitutos-crudos") << "";
    Json con_nombre = texto(v.con_nombre, "Buenas, soy nueva.");
    con_nombre["record"]["key"]["remoteJid"] = v.remitente;
    con_nombre["record"]["pushName"] = v.nombre + " @BAJO@";
    soltar_con_sustitutos(v.escapes ? "011" : "001",
                          Json::array({texto(v.antes, "Hola."), texto(v.con_texto, "¿Tienen pan @ALTO@ integral?"),
                                       con_nombre, texto(v.despues, "Gracias.")}));
    ASSERT_TRUE(esperar_cuenta(s, aterrizado(v.despues), 1, 60s))
        << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump()
        << estado_bombeo(datos).dump();
    soltar_con_sustitutos(v.escapes ? "012" : "002", Json::array({texto(v.siguiente, "@BAJO@ ¿A qué hora abren?")}));
    ASSERT_TRUE(esperar_cuenta(s, aterrizado(v.siguiente), 1)) << filas(s, "SELECT * FROM lunvare_inbox").dump();
    registros += 5;
    for (const auto& id : {v.antes, v.con_texto, v.con_nombre}) EXPECT_EQ(contar(s, aterrizado(id)), 1) << id;
    EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_mensajes WHERE provider_message_id = '" + v.con_texto +
                            "' AND content = '¿Tienen pan " + R + " integral?'"),
              1);
    EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_mensajes WHERE provider_message_id = '" + v.siguiente +
                            "' AND content = '" + R + " ¿A qué hora abren?'"),
              1);
    EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_contactos WHERE jid = '" + v.remitente + "' AND name = '" +
                            v.nombre + " " + R + "'"),
              1)
        << filas(s, "SELECT jid, name FROM lunvare_contactos").dump();
    EXPECT_TRUE(esperar_cuenta(s, "SELECT seq_confirmado AS n FROM lunvare_canal", registros))
        << filas(s, "SELECT seq_confirmado FROM lunvare_canal").dump();
  }
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_mensajes"), 10);
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_inbox WHERE estado <> 'done'"), 0)
      << filas(s, "SELECT provider_event_id, estado, last_error FROM lunvare_inbox").dump();
  EXPECT_EQ(contar(s, "SELECT count(*) AS n FROM lunvare_inbox_huerfano"), 0);
  EXPECT_EQ(estado_bombeo(datos).value("estado", ""), "bombeando");
  // The inbox shows the names as they came.
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  EXPECT_TRUE(s.esperar_que("return document.body.innerText.includes('Ana \uFFFD') && "
                            "document.body.innerText.includes('Luis \uFFFD');",
                            20s))
      << s.ultimo_error();
  CAPTURAR(s, "entrada-05-sustitutos-sueltos");
}

}  // namespace
