// The local inbox's list and transcript in every language of the selector and both
// themes, in the real window, over the program's own database: the filter lists show
// each of their entries whole, at the window's default size and at its minimum one;
// messages and names in Arabic and in Hebrew, with digits and punctuation, are laid
// out right to left in the transcript and the list while a Latin one, and the screen
// around them, stay left to right; and every screen passes the three readings of
// revisiones.h (catalogue, contrast, cut text). Screenshots of each screen in each
// language and theme under build/artefactos/e2e (bandeja-idiomas-<language>-…).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "herramientas/requisitos.h"
#include "escrituras.h"
#include "pasos.h"
#include "revisiones.h"

namespace {

using e2e::Cliente;
using e2e::Json;
using e2e::kClientes;
using e2e::kRespuestaArabe;
using namespace std::chrono_literals;

constexpr const char* kT0 = "2026-03-01T12:00:00.000Z";
constexpr const char* kPanaderia = "ag_000000000000000000000001";
constexpr const char* kMayoristas = "ag_000000000000000000000002";

const char* const kEtiquetas[][3] = {
    // id, agent, name
    {"tg_000000000000000000000001", kPanaderia, "Urgente"},
    {"tg_000000000000000000000002", kPanaderia, "Frecuente"},
    {"tg_000000000000000000000003", kMayoristas, "Mayorista"},
};

std::string id_de(const char* prefijo, int n) {
  const std::string s = std::to_string(n);
  return prefijo + std::string(24 - s.size(), '0') + s;
}

void sql(e2e::Sesion& s, const std::string& texto, const Json& params = Json::array()) {
  Json r = s.invocar("lunvare_db_execute", {{"sql", texto}, {"params", params}});
  ASSERT_FALSE(r.contains("error")) << texto << ": " << r.dump();
}

// Two agents, their tags, and the three customers' conversations of the first one,
// each with her message (the Arabic one answered and tagged).
void sembrar(e2e::Sesion& s) {
  std::string error;
  ASSERT_TRUE(e2e::crear_agente(s, {.id = kPanaderia, .nombre = "Panadería Centro", .instrucciones = "Vendemos pan.", .creado = kT0},
                                error))
      << error;
  ASSERT_TRUE(e2e::crear_agente(s, {.id = kMayoristas, .nombre = "Ventas mayoristas", .instrucciones = "Vendemos harina.",
                                    .creado = "2026-01-02T00:00:00.000Z"},
                                error))
      << error;
  sql(s, "INSERT INTO lunvare_agente_config (agente_id, timezone, updated_at) VALUES (?, 'America/Costa_Rica', ?)",
      {kPanaderia, kT0});
  for (const auto& e : kEtiquetas) {
    sql(s, "INSERT INTO lunvare_tags (id, agente_id, nombre, color, created_at, updated_at) VALUES (?, ?, ?, 'ambar', ?, ?)",
        {e[0], e[1], e[2], kT0, kT0});
  }
  int n = 0;
  for (const auto& c : kClientes) {
    ++n;
    const std::string contacto = id_de("ct_", n), conversacion = id_de("cv_", n);
    const std::string hora = "2026-03-01T1" + std::to_string(6 - n) + ":00:00.000Z";
    sql(s, "INSERT INTO lunvare_contactos (id, jid, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
        {contacto, "5068877660" + std::to_string(n) + "@s.whatsapp.net", c.nombre, kT0, kT0});
    sql(s,
        "INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, seen, last_interaction_at, created_at, updated_at) "
        "VALUES (?, ?, ?, 1, ?, ?, ?)",
        {conversacion, contacto, kPanaderia, hora, kT0, kT0});
    sql(s,
        "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, sender_name, content, orden, created_at, "
        "updated_at) VALUES (?, ?, ?, 'inbound', ?, ?, 1, ?, ?)",
        {id_de("msg_", n), conversacion, kPanaderia, c.nombre, c.mensaje, hora, hora});
  }
  sql(s,
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, automatic, content, orden, created_at, "
      "updated_at) VALUES (?, ?, ?, 'outbound', 1, ?, 2, ?, ?)",
      {id_de("msg_", 9), id_de("cv_", 1), kPanaderia, kRespuestaArabe, "2026-03-01T15:00:30.000Z", "2026-03-01T15:00:30.000Z"});
  sql(s, "INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) VALUES (?, ?, ?, ?)",
      {id_de("cv_", 1), kEtiquetas[0][0], kPanaderia, kT0});
}

// Every filter list of the inbox, measured in its own font: the room its text has,
// each entry that would not fit there, and whether the list stands inside the list
// pane.
constexpr const char* kFiltros = R"(
  const panel = document.querySelector('.lista-conversaciones');
  const p = panel.getBoundingClientRect();
  const pcs = getComputedStyle(panel);
  const regla = document.createElement('span');
  document.body.appendChild(regla);
  const r = [...document.querySelectorAll('.lista-filtros select')].map((sel) => {
    const cs = getComputedStyle(sel);
    regla.style.cssText = 'position:absolute;left:-100000px;top:0;visibility:hidden;white-space:pre';
    for (const k of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'letterSpacing', 'textTransform']) regla.style[k] = cs[k];
    // Inside the padding, and clear of the chevron the list's background draws at its
    // right end (at calc(100% - 14px), 5 px wide), with 2 px to spare.
    let derecha = parseFloat(cs.paddingRight);
    const anchos = cs.backgroundSize.split(',').map((t) => parseFloat(t.trim()) || 0);
    cs.backgroundPositionX.split(',').forEach((x, i) => {
      const m = x.trim().match(/^(?:calc\(100% - ([\d.]+)px\)|100%)$/);
      if (m) derecha = Math.max(derecha, Number(m[1] ?? 0) + (anchos[i] ?? 0) + 2);
    });
    const libre = sel.clientWidth - parseFloat(cs.paddingLeft) - derecha;
    const cortadas = [];
    for (const o of sel.options) {
      regla.textContent = o.textContent;
      const ancho = regla.getBoundingClientRect().width;
      if (ancho > libre + 0.5) cortadas.push([o.textContent, Math.round(ancho - libre)]);
    }
    const b = sel.getBoundingClientRect();
    const dentro = b.left >= p.left + parseFloat(pcs.paddingLeft) - 0.5 && b.right <= p.right - parseFloat(pcs.paddingRight) + 0.5;
    return { lista: sel.dataset.testid, cortadas, dentro, titulo: sel.title, elegida: sel.options[sel.selectedIndex]?.textContent ?? null };
  });
  regla.remove();
  return r;
)";


class BandejaEnCadaIdioma : public ::testing::TestWithParam<const char*> {};

TEST_P(BandejaEnCadaIdioma, FiltrosEnterosYMensajesEnSuDireccionEnLosDosTemas) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string idioma = GetParam();
  std::string minusculas = idioma;
  for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string error;
  e2e::Revisor revisor(error);
  ASSERT_TRUE(error.empty()) << error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  sembrar(s);
  if (HasFatalFailure()) return;

  // The card shows each customer's initial, as its avatar.
  std::vector<std::string> datos = {"Panadería Centro", "Ventas mayoristas", kRespuestaArabe, "م", "ד", "L"};
  for (const auto& c : kClientes) datos.insert(datos.end(), {c.nombre, c.mensaje});
  for (const auto& e : kEtiquetas) datos.push_back(e[2]);
  struct Fallos {
    std::vector<std::string> lista;
    ~Fallos() { EXPECT_TRUE(lista.empty()) << lista.size() << " fallos:" << e2e::Revisor::juntar(lista); }
  } fallos;
  const auto revisar = [&](const std::string& pantalla, const std::string& tema) {
    const auto f = revisor.revisar(s, idioma, "bandeja-idiomas-" + minusculas + "-" + pantalla + "-" + tema, datos);
    fallos.lista.insert(fallos.lista.end(), f.begin(), f.end());
  };
  // No filter list cuts an entry, and each stays inside the pane.
  const auto filtros_enteros = [&](const std::string& donde) {
    const Json f = s.ejecutar(kFiltros).value_or(Json());
    ASSERT_TRUE(f.is_array() && f.size() == 2) << donde << ": " << f.dump() << s.ultimo_error();
    for (const auto& l : f) {
      EXPECT_EQ(l["cortadas"], Json::array()) << donde << ", " << l["lista"] << ": entradas que no caben";
      EXPECT_EQ(l["dentro"], true) << donde << ", " << l["lista"] << " se sale del panel";
      EXPECT_EQ(l["titulo"], l["elegida"]) << donde << ", " << l["lista"];
    }
  };
  // A message in the open transcript, in the direction of its script, with `numero`
  // reading left to right between the words around it.
  const auto en_su_orden = [&](const std::string& mensaje, const char* numero, bool derecha_a_izquierda, const std::string& donde) {
    const std::string esperado = derecha_a_izquierda ? "rtl" : "ltr";
    const Json lado = derecha_a_izquierda ? Json::array({"derecha", "izquierda"}) : Json::array({"izquierda", "derecha"});
    Json m = revisor.orden(s, "[data-testid='mensaje-" + mensaje + "'] .burbuja-texto", numero);
    // Where a line ends beside the number, that side tells nothing.
    if (m.contains("lugar") && m["lugar"].is_array() && m["lugar"].size() == 2) {
      for (std::size_t i = 0; i < 2; ++i) {
        if (m["lugar"][i] == "otra línea") m["lugar"][i] = lado[i];
      }
    }
    EXPECT_EQ(m, Json({{"direccion", esperado}, {"orden", esperado}, {"cifras", "ltr"}, {"lugar", lado}})) << donde;
  };
  // The customer's message in the open transcript and her name in the list and the
  // header, in her script's direction; the screen around them stays left to right.
  const auto en_su_direccion = [&](int n, const std::string& donde) {
    const Cliente& c = kClientes[n - 1];
    const std::string esperado = c.derecha_a_izquierda ? "rtl" : "ltr";
    en_su_orden(id_de("msg_", n), c.numero, c.derecha_a_izquierda, donde + ": su mensaje");
    for (const std::string& nombre : {"[data-testid='conversacion-" + id_de("cv_", n) + "'] .fila-conversacion-titulo",
                                     std::string("[data-testid='hilo-cabecera'] .hilo-titulo"),
                                     "[data-testid='mensaje-" + id_de("msg_", n) + "'] .burbuja-autor"}) {
      const Json m = revisor.orden(s, nombre);
      EXPECT_EQ(m.value("direccion", ""), esperado) << donde << ": " << nombre << " " << m.dump();
      EXPECT_EQ(m.value("orden", ""), esperado) << donde << ": " << nombre << " " << m.dump();
    }
    // Whose it is, when, the header and the rest of the screen keep the interface's
    // direction, and her bubble stays on the left of the transcript.
    EXPECT_EQ(s.ejecutar("return [document.documentElement, document.querySelector('.transcripto-hilo'),"
                         "  document.querySelector('.burbuja-pie'), document.querySelector('.fila-conversacion-hora'),"
                         "  document.querySelector('.hilo-cabecera'), document.querySelector('.lista-filtros')]"
                         "  .map((e) => e && getComputedStyle(e).direction);")
                  .value_or(Json()),
              Json::parse(R"(["ltr","ltr","ltr","ltr","ltr","ltr"])"))
        << donde;
    EXPECT_EQ(s.ejecutar("const b = document.querySelector('.burbuja-inbound').getBoundingClientRect();"
                         "const h = document.querySelector('.transcripto-hilo').getBoundingClientRect();"
                         "return b.left - h.left < h.right - b.right;")
                  .value_or(Json()),
              true)
        << donde << ": la burbuja del cliente no está a la izquierda";
  };
  const auto abrir = [&](int n) {
    ASSERT_TRUE(s.pulsar("[data-testid='conversacion-" + id_de("cv_", n) + "'] .fila-conversacion-abrir")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar("[data-testid='mensaje-" + id_de("msg_", n) + "'] .burbuja-texto")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"hilo-cabecera\"] .hilo-titulo')?.textContent === " +
                              Json(kClientes[n - 1].nombre).dump() + ";"))
        << s.ultimo_error();
  };

  // The language, chosen in the top bar.
  ASSERT_TRUE(s.pulsar("[data-testid='selector-idioma']")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='selector-idioma-" + idioma + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return localStorage.getItem('tovik_lunvare_idioma') === " + Json(idioma).dump() + ";"))
      << s.ultimo_error();
  // The operation area, opened by the measurement its tab starts now that an agent has
  // its instructions.
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='lista-conversaciones']", 30s)) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='lista-actualizar']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.fila-conversacion').length === 3 && "
                            "document.querySelectorAll('[data-testid=\"filtro-etiqueta\"] option').length === 4;"))
      << s.ultimo_error();

  for (int vez = 0; vez < 2; ++vez) {
    const std::string tema =
        s.ejecutar("return document.documentElement.dataset.theme;").value_or(Json("light")) == "dark" ? "oscuro" : "claro";
    filtros_enteros("lista, " + tema);
    revisar("lista", tema);
    for (int n = 1; n <= 3; ++n) {
      abrir(n);
      if (HasFatalFailure()) return;
      const std::string donde = std::string(kClientes[n - 1].clave) + ", " + tema;
      en_su_direccion(n, donde);
      // The agent's answer to the Arabic message is Arabic as well.
      if (n == 1) en_su_orden(id_de("msg_", 9), "18:00", true, donde + ": la respuesta");
      if (kClientes[n - 1].derecha_a_izquierda) revisar(kClientes[n - 1].clave, tema);
    }
    ASSERT_TRUE(s.pulsar("[data-testid='cerrar-conversacion']")) << s.ultimo_error();
    if (vez == 0) {
      ASSERT_TRUE(s.pulsar("[data-testid='theme-toggle']")) << s.ultimo_error();
      ASSERT_TRUE(s.esperar_que("return document.documentElement.dataset.theme === 'dark';", 5s)) << s.ultimo_error();
    }
  }

  // A tag chosen in its filter shows whole too, and leaves its one conversation.
  ASSERT_TRUE(s.pulsar("[data-testid='filtro-etiqueta'] option[value='" + std::string(kEtiquetas[0][0]) + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.fila-conversacion').length === 1;")) << s.ultimo_error();
  filtros_enteros("etiqueta elegida");

  // At the window's smallest size the list keeps its width; the thread narrows, and
  // its messages wrap in their own direction.
  ASSERT_TRUE(e2e::ventana_minima(s)) << s.ultimo_error();
  filtros_enteros("ventana mínima");
  revisar("lista-minima", "oscuro");
  abrir(1);
  if (HasFatalFailure()) return;
  en_su_direccion(1, "ventana mínima");
  revisar("arabe-minima", "oscuro");
}

INSTANTIATE_TEST_SUITE_P(Idiomas, BandejaEnCadaIdioma, ::testing::Values("es", "es-ES", "en", "it", "fr", "zh"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                           return n;
                         });

// A tag whose name takes the 40 characters a tag may have, of an agent with a long
// name: its entry is wider than the whole pane. The list then takes the pane's width
// and no more, cuts that entry with an ellipsis when it is the one chosen, and gives
// it whole as its tooltip; the agent list beside it still shows each entry whole. So
// at the window's smallest size as well.
TEST(FiltrosDeLaBandeja, UnaEtiquetaMasAnchaQueElPanelSeLeeEnteraEnSuTooltip) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  e2e::Revisor revisor(error);
  ASSERT_TRUE(error.empty()) << error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  sembrar(s);
  if (HasFatalFailure()) return;
  const std::string larga = "Clientes mayoristas de la zona norte 123";
  ASSERT_EQ(larga.size(), 40u);
  sql(s, "INSERT INTO lunvare_tags (id, agente_id, nombre, color, created_at, updated_at) VALUES (?, ?, ?, NULL, ?, ?)",
      {"tg_000000000000000000000009", kMayoristas, larga, kT0, kT0});
  const std::string entrada = larga + " · Ventas mayoristas";
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='lista-conversaciones']", 30s)) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.fila-conversacion').length === 3 && "
                            "document.querySelectorAll('[data-testid=\"filtro-etiqueta\"] option').length === 5;"))
      << s.ultimo_error();
  // Chosen as a person chooses it: a click on its entry, and another if the list did
  // not keep it (drawn anew under the click on a busy machine), as a person would.
  const std::string elegida =
      "return document.querySelector(\"[data-testid='filtro-etiqueta']\")?.value === 'tg_000000000000000000000009';";
  for (int vez = 0; vez < 3 && !s.esperar_que(elegida, 0ms); ++vez) {
    ASSERT_TRUE(s.pulsar("[data-testid='filtro-etiqueta'] option[value='tg_000000000000000000000009']")) << s.ultimo_error();
    s.esperar_que(elegida, 5s);
  }
  ASSERT_TRUE(s.esperar("[data-testid='lista-vacia']"))
      << s.ultimo_error() << "; the tag list's value: "
      << s.ejecutar("return document.querySelector(\"[data-testid='filtro-etiqueta']\")?.value;").value_or(Json()).dump()
      << ", rows: " << s.ejecutar("return document.querySelectorAll('.fila-conversacion').length;").value_or(Json()).dump();

  std::vector<std::string> datos = {"Panadería Centro", "Ventas mayoristas", larga};
  for (const auto& e : kEtiquetas) datos.push_back(e[2]);
  for (const bool minima : {false, true}) {
    if (minima) {
      ASSERT_TRUE(e2e::ventana_minima(s)) << s.ultimo_error();
    }
    const std::string donde = minima ? "ventana mínima" : "ventana de siempre";
    const Json f = s.ejecutar(kFiltros).value_or(Json());
    ASSERT_TRUE(f.is_array() && f.size() == 2) << f.dump() << s.ultimo_error();
    EXPECT_EQ(f[0]["cortadas"], Json::array()) << donde;
    EXPECT_EQ(f[1]["cortadas"], Json::array({Json::array({entrada, f[1]["cortadas"][0][1]})})) << donde << ": " << f[1].dump();
    EXPECT_EQ(f[1]["dentro"], true) << donde;
    EXPECT_EQ(f[1]["titulo"], entrada) << donde;
    EXPECT_EQ(f[1]["elegida"], entrada) << donde;
    const auto fallos = revisor.revisar(s, "es", std::string("bandeja-idiomas-etiqueta-larga") + (minima ? "-minima" : ""), datos);
    EXPECT_TRUE(fallos.empty()) << donde << e2e::Revisor::juntar(fallos);
  }
}

}  // namespace
