// Sections: the gate files; the steps before the shell; the shell's hooks; `run`.
#include "arranque/arranque.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <thread>

#include "almacen/bitacora.h"
#include "almacen/contenedores.h"
#include "almacen/db.h"
#include "almacen/medio.h"
#include "almacen/reposo.h"
#include "arranque/activos_embebidos.h"
#include "arranque/contexto.h"
#include "arranque/instancia.h"
#include "arranque/recarga.h"
#include "arranque/shell.h"
#include "arranque/sondas.h"
#include "plataforma/archivo.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/hilo.h"

namespace lib {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

void escribir_diagnostico(const char* nombre, const Json& valor) {
  const fs::path carpeta = plataforma::directorio_diagnostico();
  (void)plataforma::crear_directorio(carpeta);
  (void)plataforma::escribir_en_sitio(carpeta / nombre, valor.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The start-up record, collected on a thread of its own while the gates pass and the
// shell is built (its probes run programs for a good part of a second), and written
// to its report as soon as it is complete. Taken by the main thread before the loop
// runs, so the page's `runtime_info` and `ui_ready` always find it.
std::future<RuntimeInfo> g_recoleccion;

void empezar_recoleccion() {
  auto promesa = std::make_shared<std::promise<RuntimeInfo>>();
  g_recoleccion = promesa->get_future();
  std::thread t = plataforma::lanzar_hilo("tl-recoleccion", [promesa] {
    try {
      RuntimeInfo info = recolectar_runtime_info();
      escribir_informe(info);
      promesa->set_value(std::move(info));
    } catch (...) {
      promesa->set_exception(std::current_exception());
    }
  });
  t.detach();
}

// The heartbeat child goes with the process whatever the way out. A start that stops
// before the record was taken waits for it first, so its report is written and the
// heartbeat it launched is killed, as when the record came before everything else.
[[noreturn]] void terminar(int codigo) {
  if (g_recoleccion.valid()) g_recoleccion.wait();
  matar_latido();
  reposo::clave_del_proceso().cerrar();  // _exit runs no exit handler
  std::fflush(nullptr);
  ::_exit(codigo);
}

// Set once the event log is open: from then on a fault is logged, not printed.
bool g_bitacora_abierta = false;

// One line on standard error, for whoever started the program from a terminal.
void decir(std::string texto) {
  for (char& c : texto)
    if (c == '\n' || c == '\r') c = ' ';
  texto += '\n';
  std::fputs(texto.c_str(), stderr);
}

// A gate that stops the start: its text on standard error as well as in its file.
[[noreturn]] void detener(int codigo, const std::string& texto) {
  decir(texto);
  terminar(codigo);
}

// A fault of the start-up thread: logged as `panico` once the event log is open (the
// fault hook prints it itself before that), and said on standard error either way.
[[noreturn]] void fallar(const std::string& texto) {
  plataforma::informar_fallo("main", texto);
  if (g_bitacora_abierta) decir(texto);
  terminar(kSalidaPanico);
}

// The event log is open when its current file can be opened for appending: a folder
// that exists but takes no file would lose every event without a word.
plataforma::Vacio abrir_bitacora() {
  if (auto r = bitacora::iniciar(); !r) return r;
  const fs::path ruta = bitacora::carpeta_actual() / bitacora::kArchivo;
  int fd = -1;
  do {
    fd = ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return plataforma::fallo("no se pudo abrir " + ruta.string() + ": " + plataforma::texto_errno(errno));
  plataforma::cerrar(fd);
  return {};
}

// The start's gates: the credential store, the data folder at rest with its sealing
// pass, the loan folder and the event log; returns only when every gate passed.
void pasar_puertas() {
  // Credential store: the outcome is recorded before anything is written.
  {
    auto clave = reposo::leer_clave_reposo();
    reposo::fijar_llavero_ok(clave.has_value());
    if (!clave) {
      escribir_llavero(Json{{"llavero_ok", false}, {"motivo", clave.error()}});
      detener(kSalidaLlavero, clave.error());
    }
    escribir_llavero(Json{{"cuenta", std::string(reposo::kCuenta)},
                          {"llavero_ok", true},
                          {"origen", std::string(reposo::nombre_origen(clave->origen))},
                          {"pid", static_cast<std::int64_t>(::getpid())},
                          {"servicio", std::string(reposo::kServicio)}});
    // The one read of the store in this process: every later reader gets this key.
    reposo::clave_del_proceso().retener(clave->texto);
  }

  // At rest: the data folder, then the sealing pass.
  if (auto c = plataforma::crear_directorio(plataforma::directorio_diagnostico()); !c) {
    escribir_reposo(contenedores::informe_reposo(plataforma::Resultado<contenedores::Conversion>(
        plataforma::fallo(c.error()))));
    detener(kSalidaReposo, c.error());
  }
  auto conversion = contenedores::cifrar_en_reposo();
  escribir_reposo(contenedores::informe_reposo(conversion));
  if (!conversion) detener(kSalidaReposo, conversion.error());

  // Loan folder: never fatal.
  if (auto barridos = medio::barrer_prestamo()) {
    escribir_prestamo(Json{{"barridos", *barridos}, {"pid", static_cast<std::int64_t>(::getpid())}, {"prestamo_ok", true}});
  } else {
    escribir_prestamo(Json{{"motivo", barridos.error()}, {"prestamo_ok", false}});
  }

  // Event log: no file to put its text in, so standard error is its only trace.
  if (auto b = abrir_bitacora(); !b) detener(kSalidaBitacora, b.error());
  g_bitacora_abierta = true;
  bitacora::registrar_evento(bitacora::Nivel::INFO, "arranque",
                             {bitacora::entero("pid", static_cast<std::int64_t>(::getpid())),
                              bitacora::booleano("llavero_ok", true), bitacora::booleano("reposo_ok", true)});
}

// Every page load after the first: a transaction the old page left open goes with it,
// and so do the pieces of the files it was sending or reading. The rollback takes its
// place in the page's line, behind whatever the old page had sent (so nothing of it
// runs after the rollback) and before anything of the new one; the pieces go the same
// way on the file line.
void al_cargar_pagina(Aplicacion& app) {
  static std::atomic<bool> primera{true};
  if (primera.exchange(false)) return;  // no earlier page could have left one
  olvidar_tramos();
  db::EstadoDb* estado = app.estado<db::EstadoDb>();
  if (estado == nullptr || reposo::llavero_ok() != true) return;
  auto avisar = [](const std::string& motivo) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "recarga_rollback_falla", {bitacora::texto("motivo", motivo)});
  };
  encargar_en_fila(
      [estado, avisar] {
        auto base = db::conexion(*estado);
        if (!base) return;
        if (auto r = deshacer_transaccion_pagina(**base); !r) avisar(r.error());
      },
      avisar);
}

[[noreturn]] void correr(ServiciosArranque servicios, std::vector<std::string> argumentos) {
  // One program per user, decided before any step of the start: a later start runs
  // none of them (no key, no heartbeat, no file).
  switch (reclamar_instancia()) {
    case Instancia::Primera:
      break;
    case Instancia::Activada:
      detener(0, kYaEnMarchaActivada);
    case Instancia::EnOtraSesion:
      detener(0, kYaEnMarcha);
  }

  // 1-2: the start-up record and its report, beside the steps that follow.
  empezar_recoleccion();

  // 3-7: the gates and the first event.
  pasar_puertas();

  // 9: the shell context on its own 8 MiB thread.
  auto contexto = crear_contexto(TablaActivos(descriptor_activos()));
  if (!contexto) {
    if (contexto.error() == kFalloHiloContexto) throw std::runtime_error(contexto.error());
    std::fputs("el contexto del shell entró en pánico durante su creación\n", stderr);
    terminar(kSalidaPanico);
  }

  // 8, 10: the shell with its hooks and managed state.
  auto compartidos = std::make_shared<ServiciosArranque>(std::move(servicios));
  AjustesShell ajustes;
  ajustes.despachador = crear_despachador(compartidos->comandos);
  ajustes.gancho_setup = [compartidos](Aplicacion& app) -> plataforma::Vacio {
    if (compartidos->bombeo) {
      auto cuerpo = compartidos->bombeo;
      std::thread t = plataforma::lanzar_hilo("tl-bombeo", [cuerpo, &app] { cuerpo(app); });
      t.detach();
    }
    return {};
  };
  ajustes.al_salir = [compartidos](Aplicacion&, int) { al_salir(*compartidos); };
  ajustes.al_cargar_pagina = al_cargar_pagina;
  ajustes.directorio_datos = (plataforma::directorio_diagnostico() / "webview").string();
  for (const auto& a : argumentos)
    if (a == "--automation") ajustes.automatizacion = true;
  ajustes.argumentos = argumentos;
  ajustes.antes_de_reiniciar = soltar_instancia;

  auto shell = Shell::construir(std::move(*contexto), std::move(ajustes));
  if (!shell) fallar(std::string(kFalloShell) + ": " + shell.error());
  Aplicacion& app = (*shell)->aplicacion();
  al_activar_instancia([s = shell->get()] { s->presentar(); });
  if (!app.gestionar(g_recoleccion.get())) throw std::runtime_error("RuntimeInfo ya estaba registrado");
  if (!app.gestionar_en_sitio<db::EstadoDb>()) throw std::runtime_error("EstadoDb ya estaba registrado");

  // 11: the loop; the exit handler has run when it comes back.
  const int codigo = (*shell)->ejecutar();
  terminar_tras_el_bucle(std::move(*shell), codigo);
}

}  // namespace

void escribir_llavero(const Json& valor) { escribir_diagnostico(kArchivoLlavero, valor); }
void escribir_reposo(const Json& valor) { escribir_diagnostico(kArchivoReposo, valor); }
void escribir_prestamo(const Json& valor) { escribir_diagnostico(kArchivoPrestamo, valor); }

void terminar_tras_el_bucle(std::unique_ptr<Shell> shell, int codigo) {
  (void)shell.release();  // kept alive for the threads that still run, never destroyed
  terminar(codigo);
}

void al_salir(const ServiciosArranque& servicios) {
  matar_latido();
  if (servicios.parar_canal) servicios.parar_canal();
  if (servicios.detener_sidecar) servicios.detener_sidecar();
}

void run(ServiciosArranque servicios, std::vector<std::string> argumentos) {
  try {
    correr(std::move(servicios), std::move(argumentos));
  } catch (const std::exception& e) {
    fallar(e.what());
  } catch (...) {
    fallar("fallo desconocido en el arranque");
  }
}

}  // namespace lib
