// Start-up module (namespace `lib`).
// One running program per user: the first start owns the application id on the session
// bus (a GApplication named `kIdAplicacion`) and an exclusive lock on `kArchivoInstancia`
// in the data folder; a later start asks the running one to bring its window to the
// front and goes, before any step of its own start ran.
//
// The bus name covers one desktop session: the later start reaches the running one and
// activates it. The lock covers what the bus cannot see: no session bus at all, or two
// sessions that share one HOME; there the later start only learns that one runs.
//
// Owns: the GApplication (registered, never run as the application's loop) with the
// thread "tl-instancia" that answers the bus for it from the first moment, and the
// lock's descriptor; all kept for the whole process. The descriptor is close-on-exec,
// so no child holds the lock after the program is gone.
//
// Threads: call these on the main thread. The activation hook runs on the main loop.
//
// Failures: none is fatal here. A bus that cannot be reached leaves the lock alone in
// charge; a data folder that takes no lock leaves the start to its gates, which report
// the folder themselves.
#pragma once

#include <functional>

namespace lib {

inline constexpr const char* kIdAplicacion = "com.brenu.tovikLunvare";
inline constexpr const char* kArchivoInstancia = "instancia.lock";

enum class Instancia {
  Primera,     // this start goes on
  Activada,    // the running program, on this session bus, was asked for its window
  EnOtraSesion // the lock is held by a program this session's bus does not reach
};

// Claims the program's single place; call it first of all.
Instancia reclamar_instancia();

// What the first start does when a later one asks for its window (the main loop runs
// it). Until it is set a request does nothing: the window shows itself when it is made.
void al_activar_instancia(std::function<void()> hook);

// Gives the bus name back before the program runs itself again in place (a restart), so
// the new image finds it free instead of activating the old one.
void soltar_instancia();

}  // namespace lib
