// The steps the window runs take before what each one checks, over a fresh
// installation: the program started until its page has drawn and moved to the
// activation, the program closed and opened again until its page is usable, an agent
// with instructions written through the page's bridge (what opens the working areas at
// the next measurement), and the agent frame of the administration area opened with
// its sections loaded. Like the harness they answer nothing or false, with the reason
// in `error`.
//
// For the window runs' targets only: they use the program and the screenshots' folder
// of the build (TL_PROGRAMA, TL_ARTEFACTOS).
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "webdriver.h"

// Saves a screenshot (webdriver.h) and fails the test, with the driver's reason, when
// it could not.
#define CAPTURAR(s, nombre) ASSERT_TRUE((s).capturar(nombre).has_value()) << (s).ultimo_error()

namespace e2e {

// The page of a start, a restart or a reload, usable: drawn, and the update gate gone.
// While the gate checks for a newer version (a few hundred milliseconds here, up to
// 5 s) its layer covers the whole window, so a click sent before lands on it.
inline bool esperar_pagina(Sesion& s, std::string& error) {
  if (!s.esperar("[data-testid='app-version']", 40s) ||
      !s.esperar_que("return !document.querySelector('[data-testid=\"puerta-actualizacion\"]');", 20s)) {
    error = s.ultimo_error();
    return false;
  }
  return true;
}

// The program (`binario`, `entorno` as in Programa::arrancar) once its page is usable
// and the fresh installation's first measurement has moved it to the activation: only
// then is any other area the test's to choose.
inline std::unique_ptr<Programa> abrir_instalacion_nueva(std::string& error, const std::string& binario = TL_PROGRAMA,
                                                          const std::string& entorno = "") {
  auto programa = Programa::arrancar(binario, TL_ARTEFACTOS, error, entorno);
  if (!programa) return nullptr;
  auto& s = programa->sesion();
  if (!esperar_pagina(s, error)) {
    error += "\n" + programa->registro();
    return nullptr;
  }
  if (!s.esperar_que("return document.querySelector('main')?.dataset.area === 'activacion';", 30s)) {
    error = s.ultimo_error();
    return nullptr;
  }
  return programa;
}

// The program closed and opened again on the same installation, as a person does it,
// until its page is usable (Programa::reiniciar; its session replaces the earlier one).
inline bool reiniciar(Programa& programa, std::string& error) {
  if (!programa.reiniciar(error)) return false;
  if (!esperar_pagina(programa.sesion(), error)) {
    error += "\n" + programa.registro();
    return false;
  }
  return true;
}

struct Agente {
  std::string id;
  std::string nombre;
  std::string instrucciones;
  std::string creado = "2026-01-01T00:00:00.000Z";
};

// The agent in the program's database, as the activation leaves it (the claude CLI).
inline bool crear_agente(Sesion& s, const Agente& a, std::string& error) {
  const Json hecho = s.invocar("lunvare_db_execute",
                               {{"sql",
                                 "INSERT INTO lunvare_agentes (id, name, cli, context, created_at, updated_at) "
                                 "VALUES (?, ?, 'claude', ?, ?, ?)"},
                                {"params", Json::array({a.id, a.nombre, a.instrucciones, a.creado, a.creado})}});
  if (hecho.is_object() && hecho.value("rowsAffected", 0) == 1) return true;
  error = "no se creó el agente «" + a.nombre + "»: " + hecho.dump();
  return false;
}

// The agent frame of the administration area, opened as the user opens it once the
// working areas are open, with its sections loaded. Also right after a start, a restart
// or a reload: it waits for the page first.
inline bool abrir_marco_agente(Sesion& s, std::string& error) {
  if (!esperar_pagina(s, error)) return false;
  if (!s.esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');", 30s) ||
      !s.pulsar("[data-testid='area-administracion']") ||
      !s.esperar_que("return document.querySelector('[data-testid=\"marco-agente\"]')?.dataset.carga === 'listo';", 30s)) {
    error = s.ultimo_error();
    return false;
  }
  return true;
}

// The program as it is installed, but with the simulated daemon as its canal.mjs: a
// link to (or copy of) the built program in `raiz` (emptied first), two folders below
// a sidecar folder, which is where the program looks for its scripts, with Node beside
// it as in the build (TL_SIDECAR names the scripts' folder, TL_NODE the Node).
inline std::optional<fs::path> programa_con_canal_simulado(const fs::path& raiz, std::string& error) {
  const char* fuentes = std::getenv("TL_SIDECAR");
  if (fuentes == nullptr) {
    error = "falta TL_SIDECAR";
    return std::nullopt;
  }
  std::error_code ec;
  fs::remove_all(raiz, ec);
  fs::create_directories(raiz / "bin" / "e2e");
  fs::create_directories(raiz / "sidecar");
  const fs::path programa = raiz / "bin" / "e2e" / "tovik-lunvare";
  fs::create_hard_link(TL_PROGRAMA, programa, ec);
  if (ec && !fs::copy_file(TL_PROGRAMA, programa, ec)) {
    error = "no se pudo poner el programa en " + programa.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (const char* node = std::getenv("TL_NODE"); node != nullptr && *node != '\0') {
    fs::create_symlink(node, raiz / "bin" / "e2e" / "node", ec);
  }
  // The shipped reply validators come along: an automatic reply goes through them.
  for (const auto& [de, a] : {std::pair{"canal-sim.mjs", "canal.mjs"}, std::pair{"canal-protocolo.mjs", "canal-protocolo.mjs"},
                              std::pair{"canal-mapeo.mjs", "canal-mapeo.mjs"}, std::pair{"validar.mjs", "validar.mjs"},
                              std::pair{"guardas.mjs", "guardas.mjs"}}) {
    if (!fs::copy_file(fs::path(fuentes) / de, raiz / "sidecar" / a, fs::copy_options::overwrite_existing, ec)) {
      error = std::string("no se pudo copiar ") + de + ": " + ec.message();
      return std::nullopt;
    }
  }
  return programa;
}

// The agent whose frame is open takes the WhatsApp channel in its WhatsApp section,
// once the section has read the channel (its button enabled) and until the button says
// it is taken (disabled).
inline bool tomar_canal(Sesion& s) {
  return s.pulsar("[data-testid='seccion-whatsapp-cabecera']") &&
         s.esperar_que("return document.querySelector('[data-testid=\"vinculo-canal-vincular\"]')?.disabled === false;", 20s) &&
         s.pulsar("[data-testid='vinculo-canal-vincular']") &&
         s.esperar_que("return document.querySelector('[data-testid=\"vinculo-canal-vincular\"]')?.disabled === true;", 20s);
}

// The wizard's tab, its channels step open (a press on the open step keeps it).
inline bool abrir_paso_canales(Sesion& s) {
  return s.pulsar("[data-testid='area-activacion']") && s.esperar("[data-testid='paso-canales']", 20s) &&
         s.ejecutar("document.querySelector('[data-testid=\"activacion\"]').scrollIntoView({block: 'start'}); return true;")
             .has_value() &&
         s.pulsar("[data-testid='paso-canales']") && s.esperar("[data-testid='baldosa-whatsapp']", 20s);
}

// Waits until the open channels step of the wizard reads `detalle` and the WhatsApp
// tile's badge reads `insignia`.
inline bool esperar_canales(Sesion& s, const std::string& detalle, const std::string& insignia) {
  // The step waits a bounded time for the channel's state and past it says it cannot
  // tell («No se sabe»), with a button to check again. On a busy machine the answer can
  // come after that bound: the test then does what a person does, checks again, and
  // passes once the expected text comes.
  const std::string esperado = "document.querySelector('[data-testid=\"activacion-detalle\"]')?.textContent === " + Json(detalle).dump() +
                               " && document.querySelector('[data-testid=\"baldosa-whatsapp\"] .canal-insignia')?.textContent === " +
                               Json(insignia).dump();
  const std::string sin_saber =
      "document.querySelector('[data-testid=\"baldosa-whatsapp\"]')?.dataset.estado === 'no_se_sabe'"
      " && document.querySelector('[data-testid=\"canales-revisar\"]') !== null";
  for (int revision = 0; revision < 6; ++revision) {
    if (!s.esperar_que("return (" + esperado + ") || (" + sin_saber + ");", 20s)) return false;
    if (s.esperar_que("return " + esperado + ";", 0ms)) return true;
    // Checked again: the button goes while the step reads the state anew, and the tile
    // keeps «No se sabe» until the new answer (or the bound) comes.
    if (!s.pulsar("[data-testid='canales-revisar']")) return false;
    s.esperar_que("return document.querySelector('[data-testid=\"canales-revisar\"]') === null || !(" + sin_saber + ");", 5s);
  }
  return s.esperar_que("return " + esperado + ";", 0ms);
}

// A file dropped on the documents' drop zone as a person's drag leaves it: `bytes` its
// content, `nombre` its name, `tipo` the type the drag declares ("" for none).
inline bool soltar_archivo(Sesion& s, const std::string& nombre, const std::string& bytes, const std::string& tipo = "") {
  std::string b64(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  b64.resize(static_cast<std::size_t>(n));
  return s
      .ejecutar("const [b64, nombre, tipo] = arguments;"
                "const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));"
                "const dt = new DataTransfer(); dt.items.add(new File([bytes], nombre, tipo ? {type: tipo} : {}));"
                "const zona = document.querySelector('[data-testid=\"zona-carga\"]');"
                "if (!zona) return false;"
                "zona.dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: dt}));"
                "zona.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: dt}));"
                "return true;",
                Json::array({b64, nombre, tipo}))
      .value_or(Json(false)) == true;
}

// After a resize the page lays out again and its scroll position is clamped some frames
// later, and on a busy machine a click aimed meanwhile lands on whatever moved there:
// the size counts as taken once the viewport, the scroll position and the page's height
// read the same three times in a row, 100 ms apart.
inline bool ventana_quieta(Sesion& s) {
  return s.esperar_estable("return [window.innerWidth, window.innerHeight, window.scrollX, window.scrollY,"
                           "        document.documentElement.scrollHeight].join();");
}

// The window resized through the driver: to its smallest size (900 × 600, the least
// the shell lets it take), or back to the size it opens at (1200 × 800); each once the
// page is laid out at it.
inline bool ventana_minima(Sesion& s) {
  return s.orden("POST", "/window/rect", {{"width", 900}, {"height", 600}}).has_value() &&
         s.esperar_que("return window.innerWidth <= 900 && window.innerHeight <= 600;", 10s) && ventana_quieta(s);
}
inline bool ventana_de_siempre(Sesion& s) {
  return s.orden("POST", "/window/rect", {{"width", 1200}, {"height", 800}}).has_value() &&
         s.esperar_que("return window.innerWidth >= 1200 && window.innerHeight >= 800;", 10s) && ventana_quieta(s);
}

}  // namespace e2e
