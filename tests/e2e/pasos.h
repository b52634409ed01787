// The steps the window runs take before what each one checks, over a fresh
// installation: the program started until its page has drawn and moved to the
// activation, an agent with instructions written through the page's bridge (what opens
// the working areas at the next measurement), and the agent frame of the
// administration area opened with its sections loaded. Like the harness they answer
// nothing or false, with the reason in `error`.
//
// For the window runs' targets only: they use the program and the screenshots' folder
// of the build (TL_PROGRAMA, TL_ARTEFACTOS).
#pragma once

#include <memory>
#include <string>

#include "webdriver.h"

// Saves a screenshot (webdriver.h) and fails the test, with the driver's reason, when
// it could not.
#define CAPTURAR(s, nombre) ASSERT_TRUE((s).capturar(nombre).has_value()) << (s).ultimo_error()

namespace e2e {

// The program (`binario`, `entorno` as in Programa::arrancar) once its page has drawn,
// the update gate has gone and the fresh installation's first measurement has moved it
// to the activation: only then is any other area the test's to choose.
inline std::unique_ptr<Programa> abrir_instalacion_nueva(std::string& error, const std::string& binario = TL_PROGRAMA,
                                                          const std::string& entorno = "") {
  auto programa = Programa::arrancar(binario, TL_ARTEFACTOS, error, entorno);
  if (!programa) return nullptr;
  auto& s = programa->sesion();
  if (!s.esperar("[data-testid='app-version']", 40s)) {
    error = s.ultimo_error() + "\n" + programa->registro();
    return nullptr;
  }
  if (!s.esperar_que("return !document.querySelector('[data-testid=\"puerta-actualizacion\"]');", 20s) ||
      !s.esperar_que("return document.querySelector('main')?.dataset.area === 'activacion';", 30s)) {
    error = s.ultimo_error();
    return nullptr;
  }
  return programa;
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
  if (!s.esperar("[data-testid='app-version']", 40s) ||
      !s.esperar_que("return !document.querySelector('[data-testid=\"puerta-actualizacion\"]');", 20s) ||
      !s.esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');", 30s) ||
      !s.pulsar("[data-testid='area-administracion']") ||
      !s.esperar_que("return document.querySelector('[data-testid=\"marco-agente\"]')?.dataset.carga === 'listo';", 30s)) {
    error = s.ultimo_error();
    return false;
  }
  return true;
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

}  // namespace e2e
