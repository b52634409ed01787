#include "arranque/instancia.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>

#include <cerrno>
#include <future>

#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/hilo.h"

namespace lib {
namespace {

// Both live as long as the process: the bus name and the lock go with it.
GApplication* g_aplicacion = nullptr;  // written by the bus thread before it answers
int g_cerrojo = -1;
std::function<void()> g_al_activar;  // main thread only

// On the bus thread: the running program's window is asked for; the main loop shows it.
void al_activar(GApplication*, gpointer) {
  g_main_context_invoke(
      nullptr,
      [](gpointer) -> gboolean {
        if (g_al_activar) g_al_activar();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// The bus's part, on a thread of its own with its own main context: a later start asks
// the running one for its actions and waits for the answer, and the main thread is busy
// with the start's steps (probes without a time limit among them) long before its loop
// turns. So the name is answered for from here, at once, for the whole run.
//
// Answers true when another program of this session has the name (and was just
// activated); false when this start has it or there is no bus to ask.
void hilo_del_bus(std::promise<bool>& respuesta) {
  GMainContext* contexto = g_main_context_new();
  g_main_context_push_thread_default(contexto);
  GApplication* app = g_application_new(kIdAplicacion, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(al_activar), nullptr);
  GError* error = nullptr;
  // Without a session bus GLib registers the application as a local one: no error, no
  // connection, and the lock decides alone.
  const bool registrada = g_application_register(app, nullptr, &error);
  g_clear_error(&error);
  g_aplicacion = app;
  if (registrada && g_application_get_is_remote(app)) {
    g_application_activate(app);
    // The activation goes without waiting for a reply; it must leave before we exit.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    respuesta.set_value(true);
    return;
  }
  const bool con_bus = registrada && g_application_get_dbus_connection(app) != nullptr;
  respuesta.set_value(false);
  if (!con_bus) return;
  GMainLoop* bucle = g_main_loop_new(contexto, FALSE);
  g_main_loop_run(bucle);  // until the process ends
}

bool reclamar_en_bus() {
  std::promise<bool> respuesta;
  std::future<bool> r = respuesta.get_future();
  plataforma::lanzar_hilo("tl-instancia", [&respuesta] { hilo_del_bus(respuesta); }).detach();
  return r.get();
}

// The lock's part. Answers false only when another process holds the lock.
bool reclamar_cerrojo() {
  const auto carpeta = plataforma::directorio_diagnostico();
  if (!plataforma::crear_directorio(carpeta)) return true;
  const auto ruta = carpeta / kArchivoInstancia;
  int fd = -1;
  do {
    fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return true;
  int r = -1;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const bool ocupado = errno == EWOULDBLOCK;
    plataforma::cerrar(fd);
    return !ocupado;
  }
  g_cerrojo = fd;
  return true;
}

}  // namespace

Instancia reclamar_instancia() {
  if (reclamar_en_bus()) return Instancia::Activada;
  if (!reclamar_cerrojo()) return Instancia::EnOtraSesion;
  return Instancia::Primera;
}

void al_activar_instancia(std::function<void()> hook) { g_al_activar = std::move(hook); }

void soltar_instancia() {
  if (g_aplicacion == nullptr || g_application_get_is_remote(g_aplicacion)) return;
  GDBusConnection* bus = g_application_get_dbus_connection(g_aplicacion);
  if (bus == nullptr) return;
  // Synchronous: once the bus answered, the name is free for the next owner.
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "ReleaseName",
                                            g_variant_new("(s)", kIdAplicacion), nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (r != nullptr) g_variant_unref(r);
}

}  // namespace lib
