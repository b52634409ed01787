// Start-up module (namespace `lib`).
// The desktop shell: one GTK window "main" holding one WebKit view that shows the
// embedded front end, the command bridge between the page and the back end, and the
// event loop that runs until the application exits.
//
// Owns: the window and view, the web context with its custom scheme "tovik" (the page
// is tovik://localhost/index.html), the web data folder it is given, the bridge, and
// the application handle with its managed state. The page's files come from the
// context's asset table with the content-security policy header (see protocolo.h).
//
// The loop: the setup hook runs once on the loop's thread when the loop starts; a
// page (re)load calls the load hook (start-up rolls back the front end's open
// transaction there) and forgets the page's event listeners; SIGINT and SIGTERM, a
// closed window, `Aplicacion::salir` and a restart all end the loop, after which the
// exit handler runs exactly once. A restart then runs the program again in place of
// this process. A stop request noted during the program's start (see
// plataforma::aplazar_parada) ends the loop before it turns.
//
// Thread safety: build and run the shell on the process's main thread, the one that
// runs GTK. The test hooks (`evaluar`, `capturar`, ...) are called on that thread too.
// The application handle's `emitir`/`salir`/`reiniciar` and the dispatcher's replies
// are safe from any thread.
//
// Failures: `construir` answers "no hay pantalla: …" when GTK cannot open the
// display (DISPLAY unset or unreachable) and "falta la carpeta de datos de la vista"
// without a data folder;  a failure of the setup hook ends the
// loop with code 101 after reporting the text through the fault hook.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arranque/actualizador.h"
#include "arranque/aplicacion.h"
#include "arranque/contexto.h"
#include "arranque/puente.h"
#include "plataforma/resultado.h"

namespace lib {

inline constexpr const char* kEsquema = "tovik";
inline constexpr const char* kOrigenPagina = "tovik://localhost";

struct AjustesShell {
  Despachador despachador;
  std::function<plataforma::Vacio(Aplicacion&)> gancho_setup;
  std::function<void(Aplicacion&, int codigo)> al_salir;
  std::function<void(Aplicacion&)> al_cargar_pagina;  // on every page (re)load
  std::string directorio_datos;  // the view's storage and cache live below it
  bool automatizacion = false;   // let WebDriver drive the window
  std::vector<std::string> argumentos;  // the program's argv, for a restart
  std::function<void()> antes_de_reiniciar;  // after the exit handler, before a restart
  // How "plugin:shell|open" hands an address to the system (the desktop's default
  // handler when unset); the address already matched the open pattern.
  std::function<plataforma::Vacio(const std::string&)> abrir_direccion;

  // The update component's settings; unset, they come from the context.
  std::optional<AjustesActualizador> actualizador;

  // Test hook: the page finished loading (main thread).
  std::function<void()> al_terminar_carga;
};

class Shell {
 public:
  static plataforma::Resultado<std::unique_ptr<Shell>> construir(Contexto contexto,
                                                                 AjustesShell ajustes);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs the loop; answers the exit code after the exit handler ran.
  int ejecutar();

  // Brings the window to the front (main thread).
  void presentar();

  Aplicacion& aplicacion();
  Puente& puente();
  const Contexto& contexto() const;

  // Test hooks, main thread only. `evaluar` runs the body of an async JS function in
  // the page and answers its result as JSON text.
  void evaluar(std::string cuerpo, std::function<void(plataforma::Resultado<std::string>)> cb);
  void capturar(std::string ruta_png, std::function<void(plataforma::Vacio)> cb);
  void tamano_ventana(int& ancho, int& alto) const;
  void redimensionar(int ancho, int alto);
  std::string titulo() const;
  std::string direccion() const;

  struct Interno;

 private:
  explicit Shell(std::unique_ptr<Interno> i);
  std::unique_ptr<Interno> i_;
};

// "plugin:shell|open" accepts only addresses matching this pattern.
bool direccion_abrible(std::string_view direccion);

}  // namespace lib
