// Threads and process-wide start-up rules.
//
// `lanzar_hilo` is the one way the back end starts a thread: the body runs inside a
// catch-all, so a fault (an exception escaping the body) ends that thread only and is
// reported through the fault hook; it never ends the process. The hook writes to
// stderr until the event log installs its own (which logs `panico`).
//
// `preparar_proceso` applies the process-wide rules once, first thing in main():
// SIGPIPE ignored (a closed pipe or socket is a write error, not a death).
//
// A stop request (SIGINT, SIGTERM) must end the program through its exit steps, which
// only the shell's loop runs; their default action would kill it without them.
// `aplazar_parada`, first thing in main(), replaces that action with a note of the
// request (process-wide, so it covers the threads libraries start before main()).
// The shell, once its own handlers are in place, takes the note with
// `tomar_parada_aplazada` and ends at once through the exit steps. Children start
// with the default action (exec resets a handled signal).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "plataforma/resultado.h"

namespace plataforma {

// Called with the thread's name and the fault's description. Safe from any thread.
using GanchoFallo = std::function<void(std::string_view hilo, std::string_view detalle)>;

void instalar_gancho_fallo(GanchoFallo gancho);
void informar_fallo(std::string_view hilo, std::string_view detalle);

// Linux thread names hold 15 bytes; a longer name is cut to its first 15 bytes.
std::thread lanzar_hilo(std::string nombre, std::function<void()> cuerpo);

// Same, with the stack size given in bytes (the configuration thread needs 8 MiB).
// The returned std::thread joins the underlying thread.
Resultado<std::thread> lanzar_hilo_con_pila(std::string nombre, std::size_t pila_bytes,
                                 std::function<void()> cuerpo);

void preparar_proceso();

void aplazar_parada();
bool tomar_parada_aplazada();  // true once per request noted before

}  // namespace plataforma
