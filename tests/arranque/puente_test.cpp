#include "arranque/puente.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using plataforma::Resultado;

const lib::SitiosAlcance kSitios{"https://www.m.example", "https://chat.m.example",
                                 "https://m.example"};

// Collects what one call was answered with, and how many times.
struct Anotador {
  std::optional<Resultado<std::string>> respuesta;
  int veces = 0;
  lib::Respuesta hacer(std::string nombre) {
    return lib::Respuesta(std::move(nombre), [this](Resultado<std::string> r) {
      respuesta = std::move(r);
      ++veces;
    });
  }
};

struct Entrega {
  std::int64_t handler;
  std::string evento;
  std::string carga;
};

class PuenteTest : public ::testing::Test {
 protected:
  lib::ConjuntoPermisos permisos = lib::ConjuntoPermisos::generar(kSitios);
  lib::Aplicacion app;
  std::vector<std::string> despachadas;
  std::vector<Entrega> entregas;
  lib::Puente puente{permisos,
                     [this](lib::Aplicacion&, const lib::Peticion& p, lib::Respuesta r) {
                       despachadas.push_back(p.nombre);
                       if (p.nombre != "runtime_info") return false;
                       r.ok(R"({"arch":"x86_64"})");
                       return true;
                     },
                     app,
                     [this](std::int64_t h, const std::string& e, std::int64_t, const std::string& c) {
                       entregas.push_back({h, e, c});
                     }};

  Resultado<std::string> llamar(std::string nombre, std::string args = "{}",
                                std::string ventana = "main", bool local = true) {
    Anotador a;
    puente.recibir(lib::Peticion{nombre, args, ventana, local}, a.hacer(nombre));
    EXPECT_EQ(a.veces, 1) << nombre;
    return a.respuesta.value_or(plataforma::fallo("sin respuesta"));
  }
};

TEST_F(PuenteTest, EncaminaCadaOrdenASuSitio) {
  struct Caso {
    std::string nombre, args, ventana;
    bool local;
    Resultado<std::string> esperado;
  };
  const Caso casos[] = {
      {"runtime_info", "{}", "main", true, R"({"arch":"x86_64"})"},
      {"runtime_inf", "{}", "main", true, plataforma::fallo("la orden runtime_inf no existe")},
      {"Runtime_info", "{}", "main", true, plataforma::fallo("la orden Runtime_info no existe")},
      {"plugin:process|exit", "{}", "main", true,
       plataforma::fallo("Command plugin:process|exit not allowed by ACL")},
      {"plugin:window|title", "{}", "otra", true,
       plataforma::fallo("Command plugin:window|title not allowed by ACL")},
      {"plugin:updater|check", "{}", "main", true,
       plataforma::fallo("la orden plugin:updater|check no está disponible en este programa")},
      {"plugin:event|listen", "[1]", "main", true,
       plataforma::fallo("plugin:event|listen: los argumentos no son un objeto JSON")},
      // A payload that deep would be copied and written out recursively.
      {"plugin:event|emit",
       "{\"event\":\"a\",\"payload\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "main", true, plataforma::fallo("plugin:event|emit: los argumentos anidan más de 512 niveles")},
      {"plugin:event|listen", "{\"event\":\"a b\",\"handler\":1}", "main", true,
       plataforma::fallo("plugin:event|listen: el nombre del evento no es válido: a b")},
      {"runtime_info", "{}", "main", false,
       plataforma::fallo("la orden runtime_info no viene de la interfaz del programa")},
      {"plugin:window|title", "{}", "main", false,
       plataforma::fallo("Command plugin:window|title not allowed by ACL")},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(llamar(c.nombre, c.args, c.ventana, c.local), c.esperado) << c.nombre;
  }
  // Only the application's own names reached the dispatcher, and only from the page.
  EXPECT_EQ(despachadas, (std::vector<std::string>{"runtime_info", "runtime_inf", "Runtime_info"}));
}

TEST_F(PuenteTest, OyentesDeEventos) {
  auto id1 = llamar("plugin:event|listen", R"({"event":"lunvare://transporte","target":{"kind":"Any"},"handler":7})");
  auto id2 = llamar("plugin:event|listen", R"({"event":"lunvare://transporte","handler":8})");
  ASSERT_TRUE(id1.has_value() && id2.has_value());
  EXPECT_NE(*id1, *id2);
  EXPECT_EQ(puente.emitir("lunvare://transporte", R"({"b":1,"a":2})"), 2u);
  EXPECT_EQ(puente.emitir("otro", "null"), 0u);
  ASSERT_EQ(entregas.size(), 2u);
  EXPECT_EQ(entregas[0].handler, 7);
  EXPECT_EQ(entregas[0].carga, R"({"b":1,"a":2})");

  EXPECT_EQ(llamar("plugin:event|unlisten", R"({"event":"lunvare://transporte","eventId":)" + *id1 + "}"),
            Resultado<std::string>("null"));
  EXPECT_EQ(puente.emitir("lunvare://transporte", "1"), 1u);
  EXPECT_EQ(entregas.back().handler, 8);

  puente.olvidar_oyentes();
  EXPECT_EQ(puente.emitir("lunvare://transporte", "1"), 0u);
}

TEST_F(PuenteTest, NombresDeEvento) {
  for (const char* bueno : {"lunvare://transporte", "a-b_c:d/e", "X1"}) {
    EXPECT_TRUE(lib::Puente::nombre_evento_valido(bueno)) << bueno;
  }
  for (const char* malo : {"", "a b", "a.b", "ñ", "a\n"}) {
    EXPECT_FALSE(lib::Puente::nombre_evento_valido(malo)) << malo;
  }
}

TEST(Respuesta, SeContestaUnaVezDesdeCualquierHiloYNuncaSeQuedaSinContestar) {
  Anotador a;
  {
    lib::Respuesta r = a.hacer("lunvare_canal_qr");
    std::thread([copia = r] { copia.ok(R"({"estado":"desconocido"})"); }).join();
    r.error("tarde");  // ignored: the first answer won
    EXPECT_TRUE(r.respondida());
  }
  EXPECT_EQ(a.veces, 1);
  EXPECT_EQ(*a.respuesta, Resultado<std::string>(R"({"estado":"desconocido"})"));

  Anotador b;
  { lib::Respuesta r = b.hacer("lunvare_motor_generar"); }
  EXPECT_EQ(b.veces, 1);
  EXPECT_EQ(*b.respuesta,
            Resultado<std::string>(plataforma::fallo("la orden lunvare_motor_generar terminó sin respuesta")));
}

TEST(Aplicacion, UnEstadoPorTipo) {
  struct EstadoDb {
    int n;
  };
  lib::Aplicacion app;
  EXPECT_EQ(app.estado<EstadoDb>(), nullptr);
  EXPECT_TRUE(app.gestionar(EstadoDb{1}));
  EXPECT_FALSE(app.gestionar(EstadoDb{2}));  // a second value of the type is refused
  ASSERT_NE(app.estado<EstadoDb>(), nullptr);
  EXPECT_EQ(app.estado<EstadoDb>()->n, 1);
  EXPECT_TRUE(app.gestionar(std::string("otro tipo")));
}

}  // namespace
