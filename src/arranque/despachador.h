// Start-up module (namespace `lib`).
// The dispatcher of the application's 17 commands: the one place that maps a command
// name to its work, reads its arguments by key and writes its reply.
//
// Synchronous commands (runtime_info, ui_ready, lunvare_cli_existe,
// lunvare_cli_entorno, lunvare_motor_cancelar) run and answer on the thread that
// delivered the request. The six asynchronous ones (the three channel
// commands, lunvare_motor_generar, lunvare_probar_agente, lunvare_cli_ejecutar) return
// at once; their reading, preparation and work run as one job of the process's
// blocking pool, which answers when the job ends. A job that ends in a fault answers
// its command's fallback.
//
// The two database commands (lunvare_db_select, lunvare_db_execute) also return at
// once, but their jobs go to the page's own line (`encargar_en_fila`): one thread that
// runs them one at a time, in the order they were delivered, so the page's statements
// reach the database exactly in the order it sent them (its explicit transactions
// span several commands) while the delivering thread, the window's loop, goes on
// drawing and answering whatever a query takes. A job of the line that ends in a
// fault answers "la tarea terminó en pánico: …".
//
// The four file commands (ordenes_archivos.h) return at once too: their reading of
// the arguments (a file's bytes among them), the sealing or opening and the disk go to
// the file line (`encargar_en_archivos`), one thread that takes them one at a time in
// the order they were delivered, as they were taken when they ran on the window's loop
// (two saves of one name never overlap; a deletion sent after a save comes after it),
// while the loop goes on drawing. The pieces of the page's large files
// (almacen/tramos.h) live on that line; `olvidar_tramos` drops them there when the
// page that sent them is gone. A job of the line that ends in a fault answers "la
// tarea terminó en pánico: …".
//
// The work of commands whose subsystems live elsewhere (channel, turns, engine, CLI)
// comes in through `ServiciosComandos`, one callable per command; the defaults answer
// what the process can honestly say while that subsystem is absent, except the engine
// CLI's: the isolated run, the agent test and the CLI runner with its path gate are
// the real ones.
//
// Threads: `despachar_comando` on the shell's loop thread; services are called on that
// thread (sync) or on a pool worker (async) and must be safe there; the database
// commands' work runs on the page's line, the file commands' on the file line.
//
// Failures go back as error replies carrying the text: argument errors are those of
// `argumentos` ("argumentos no válidos para {orden}: `{clave}` {motivo}", a value
// nested more than 512 levels among them); work errors pass through
// unchanged; a reply that cannot be rendered carries the renderer's message.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/db.h"
#include "arranque/aplicacion.h"
#include "arranque/argumentos.h"
#include "arranque/puente.h"
#include "plataforma/resultado.h"

namespace lib {

inline constexpr std::array<std::string_view, 17> kOrdenes = {
    "runtime_info",        "ui_ready",          "lunvare_fs_leer",        "lunvare_fs_guardar",
    "lunvare_fs_borrar",   "lunvare_fs_listar", "lunvare_db_select",      "lunvare_db_execute",
    "lunvare_cli_existe",  "lunvare_cli_entorno", "lunvare_motor_cancelar", "lunvare_canal_qr",
    "lunvare_canal_vincular", "lunvare_transporte_estado", "lunvare_motor_generar",
    "lunvare_probar_agente", "lunvare_cli_ejecutar"};

inline constexpr std::uint64_t kTiempoGeneracionPorDefectoMs = 120000;
// Workers of the blocking pool; each asynchronous command holds one while it runs.
inline constexpr std::size_t kTamanoPoolBloqueante = 64;

// The work of the commands whose subsystems live in other modules. Object results are
// JSON values written in their declared member order.
struct ServiciosComandos {
  using Objeto = plataforma::Resultado<nlohmann::ordered_json>;
  std::function<Objeto()> canal_qr;
  std::function<Objeto()> canal_vincular;
  std::function<Objeto()> transporte_estado;
  std::function<bool(const std::string& conversacion_id)> motor_cancelar;
  std::function<Objeto(const std::string& bin, const std::string& ruta, const std::string& prompt,
                       std::uint64_t tiempo_ms, const std::optional<std::string>& home)>
      motor_generar;
  std::function<Objeto(db::Compartida base, const std::string& agente_id, const std::string& mensaje,
                       const std::vector<TurnoPrueba>& historial)>
      probar_agente;
  std::function<plataforma::Vacio(const std::string& ruta)> validar_ruta;
  std::function<Objeto(const std::string& ruta, const std::vector<std::string>& argv, std::uint64_t tiempo_ms)>
      cli_ejecutar;

  // The stand-ins used where a member is left empty.
  static ServiciosComandos por_defecto();
};

// Handles one request; false only for a name outside the table.
// The request is taken whole: a file command carries its argument text to the file line
// without a copy.
bool despachar_comando(Aplicacion& app, Peticion p, Respuesta r, const ServiciosComandos& servicios);

// The dispatcher to give the shell; empty members of `servicios` take the stand-ins.
Despachador crear_despachador(ServiciosComandos servicios = {});

// `lunvare_cli_existe`: an existing regular file at that path, links followed. A path
// holding a zero byte names nothing.
bool cli_existe(const std::string& ruta);

// `lunvare_cli_entorno`: {"home","path"}, each null when unset or not valid text.
nlohmann::ordered_json cli_entorno();

// The blocking pool of the asynchronous commands: one per process, created on first
// use. A job starts at once on an idle worker; when every worker is busy (or already
// promised to a queued job) a new one starts, up to `kTamanoPoolBloqueante` workers,
// beyond which jobs wait for the first free one. Jobs run inside a catch-all;
// `al_fallar` receives the description of a job that ended in a fault.
void encargar(std::function<void()> trabajo, std::function<void(std::string)> al_fallar);

// The page's line: one thread of its own (started on first use, never stopped) that
// runs its jobs one after another in the order they were handed over. Everything the
// page does to the database goes this way (the two database commands, and the
// rollback of a transaction a reloaded page left open), so nothing of the page's
// overtakes what it sent before. Jobs run inside a catch-all; `al_fallar` receives the
// description of one that ended in a fault, and the line goes on with the next.
void encargar_en_fila(std::function<void()> trabajo, std::function<void(std::string)> al_fallar);

// The file line: one thread of its own (started on first use, never stopped) that runs
// the file commands, and anything that touches the pieces in transit, one after
// another in the order they were handed over. Jobs run inside a catch-all like the
// page's line's.
void encargar_en_archivos(std::function<void()> trabajo, std::function<void(std::string)> al_fallar);

// Drops the pieces in transit of the page's files (on the file line, after what the
// page sent before): the shell's load hook calls it when a page (re)loads.
void olvidar_tramos();

}  // namespace lib
