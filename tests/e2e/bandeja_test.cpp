// The local inbox in the real window: the conversation list over the program's own
// database, filtered and searched.
#include <gtest/gtest.h>

#include "herramientas/requisitos.h"
#include "webdriver.h"

namespace {

using e2e::Json;
using namespace std::chrono_literals;

constexpr const char* kAgente = "ag_000000000000000000000001";
constexpr const char* kT0 = "2026-03-01T12:00:00.000Z";

#define CAPTURAR(s, nombre) ASSERT_TRUE((s).capturar(nombre).has_value()) << (s).ultimo_error()

// One statement through the page's own bridge; fails the test when the back end refuses it.
void sql(e2e::Sesion& s, const std::string& texto, const Json& params = Json::array()) {
  Json r = s.invocar("lunvare_db_execute", {{"sql", texto}, {"params", params}});
  ASSERT_FALSE(r.contains("error")) << texto << ": " << r.dump();
}

// A contact and its conversation, last active at `ultima`.
void conversacion(e2e::Sesion& s, int n, const std::string& nombre, const std::string& ultima, bool vista) {
  const std::string sufijo = std::string(24 - std::to_string(n).size(), '0') + std::to_string(n);
  const std::string jid = "5068" + std::string(7 - std::to_string(n).size(), '0') + std::to_string(n) + "@s.whatsapp.net";
  sql(s, "INSERT INTO lunvare_contactos (id, jid, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
      {"ct_" + sufijo, jid, nombre, kT0, kT0});
  sql(s,
      "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, seen, last_interaction_at, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      {"cv_" + sufijo, "ct_" + sufijo, kAgente, vista ? 1 : 0, ultima, kT0, kT0});
}

std::unique_ptr<e2e::Programa> abrir_bandeja(std::string& error) {
  auto programa = e2e::Programa::arrancar(TL_PROGRAMA, TL_ARTEFACTOS, error);
  if (!programa) return nullptr;
  auto& s = programa->sesion();
  if (!s.esperar("[data-testid='app-version']", 30s) ||
      !s.esperar_que("return !document.querySelector('[data-testid=\"puerta-actualizacion\"]');", 20s) ||
      // A fresh installation first moves to the activation; only then is the operation
      // area ours to choose.
      !s.esperar_que("return document.querySelector('main').dataset.area === 'activacion';", 20s)) {
    error = s.ultimo_error();
    return nullptr;
  }
  return programa;
}

TEST(Bandeja, LaListaSobreLaBaseDelPrograma) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = abrir_bandeja(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();

  sql(s,
      "INSERT INTO lunvare_agentes (id, name, cli, context, created_at, updated_at) "
      "VALUES (?, 'Servicio al cliente', 'claude', 'Vendemos pan.', ?, ?)",
      {kAgente, kT0, kT0});
  conversacion(s, 1, "Ana Rojas", "2026-03-01T15:04:00.000Z", true);
  conversacion(s, 2, "", "2026-03-01T14:30:00.000Z", false);
  conversacion(s, 3, "Promo 50% Café", "2026-02-28T09:15:00.000Z", true);
  sql(s,
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, content, orden, created_at, updated_at) "
      "VALUES ('msg_000000000000000000000001', 'cv_000000000000000000000002', ?, 'inbound', 'hola', 1, ?, ?)",
      {kAgente, kT0, kT0});

  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='lista-conversaciones']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='lista-actualizar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.fila-conversacion').length === 3;")) << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='insignia-en_espera']"), "1");
  EXPECT_EQ(s.texto("[data-testid='lista-pie']"), "Mostrando 3 de 3 · no hay más");
  CAPTURAR(s, "bandeja-01-lista");

  ASSERT_TRUE(s.teclear("[data-testid='buscar-conversaciones']", "50%")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.fila-conversacion').length === 1;")) << s.ultimo_error();
  EXPECT_EQ(s.ejecutar("return document.querySelector('.fila-conversacion-titulo').textContent;").value_or(Json()),
            "Promo 50% Café");
  CAPTURAR(s, "bandeja-02-busqueda");
}

}  // namespace
