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
// Sizes. The feed's body is read into memory up to 1 MiB (kMaximoFeed: a real feed is
// a few hundred bytes); a download is written, as it arrives, to a file of this process
// alone in the data folder, up to 256 MiB (kMaximoDescarga: several times the program
// file), and read back whole only to be verified and installed. A body announced
// longer is refused before it starts, one found longer when it passes the cap:
// "la respuesta de {url} pasa de 1048576 bytes", "la descarga de {url} pasa de
// 268435456 bytes". The download's file has no name, so it goes when its handle does
// (after the install, at `plugin:resources|close`, or with the process).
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
#include <string_view>
#include <vector>

#include "arranque/activos.h"
#include "arranque/contexto.h"
#include "arranque/puente.h"
#include "plataforma/descriptores.h"
#include "plataforma/resultado.h"

namespace lib {

inline constexpr std::uint64_t kMaximoFeed = 1u << 20;
inline constexpr std::uint64_t kMaximoDescarga = 256u << 20;

struct AjustesActualizador {
  std::vector<std::string> endpoints;
  std::string clave;                 // the Base64 public key text
  VersionSemantica actual;
  std::string plataforma = "linux-x86_64";
  std::string destino;               // the program file replaced; empty: this program
  bool permitir_http = false;
  std::uint64_t maximo_descarga = kMaximoDescarga;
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

// The feed's body as read from `url`: nothing when it offers no newer version, else
// the update for this platform. Texts: "la respuesta de {url} no es JSON", "la versión
// publicada en {url} no es válida: {}", "la versión {} no se publicó para {plataforma}",
// "la versión {} no trae dirección o firma".
plataforma::Resultado<std::optional<ActualizacionPublicada>> leer_feed(const Bytes& cuerpo, const std::string& url,
                                                                    const AjustesActualizador& a);

// Asks each address of the feed in turn until one answers, and reads its answer:
// nothing when the feed offers no newer version for this platform, and, without asking
// anyone, when there is no feed at all (a build without one).
plataforma::Resultado<std::optional<ActualizacionPublicada>> buscar_actualizacion(
    const AjustesActualizador& a, std::chrono::milliseconds limite);

// The JSON text of one download event.
using AlProgresar = std::function<void(const std::string& evento_json)>;

// A downloaded update: its file, which has no name (it goes with the descriptor), and
// its size.
struct Descarga {
  plataforma::Descriptor archivo;
  std::uint64_t bytes = 0;
};

// Downloads `url` into a new nameless file, at most `maximo` bytes. Texts: "la descarga
// de {url} pasa de {maximo} bytes", "no se pudo pedir {url}: {}", "no se pudo guardar la
// descarga de {url}: {}", "no se pudo crear la descarga en {carpeta}: {}" and the data
// folder's "no se pudo crear {}: {}".
plataforma::Resultado<Descarga> descargar(const std::string& url, bool permitir_http,
                                          const AlProgresar& al_progresar,
                                          std::uint64_t maximo = kMaximoDescarga);

// The download's bytes, read back whole. Text: "no se pudo leer la descarga: {}".
plataforma::Resultado<Bytes> leer_descarga(const Descarga& d);

// Reads the download once, then installs exactly those bytes over `destino` once their
// signature passed (`instalar_bytes_actualizacion`).
plataforma::Vacio instalar_descarga(const Descarga& d, std::string_view firma, std::string_view clave,
                                    const std::string& destino);

// Registers the four "plugin:updater|…" commands. `a_funcion` sends JSON text to a
// page function by its id (from any thread).
void registrar_actualizador(Puente& puente, AjustesActualizador ajustes,
                            std::function<void(std::int64_t, std::string)> a_funcion);

}  // namespace lib
