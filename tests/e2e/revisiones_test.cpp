// The two readings of revisiones.h, run in the real window on a page of known faults
// (the program's page emptied and replaced by them): each fault is found, and what is
// right passes.
#include <gtest/gtest.h>

#include "herramientas/requisitos.h"
#include "pasos.h"
#include "revisiones.h"

namespace {

using e2e::Json;

// Each element of the fixture carries the name the faults are matched by.
constexpr const char* kMuestra = R"(
  document.documentElement.lang = 'en';
  document.body.innerHTML = `
    <p data-testid="blanco-en-verde" style="color:#fff;background:#34a953">Send</p>
    <p data-testid="oscuro-en-verde" style="color:#0f172a;background:#34a953">Send</p>
    <p data-testid="grande" style="font-size:24px;color:#949494;background:#fff">Send</p>
    <div data-testid="atenuado" style="opacity:0.5;background:#fff"><span style="color:#333">Send</span></div>
    <button data-testid="borde-tenue" style="color:#000;background:#fff;border:1px solid #e2e8f0">Send</button>
    <button data-testid="borde-firme" style="color:#000;background:#fff;border:1px solid #7c8799">Send</button>
    <button data-testid="inactivo" disabled style="color:#ddd;background:#fff;border:1px solid #eee">Send</button>
    <select data-testid="lista-del-motor" style="appearance:auto"><option>Send</option></select>
    <select data-testid="lista-de-la-pagina" style="appearance:none;color:#000;background-color:#fff;border:1px solid #7c8799"><option>Send</option></select>
    <details data-testid="plegado"><summary style="color:#000">Send</summary><p style="color:#eee">Guardar</p></details>
    <p data-testid="plantilla">Showing 3 of 5</p>
    <p data-testid="dato">Lucía</p>
    <p data-testid="fecha">Monday, March 2</p>
    <p data-testid="espanol">Guardar</p>
    <p data-testid="sin-clave">[inbox.lista.fila.nada]</p>
    <p data-testid="iso">Send 2026-12-16T16:57:48.221Z</p>
    <p data-testid="jid">50688776655@s.whatsapp.net</p>
    <button data-testid="titulo" title="Cerrar" style="color:#000;background:#fff;border:1px solid #7c8799">Send</button>
  `;
  return true;
)";

TEST(Revisiones, LaMedidaDeContrasteYLaLecturaDeTextosEncuentranCadaFalla) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(s.ejecutar(kMuestra)) << s.ultimo_error();

  const std::string contraste = e2e::leer_archivo(std::filesystem::path(TL_REVISIONES) / "contraste.js");
  const auto c = s.ejecutar(contraste);
  ASSERT_TRUE(c && c->is_object()) << s.ultimo_error();
  Json medidas = Json::object();
  for (const auto& f : (*c)["fallos"]) medidas[f.value("donde", "")] = {f.value("que", ""), f.value("razon", 0.0)};
  EXPECT_EQ((*c)["sinMedir"], Json::array());
  // White on the green reads at 3.02:1; faded text and a pale edge are found too; the
  // engine's own list is reported; dark on the green, large text at 3:1, a firm edge, a
  // disabled button and what a closed disclosure folds pass.
  EXPECT_EQ(medidas, Json::parse(R"({
    "p[blanco-en-verde]": ["texto", 3.02],
    "[atenuado] span": ["texto", 2.85],
    "button[borde-tenue]": ["borde", 1.18],
    "select[lista-del-motor]": ["nativo", 0.0]
  })")) << c->dump();

  const std::string textos = e2e::leer_archivo(std::filesystem::path(TL_REVISIONES) / "textos.js");
  const Json catalogo = {{"a.enviar", "Send"}, {"a.pie", "Showing {{visibles}} of {{total}}"}};
  const auto t = s.ejecutar(textos, Json::array({catalogo, Json::array({"Lucía"})}));
  ASSERT_TRUE(t && t->is_array()) << s.ultimo_error();
  Json leidos = Json::array();
  for (const auto& f : *t) leidos.push_back({f.value("donde", ""), f.value("motivo", f.value("resto", ""))});
  // A Spanish word in an English screen, a key without text, a stored time, a WhatsApp
  // id and a Spanish tooltip; the catalogue's texts (a placeholder taking any value),
  // the test's data, an English date and the folded Spanish word pass.
  EXPECT_EQ(leidos, Json::parse(R"([
    ["[espanol] p", "Guardar"],
    ["[sin-clave] p", "clave sin texto"],
    ["[iso] p", "hora ISO"],
    ["[jid] p", "id de WhatsApp"],
    ["[titulo] button @title", "Cerrar"]
  ])")) << t->dump();
}

}  // namespace
