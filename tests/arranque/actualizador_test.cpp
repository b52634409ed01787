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
#include <thread>

#include "servidor_prueba.h"

#include "herramientas/carpeta_temporal.h"

namespace {

using prueba::Llave;
using prueba::Servidor;
using prueba::feed;
using Json = nlohmann::json;
using plataforma::Resultado;

// Calls one command and waits for its answer from the complement's thread.
Resultado<std::string> llamar(lib::Puente& p, const std::string& nombre, const Json& args) {
  auto promesa = std::make_shared<std::promise<Resultado<std::string>>>();
  auto futuro = promesa->get_future();
  p.recibir(lib::Peticion{nombre, args.dump(), "main", true},
            lib::Respuesta(nombre, [promesa](Resultado<std::string> r) { promesa->set_value(std::move(r)); }));
  if (futuro.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    return plataforma::fallo("sin respuesta");
  }
  return futuro.get();
}

std::string leer(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class ActualizadorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    destino = carpeta / "programa-a-actualizar";
    std::ofstream(destino, std::ios::trunc) << "viejo";
    lib::AjustesActualizador a;
    a.endpoints = {servidor.base() + "/latest.json"};
    a.clave = llave.publica();
    a.actual = {0, 1, 0};
    a.destino = destino;
    a.permitir_http = true;
    lib::registrar_actualizador(puente, a, [this](std::int64_t f, std::string ev) {
      std::lock_guard<std::mutex> l(m);
      eventos.emplace_back(f, Json::parse(ev));
    });
  }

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

  auto r = llamar(puente, "plugin:updater|download_and_install", {{"rid", h["rid"]}, {"onEvent", 42}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(leer(destino), nuevo);

  std::lock_guard<std::mutex> l(m);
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
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  auto r = llamar(puente, "plugin:updater|install",
                  {{"updateRid", h["rid"]}, {"bytesRid", Json::parse(*bytes)["bytesRid"]}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la actualización no coincide con su firma");
  EXPECT_EQ(leer(destino), "viejo");
}

TEST_F(ActualizadorTest, NadaNuevoYFallosDeLaBusqueda) {
  publicar("0.1.0", "x", "x");
  EXPECT_EQ(llamar(puente, "plugin:updater|check", {{"timeout", 5000}}), Resultado<std::string>("null"));
  servidor.poner("/latest.json", "esto no es JSON");
  auto r = llamar(puente, "plugin:updater|check", {{"timeout", 5000}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la respuesta de " + servidor.base() + "/latest.json no es JSON");
  servidor.poner("/latest.json", feed("dos", "u", "f"));
  r = llamar(puente, "plugin:updater|check", Json::object());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "la versión publicada en " + servidor.base() + "/latest.json no es válida: dos");
  EXPECT_FALSE(llamar(puente, "plugin:updater|download_and_install", {{"rid", 999}}).has_value());
}

TEST(Actualizador, SoloHttpsSalvoQueSePermita) {
  lib::AjustesActualizador a;
  a.endpoints = {"http://127.0.0.1:9/latest.json"};
  auto r = lib::buscar_actualizacion(a, std::chrono::milliseconds(2000));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("no se pudo pedir http://127.0.0.1:9/latest.json"), std::string::npos) << r.error();
}

// A build without an update feed: the page's check answers that nothing is newer, at
// once, and nothing is asked of anyone (the shipped default).
TEST(Actualizador, SinFeedNoHayNadaQueInstalarYNoSePreguntaANadie) {
  lib::AjustesActualizador sin_feed;
  sin_feed.actual = {0, 1, 0};
  auto r = lib::buscar_actualizacion(sin_feed, std::chrono::milliseconds(5000));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_FALSE(r->has_value());

  lib::Aplicacion app;
  const auto permisos = lib::ConjuntoPermisos::generar({"https://www.x.example", "", "https://x.example"});
  lib::Puente puente{permisos, nullptr, app, nullptr};
  lib::registrar_actualizador(puente, sin_feed, [](std::int64_t, std::string) {});
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(llamar(puente, "plugin:updater|check", {{"timeout", 5000}}), Resultado<std::string>("null"));
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(1));
}

TEST(Actualizador, Versiones) {
  EXPECT_TRUE(lib::es_mas_nueva({0, 2, 0}, {0, 1, 9}));
  EXPECT_TRUE(lib::es_mas_nueva({1, 0, 0}, {0, 9, 9}));
  EXPECT_FALSE(lib::es_mas_nueva({0, 1, 0}, {0, 1, 0}));
  EXPECT_FALSE(lib::es_mas_nueva({0, 0, 9}, {0, 1, 0}));
}

}  // namespace
