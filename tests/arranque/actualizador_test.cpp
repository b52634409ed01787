/*
 * Runs the updater against a local HTTP server: a check reads the published feed and compares
 * versions, a download fetches the program, and an install verifies its signature before replacing
 * the target file. The fixture tests go through the bridge's commands, where the rid answered by a
 * check is what a later download or install needs, so publicar has to come before the check.
 * Progress events arrive through a callback and are gathered under a mutex. The remaining tests
 * use settings of their own, mostly calling the library functions directly.
 */
#include "arranque/actualizador.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "servidor_prueba.h"

#include "plataforma/directorio.h"

#include "herramientas/carpeta_temporal.h"

namespace {

using prueba::Llave;
using prueba::Servidor;
using prueba::feed;
using Json = nlohmann::json;
using plataforma::Resultado;

// Calls one command and waits for its answer from the complement's thread.
Resultado<std::string> llamar(lib::Puente& p, const std::string& nombre, const Json& args) {
  // The callback shares ownership of the promise because this function may give up and return
  // first; a late answer then still has a live promise to write to.
  auto promesa = std::make_shared<std::promise<Resultado<std::string>>>();
  auto futuro = promesa->get_future();
  p.recibir(lib::Peticion{nombre, args.dump(), "main", true},
            lib::Respuesta(nombre, [promesa](Resultado<std::string> r) { promesa->set_value(std::move(r)); }));
  // The limit turns a command that never answers into an ordinary failure instead of a hung test
  // run. It is longer than the 5000 ms timeout the checks pass.
  if (futuro.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    return plataforma::fallo("sin respuesta");
  }
  return futuro.get();
}

// A file that cannot be opened reads as an empty string, which differs from both the old and the
// new contents the tests compare with.
std::string leer(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class ActualizadorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target starts with known contents, so a refused update can be shown to have left it
    // untouched.
    destino = carpeta / "programa-a-actualizar";
    std::ofstream(destino, std::ios::trunc) << "viejo";
    lib::AjustesActualizador a;
    a.endpoints = {servidor.base() + "/latest.json"};
    a.clave = llave.publica();
    // Published versions are compared with this one: 0.2.0 counts as an update and 0.1.0 does not.
    a.actual = {0, 1, 0};
    a.destino = destino;
    // The test server speaks plain http, which the updater refuses unless this is set.
    a.permitir_http = true;
    // The first argument is the onEvent number the command was given, 42 in the install test. The
    // lock is needed because events can arrive on another thread than the one running the test.
    lib::registrar_actualizador(puente, a, [this](std::int64_t f, std::string ev) {
      std::lock_guard<std::mutex> l(m);
      eventos.emplace_back(f, Json::parse(ev));
    });
  }

  // The served program and the signed text are separate arguments: equal ones make a valid update,
  // different ones a download whose signature does not match.
  void publicar(const std::string& version, const std::string& programa, const std::string& firmado) {
    servidor.poner("/programa", programa);
    servidor.poner("/latest.json", feed(version, servidor.base() + "/programa", llave.firma(firmado)));
  }

  herramientas::CarpetaTemporal carpeta;
  Servidor servidor;
  Llave llave;
  lib::ConjuntoPermisos permisos =
      lib::ConjuntoPermisos::generar({"https://www.x.example", "https://c.x.example", "https://x.example"});
  lib::Aplicacion app;
  // Has to stay below permisos and app: members are initialised in the order they are declared,
  // and this initialiser uses both.
  lib::Puente puente{permisos, nullptr, app, nullptr};
  std::string destino;
  std::mutex m;  // guards eventos
  std::vector<std::pair<std::int64_t, Json>> eventos;
};

TEST_F(ActualizadorTest, BuscaDescargaVerificaEInstala) {
  const std::string nuevo(100000, 'n');
  publicar("0.2.0", nuevo, nuevo);
  auto hallada = llamar(puente, "plugin:updater|check", {{"timeout", 5000}});
  ASSERT_TRUE(hallada.has_value()) << hallada.error();
  Json h = Json::parse(*hallada);
  EXPECT_EQ(h["version"], "0.2.0");
  EXPECT_EQ(h["currentVersion"], "0.1.0");
  EXPECT_EQ(h["body"], "correcciones");

  // The rid ties the install to the update found by the check, so the page never sends an address
  // or a signature itself.
  auto r = llamar(puente, "plugin:updater|download_and_install", {{"rid", h["rid"]}, {"onEvent", 42}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(leer(destino), nuevo);

  std::lock_guard<std::mutex> l(m);
  // The least there can be is Started, one Progress and Finished. How many Progress events come
  // depends on how the body is split, so the test adds up their lengths and does not count them.
  ASSERT_GE(eventos.size(), 3u);
  EXPECT_EQ(eventos.front().first, 42);
  EXPECT_EQ(eventos.front().second, (Json{{"event", "Started"}, {"data", {{"contentLength", nuevo.size()}}}}));
  EXPECT_EQ(eventos.back().second, (Json{{"event", "Finished"}}));
  std::size_t recibidos = 0;
  for (const auto& [f, ev] : eventos) {
    if (ev["event"] == "Progress") recibidos += ev["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(recibidos, nuevo.size());
}

TEST_F(ActualizadorTest, UnaDescargaAlteradaNoSeInstala) {
  publicar("0.2.0", "programa alterado", "programa firmado");
  auto h = Json::parse(*llamar(puente, "plugin:updater|check", {{"timeout", 5000}}));
  // In two steps this time: download, then install.
  auto bytes = llamar(puente, "plugin:updater|download", {{"rid", h["rid"]}, {"onEvent", 1}});
  // Altered bytes still download without error: the signature is only checked by the install step,
  // which is where the refusal is expected.
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  auto r = llamar(puente, "plugin:updater|install",
                  {{"updateRid", h["rid"]}, {"bytesRid", Json::parse(*bytes)["bytesRid"]}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la actualización no coincide con su firma");
  EXPECT_EQ(leer(destino), "viejo");
}

TEST_F(ActualizadorTest, NadaNuevoYFallosDeLaBusqueda) {
  publicar("0.1.0", "x", "x");
  // An equal version is no failure: the command succeeds and answers the JSON text null.
  EXPECT_EQ(llamar(puente, "plugin:updater|check", {{"timeout", 5000}}), Resultado<std::string>("null"));
  servidor.poner("/latest.json", "esto no es JSON");
  auto r = llamar(puente, "plugin:updater|check", {{"timeout", 5000}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la respuesta de " + servidor.base() + "/latest.json no es JSON");
  // The address and signature are mere fillers, and the error expected is the one about the
  // version. The check that follows also leaves out the timeout, which is optional.
  servidor.poner("/latest.json", feed("dos", "u", "f"));
  r = llamar(puente, "plugin:updater|check", Json::object());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la versión publicada en " + servidor.base() + "/latest.json no es válida: dos");
  // No check in this test found an update, so 999 stands for no known one and the command must
  // fail.
  EXPECT_FALSE(llamar(puente, "plugin:updater|download_and_install", {{"rid", 999}}).has_value());
}

// The process's peak resident memory since the last `reiniciar_pico`, in bytes (the
// kernel's count lags by a few pages per thread, so a difference may come out
// slightly negative).
void reiniciar_pico() { std::ofstream("/proc/self/clear_refs") << "5"; }
// The value starts after the six characters of VmHWM: and is in kB; stoll skips the leading blanks
// and stops at the unit. A line with 2048 kB gives 2097152. Without such a line the result is 0.
std::int64_t pico() {
  std::ifstream f("/proc/self/status");
  for (std::string l; std::getline(f, l);)
    if (l.starts_with("VmHWM:")) return std::stoll(l.substr(6)) * 1024;
  return 0;
}

// What the data folder holds (the download's file must never be left there).
std::vector<std::string> en_la_carpeta_de_datos() {
  std::vector<std::string> r;
  std::error_code ec;
  // With the error code a folder that does not exist gives an empty list instead of an exception,
  // so an empty result covers both a missing and an empty folder.
  for (const auto& e : std::filesystem::directory_iterator(plataforma::directorio_diagnostico(), ec))
    r.push_back(e.path().filename().string());
  return r;
}

TEST_F(ActualizadorTest, UnFeedMasLargoQueSuTopeSeRechaza) {
  const std::string url = servidor.base() + "/latest.json";
  const std::string texto = "la respuesta de " + url + " pasa de 1048576 bytes";
  for (bool con_largo : {true, false}) {
    // One byte over the cap, 1048577, is the smallest size that must be refused. It is sent with
    // and without its length announced, and both have to end in the same message.
    servidor.poner_generado("/latest.json", lib::kMaximoFeed + 1, con_largo);
    auto r = llamar(puente, "plugin:updater|check", {{"timeout", 5000}});
    ASSERT_FALSE(r.has_value()) << con_largo;
    EXPECT_EQ(r.error(), texto) << con_largo;
  }
  // A feed of exactly the cap is read: an ordinary feed padded with blanks.
  publicar("0.2.0", "p", "p");
  std::string alto = feed("0.2.0", servidor.base() + "/programa", llave.firma("p"));
  // JSON allows blanks after the value, so the feed grows to exactly 1048576 bytes and still
  // parses to the same contents.
  alto.resize(lib::kMaximoFeed, ' ');
  servidor.poner("/latest.json", alto);
  auto r = llamar(puente, "plugin:updater|check", {{"timeout", 5000}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(Json::parse(*r)["version"], "0.2.0");
}

// The real cap: 256 MiB sent without their length announced, so they can only be
// stopped as they come, and announced, so they are refused before the body starts.
// Neither is ever held in memory, neither is installed, and no file is left behind.
TEST_F(ActualizadorTest, UnaDescargaMasLargaQueSuTopeSeRechazaSinTenerlaEnMemoria) {
  publicar("0.2.0", "p", "p");
  // A single check serves both rounds: a refused download does not use up the update, so the same
  // rid works again.
  auto h = Json::parse(*llamar(puente, "plugin:updater|check", {{"timeout", 5000}}));
  const std::string texto = "la descarga de " + servidor.base() + "/programa pasa de 268435456 bytes";
  for (bool con_largo : {false, true}) {
    servidor.poner_generado("/programa", lib::kMaximoDescarga + 1, con_largo);
    {
      // The lock lives only in this block. The event callback takes the same mutex, so holding it
      // across the call below could block the updater until llamar gives up.
      std::lock_guard<std::mutex> l(m);
      eventos.clear();
    }
    reiniciar_pico();
    // Read after the reset, this is the baseline: the later difference is what the command added
    // to the peak, not what earlier tests used.
    const std::int64_t antes = pico();
    auto r = llamar(puente, "plugin:updater|download_and_install", {{"rid", h["rid"]}, {"onEvent", 7}});
    ASSERT_FALSE(r.has_value()) << con_largo;
    EXPECT_EQ(r.error(), texto) << con_largo;
    // 64 MiB is a quarter of the cap, so holding the whole body in memory would go well past it,
    // while ordinary buffers fit.
    EXPECT_LT(pico() - antes, std::int64_t{64} << 20) << con_largo;
    EXPECT_EQ(leer(destino), "viejo");
    EXPECT_TRUE(en_la_carpeta_de_datos().empty());
    std::lock_guard<std::mutex> l(m);
    std::uint64_t recibidos = 0;
    for (const auto& [f, ev] : eventos)
      if (ev["event"] == "Progress") recibidos += ev["data"]["chunkLength"].get<std::uint64_t>();
    // Without an announced length, pieces are reported until the limit is met, but the reported
    // total must never go past the cap, even though one more byte was sent.
    if (con_largo) EXPECT_EQ(recibidos, 0u) << "an announced size over the cap takes no byte";
    else EXPECT_LE(recibidos, lib::kMaximoDescarga);
  }
}

// A download is written to a file as it comes: 64 MiB held for a later install cost
// far less than 64 MiB of memory, and the file goes once its handle is closed.
TEST_F(ActualizadorTest, UnaDescargaVaAUnArchivoYNoALaMemoria) {
  publicar("0.2.0", "p", "p");
  auto h = Json::parse(*llamar(puente, "plugin:updater|check", {{"timeout", 5000}}));
  // The body is 67108864 bytes, under the cap, so the download succeeds. The feed's signature was
  // made for the text p, which is why the later install must fail.
  servidor.poner_generado("/programa", 64u << 20, false);
  reiniciar_pico();
  const std::int64_t antes = pico();
  auto bytes = llamar(puente, "plugin:updater|download", {{"rid", h["rid"]}, {"onEvent", 1}});
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  EXPECT_LT(pico() - antes, std::int64_t{24} << 20);
  // Checked while the download is still held for an install, not after it was closed, so a file
  // visible in the folder only for that time would be caught too.
  EXPECT_TRUE(en_la_carpeta_de_datos().empty()) << "the download's file has no name";
  // Its bytes are all there, and the install refuses them (they are not the signed ones).
  auto r = llamar(puente, "plugin:updater|install",
                  {{"updateRid", h["rid"]}, {"bytesRid", Json::parse(*bytes)["bytesRid"]}});
  // Failing on the signature, and not on an unknown handle or a read error, shows that the stored
  // download was found and read.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la actualización no coincide con su firma");
  EXPECT_EQ(leer(destino), "viejo");
  // The download is released through the general resources command, not through one of the
  // updater's own, and success is again the JSON text null.
  EXPECT_EQ(llamar(puente, "plugin:resources|close", {{"rid", Json::parse(*bytes)["bytesRid"]}}),
            Resultado<std::string>("null"));
}

// A smaller cap of the settings, at its edge: exactly the cap is installed, one byte
// more is not.
TEST(Actualizador, ElTopeDeLaDescargaEsInclusivo) {
  Servidor servidor;
  // The first body is exactly 1048576 bytes and announces its size; the second is one byte longer
  // and does not, so its excess only shows as it arrives.
  servidor.poner_generado("/justo", 1u << 20, true);
  servidor.poner_generado("/sobra", (1u << 20) + 1, false);
  const lib::AlProgresar nada = [](const std::string&) {};
  auto justo = lib::descargar(servidor.base() + "/justo", true, nada, 1u << 20);
  ASSERT_TRUE(justo.has_value()) << justo.error();
  // The result carries a byte count, not the contents. Those are read back from its file by
  // leer_descarga and compared with the server's filler byte.
  EXPECT_EQ(justo->bytes, 1u << 20);
  auto leidos = lib::leer_descarga(*justo);
  ASSERT_TRUE(leidos.has_value()) << leidos.error();
  EXPECT_EQ(*leidos, lib::Bytes(1u << 20, 'g'));
  auto sobra = lib::descargar(servidor.base() + "/sobra", true, nada, 1u << 20);
  ASSERT_FALSE(sobra.has_value());
  EXPECT_EQ(sobra.error(), "la descarga de " + servidor.base() + "/sobra pasa de 1048576 bytes");
}

TEST(Actualizador, SoloHttpsSalvoQueSePermita) {
  // permitir_http keeps its default here, unlike in the fixture, and the endpoint is plain http.
  lib::AjustesActualizador a;
  a.endpoints = {"http://127.0.0.1:9/latest.json"};
  auto r = lib::buscar_actualizacion(a, std::chrono::milliseconds(2000));
  ASSERT_FALSE(r.has_value());
  // Only the start of the message is looked for, since the reason after it is not what this test
  // fixes.
  EXPECT_NE(r.error().find("no se pudo pedir http://127.0.0.1:9/latest.json"), std::string::npos) << r.error();
}

// A build without an update feed: the page's check answers that nothing is newer, at
// once, and nothing is asked of anyone (the shipped default).
TEST(Actualizador, SinFeedNoHayNadaQueInstalarYNoSePreguntaANadie) {
  lib::AjustesActualizador sin_feed;
  sin_feed.actual = {0, 1, 0};
  auto r = lib::buscar_actualizacion(sin_feed, std::chrono::milliseconds(5000));
  // Two levels: the outer result says the search went well, the empty inner value says there is
  // nothing to install. A missing feed must not show up as an error.
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(r->has_value());

  lib::Aplicacion app;
  const auto permisos = lib::ConjuntoPermisos::generar({"https://www.x.example", "", "https://x.example"});
  lib::Puente puente{permisos, nullptr, app, nullptr};
  lib::registrar_actualizador(puente, sin_feed, [](std::int64_t, std::string) {});
  // The steady clock is not moved by changes to the system time. One second is far below the 5000
  // ms timeout, so an answer that came from waiting it out would fail.
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(llamar(puente, "plugin:updater|check", {{"timeout", 5000}}), Resultado<std::string>("null"));
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(1));
}

TEST(Actualizador, Versiones) {
  // The leftmost differing number decides: 0.2.0 is newer than 0.1.9 although 9 is greater than 0.
  // Equal versions are not newer, which keeps a program from installing itself again.
  EXPECT_TRUE(lib::es_mas_nueva({0, 2, 0}, {0, 1, 9}));
  EXPECT_TRUE(lib::es_mas_nueva({1, 0, 0}, {0, 9, 9}));
  EXPECT_FALSE(lib::es_mas_nueva({0, 1, 0}, {0, 1, 0}));
  EXPECT_FALSE(lib::es_mas_nueva({0, 0, 9}, {0, 1, 0}));
}

}  // namespace
