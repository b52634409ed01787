// Start-up module (namespace `lib`).
// The command bridge: every call the page makes reaches the back end here.
//
// A call is a command name and its argument map as JSON text; it is answered exactly
// once with JSON text or an error text. Names beginning "plugin:" are the shell's own
// facilities: they pass only when the permission set lets the calling window use them
// (refused with "Command <key> not allowed by ACL"), then go to the facility that the
// shell registered for the key, with the argument map read as `argumentos` reads it
// (a map that is not an object, or one nested more than 512 levels, is refused there).
// Every other name goes, unchecked, to the injected
// dispatcher, which answers false for a name it does not know (the bridge then
// answers "la orden <name> no existe"). A call that does not come from the embedded
// front end is refused whatever its name.
//
// The bridge also keeps the page's event listeners ("plugin:event|listen" and
// "unlisten") and delivers events to them; a page (re)load forgets them.
//
// Thread safety: `Puente` lives on the shell's event-loop thread and every member is
// called there. `Respuesta` may be answered, copied and dropped on any thread: it
// hands the answer to the loop. Dropped unanswered, it answers
// "la orden <name> terminó sin respuesta", so the page never waits forever.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "arranque/aplicacion.h"
#include "arranque/permisos.h"
#include "plataforma/resultado.h"

namespace lib {

struct Peticion {
  std::string nombre;
  std::string argumentos;   // JSON text of the argument map
  std::string ventana;      // the calling window's label
  bool desde_local = true;  // the call comes from the embedded front end
};

class Respuesta {
 public:
  using Entregar = std::function<void(plataforma::Resultado<std::string>)>;
  Respuesta(std::string nombre, Entregar entregar);

  // The first answer wins; later ones are ignored.
  void responder(plataforma::Resultado<std::string> r) const;
  void ok(std::string json) const { responder(std::move(json)); }
  void error(std::string texto) const { responder(plataforma::fallo(std::move(texto))); }
  bool respondida() const;

 private:
  struct Estado {
    std::string nombre;
    Entregar entregar;
    std::atomic<bool> hecha{false};
    ~Estado();
  };
  std::shared_ptr<Estado> estado_;
};

// The injected dispatcher of the application's commands: sync (answer before
// returning) or async (keep a copy of the reply and answer later, from any thread).
using Despachador = std::function<bool(Aplicacion&, Peticion, Respuesta)>;

// A shell facility behind a "plugin:" key; `entrada` is the permission entry that let
// the call through (its scope, when it has one).
using Complemento =
    std::function<void(const nlohmann::json& args, const EntradaPermitida& entrada, Respuesta)>;

class Puente {
 public:
  // How an event reaches one page listener (the shell runs the page's delivery).
  using EntregarEvento = std::function<void(std::int64_t handler, const std::string& evento,
                                            std::int64_t id, const std::string& carga)>;

  Puente(const ConjuntoPermisos& permisos, Despachador despachador, Aplicacion& app,
         EntregarEvento entregar);

  void registrar(std::string clave, Complemento c);
  void recibir(Peticion p, Respuesta r);
  // Delivers to the listeners of `evento`; answers how many there were.
  std::size_t emitir(const std::string& evento, const std::string& carga_json);
  void olvidar_oyentes();

  static bool nombre_evento_valido(std::string_view evento);

 private:
  void escuchar(const nlohmann::json& args, Respuesta r);
  void dejar_de_escuchar(const nlohmann::json& args, Respuesta r);

  const ConjuntoPermisos& permisos_;
  Despachador despachador_;
  Aplicacion& app_;
  EntregarEvento entregar_;
  std::map<std::string, Complemento, std::less<>> complementos_;
  struct Oyente {
    std::int64_t id;
    std::int64_t handler;
  };
  std::map<std::string, std::vector<Oyente>, std::less<>> oyentes_;
  std::int64_t siguiente_id_ = 1;
};

// The page side of the bridge, injected at document start into the top frame. It
// defines `window.__TL__` with `invocar(cmd, args)` (a promise of the parsed reply,
// rejected with the error text), `escuchar(evento, fn)` (a promise of a function
// that stops listening), `registrarFuncion(fn)` / `olvidarFuncion(id)` (an id the
// shell can send messages to, such as the updater's `onEvent`), and the click rule
// that opens "_blank" links to http(s)/mailto/tel addresses in the system browser.
extern const char* const kGuionPagina;

}  // namespace lib
