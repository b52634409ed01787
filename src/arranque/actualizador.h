// Start-up module (namespace `lib`).
// The shell's update component: asks the update feed whether a newer version is
// published, downloads it with progress events, and installs it only after its
// signature check passed (see autoactualizacion.h). The page reaches it through the
// "plugin:updater|…" commands; the restart is "plugin:process|restart".
//
// The feed is JSON: {"version", "notes", "pub_date", "platforms": {"linux-x86_64":
// {"url", "signature"}}}. An update is offered when its version is newer than the
// program's. Addresses must be HTTPS unless `permitir_http` (tests only).
//
// Page commands (arguments as the page sends them):
//   check {timeout?: ms}         → null, or {rid, currentVersion, version, date, body}
//   download {rid, onEvent}      → {bytesRid}; events to the page function onEvent
//   install {updateRid, bytesRid} → null
//   download_and_install {rid, onEvent} → null
// Events: {"event":"Started","data":{"contentLength":n|null}},
//         {"event":"Progress","data":{"chunkLength":n}}, {"event":"Finished"}.
//
// Threads: `buscar_actualizacion` and `descargar` block (curl) and are safe from any
// thread; the complement runs them on threads of their own and answers from there.
// Failures are Spanish texts naming the step and the address.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arranque/activos.h"
#include "arranque/contexto.h"
#include "arranque/puente.h"
#include "plataforma/resultado.h"

namespace lib {

struct AjustesActualizador {
  std::vector<std::string> endpoints;
  std::string clave;                 // the Base64 public key text
  VersionSemantica actual;
  std::string plataforma = "linux-x86_64";
  std::string destino;               // the program file replaced; empty: this program
  bool permitir_http = false;
};

// From the context's "updater" settings and package version.
AjustesActualizador ajustes_actualizador_de(const Contexto& c);

struct ActualizacionPublicada {
  std::string version;
  std::string fecha;
  std::string notas;
  std::string url;
  std::string firma;
};

bool es_mas_nueva(const VersionSemantica& candidata, const VersionSemantica& actual);

// Nothing when the feed offers no newer version for this platform, and, without asking
// anyone, when there is no feed at all (a build without one).
plataforma::Resultado<std::optional<ActualizacionPublicada>> buscar_actualizacion(
    const AjustesActualizador& a, std::chrono::milliseconds limite);

// The JSON text of one download event.
using AlProgresar = std::function<void(const std::string& evento_json)>;
plataforma::Resultado<Bytes> descargar(const std::string& url, bool permitir_http,
                                       const AlProgresar& al_progresar);

// Registers the four "plugin:updater|…" commands. `a_funcion` sends JSON text to a
// page function by its id (from any thread).
void registrar_actualizador(Puente& puente, AjustesActualizador ajustes,
                            std::function<void(std::int64_t, std::string)> a_funcion);

}  // namespace lib
