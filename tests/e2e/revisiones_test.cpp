// The three readings of revisiones.h, run in the real window on pages of known faults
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
    <p data-testid="ruta">/tmp/tl-AdZF1B/falsos/claude 49 B</p>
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
  const auto t = s.ejecutar(textos, Json::array({catalogo, Json::array({"Lucía", "/tmp/tl-AdZF1B/falsos/claude"})}));
  ASSERT_TRUE(t && t->is_array()) << s.ultimo_error();
  Json leidos = Json::array();
  for (const auto& f : *t) leidos.push_back({f.value("donde", ""), f.value("motivo", f.value("resto", ""))});
  // A Spanish word in an English screen, a key without text, a stored time, a WhatsApp
  // id and a Spanish tooltip; the catalogue's texts (a placeholder taking any value),
  // the test's data (a path holding "1B" as well, beside a size), an English date and
  // the folded Spanish word pass.
  EXPECT_EQ(leidos, Json::parse(R"([
    ["[espanol] p", "Guardar"],
    ["[sin-clave] p", "clave sin texto"],
    ["[iso] p", "hora ISO"],
    ["[jid] p", "id de WhatsApp"],
    ["[titulo] button @title", "Cerrar"]
  ])")) << t->dump();
}

// Texts cut, spilling, covered, over each other or too wide for their control, beside
// the same texts laid out so that they read whole. Fonts differ from machine to
// machine, so every box that must be too narrow is a good deal too narrow.
constexpr const char* kMuestraRecortes = R"(
  document.documentElement.lang = 'fr';
  document.body.innerHTML = `
    <div style="font:14px sans-serif;width:700px">
      <div data-testid="elipsis" style="width:60px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Toutes les étiquettes</div>
      <div data-testid="elipsis-con-titulo" title="Toutes les étiquettes" style="width:60px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis">Toutes les étiquettes</div>
      <div data-testid="alto-fijo" style="width:200px;height:20px;overflow:hidden">Une ligne<br>et une autre coupée</div>
      <div data-testid="plegado" style="width:0;height:0;overflow:hidden"><p>Toutes les étiquettes</p></div>
      <div data-testid="de-lado" style="width:80px;overflow-x:auto"><span style="white-space:nowrap">Tous les agents du magasin</span></div>
      <ul data-testid="lista-larga" style="height:30px;overflow-y:auto;margin:0">
        <li>Ana</li><li>Beto</li><li>Carla</li><li>Dani</li><li>Eva</li>
      </ul>
      <button data-testid="boton-estrecho" style="width:40px;white-space:nowrap">Actualiser tout</button>
      <button data-testid="boton-justo">Actualiser</button>
      <span data-testid="celda-estrecha" style="display:inline-block;width:40px;white-space:nowrap">Actualiser tout</span>
      <p data-testid="envuelve" style="width:80px">Toutes les étiquettes du magasin</p>
      <div style="position:relative;height:24px">
        <span data-testid="bajo-capa">Texte caché</span>
        <div style="position:absolute;left:0;top:0;width:40px;height:20px;background:#fff"></div>
      </div>
      <div style="display:flex;width:300px;height:40px">
        <div style="width:100px;min-width:0"><button data-testid="desborda" style="white-space:nowrap">Fermer la conversation</button></div>
        <aside style="position:relative;width:200px;background:#fff">Fiche</aside>
      </div>
      <div style="position:relative;height:24px">
        <span data-testid="encima-a" style="position:absolute;left:0;top:0">Actualiser</span>
        <span data-testid="encima-b" style="position:absolute;left:10px;top:2px">Supprimer</span>
      </div>
      <select data-testid="lista-estrecha" style="width:70px"><option>Toutes les étiquettes</option></select>
      <select data-testid="lista-con-titulo" title="Toutes les étiquettes" style="width:70px"><option>Toutes les étiquettes</option></select>
      <select data-testid="lista-a-su-medida"><option>Toutes les étiquettes</option><option>Tous</option></select>
      <input data-testid="marcador-estrecho" style="width:60px" placeholder="Rechercher par nom ou numéro">
      <input data-testid="marcador-justo" style="width:320px" placeholder="Rechercher par nom ou numéro">
      <input data-testid="valor-estrecho" style="width:60px" value="Service client du magasin">
    </div>
  `;
  return true;
)";

TEST(Revisiones, LaLecturaDeRecortesEncuentraCadaTextoQueNoSeLeeEntero) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(s.ejecutar(kMuestraRecortes)) << s.ultimo_error();
  const std::string recortes = e2e::leer_archivo(std::filesystem::path(TL_REVISIONES) / "recortes.js");
  const auto leer = [&]() {
    const auto r = s.ejecutar(recortes);
    Json leidos = Json::array();
    if (!r || !r->is_array()) return Json(s.ultimo_error());
    for (const auto& f : *r) leidos.push_back({f.value("que", ""), f.value("donde", "")});
    return leidos;
  };
  // The ellipsis, the fixed height, the sideways scroll, the narrow button (which cuts
  // its text), the narrow cell (which lets it spill), a text under an opaque layer, a
  // button out of its column (into the pane beside it), two texts over each other,
  // the narrow list, placeholder and value are found; the same texts with a title,
  // folded away, scrolled out of a list, wrapped, or in a box of their size pass.
  const Json leidos = leer();
  EXPECT_EQ(leidos, Json::parse(R"([
    ["recortado", "div[elipsis]"],
    ["recortado", "div[alto-fijo]"],
    ["de lado", "div[de-lado]"],
    ["recortado", "button[boton-estrecho]"],
    ["fuera de su caja", "span[celda-estrecha]"],
    ["tapado", "span[bajo-capa]"],
    ["fuera de su caja", "button[desborda]"],
    ["encimado", "span[encima-a]"],
    ["lista", "select[lista-estrecha]"],
    ["marcador", "input[marcador-estrecho]"],
    ["campo", "input[valor-estrecho]"]
  ])")) << leidos.dump();
  CAPTURAR(s, "revisiones-recortes");

  // A modal dialog over the screen, its backdrop opaque: what it covers is no fault.
  ASSERT_TRUE(s.ejecutar("document.body.innerHTML = `<p style=\"font:14px sans-serif\">Texte sous la fenêtre</p>"
                         "<div style=\"position:fixed;inset:0;background:#333\"><div role=\"dialog\" aria-modal=\"true\""
                         " style=\"background:#fff;width:200px\"><p>Fenêtre au-dessus</p></div></div>`; return true;"));
  EXPECT_EQ(leer(), Json::array());
  // A page wider than the window scrolls sideways: that is.
  ASSERT_TRUE(s.ejecutar("document.body.innerHTML = '<div style=\"width:5000px;height:10px\"></div>'; return true;"));
  EXPECT_EQ(leer(), Json::parse(R"([["ventana", "html"]])"));
}

}  // namespace
