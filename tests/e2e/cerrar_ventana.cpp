/*
 * Asks the windows of a process to close the way a window manager does, by message, leaving the
 * process to act on it. The display name comes from the target's own environment, so the caller's
 * may differ. On that display, direct children of the root are filtered by visibility, owner and
 * accepted protocols, and each match gets a WM_DELETE_WINDOW message.
 */
#include "cerrar_ventana.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace e2e {
namespace {

std::string display_de(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string entorno{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  for (std::size_t i = 0; i < entorno.size();) {
    std::size_t fin = entorno.find('\0', i);
    if (fin == std::string::npos) fin = entorno.size();
    const std::string par = entorno.substr(i, fin - i);
    // Matching at position 0 keeps WAYLAND_DISPLAY= out; "DISPLAY=:99" gives ":99", as the prefix
    // is 8 characters long.
    if (par.rfind("DISPLAY=", 0) == 0) return par.substr(8);
    i = fin + 1;
  }
  return "";
}

bool es_de(Display* d, Window w, Atom atomo_pid, pid_t pid) {
  Atom tipo = 0;
  int formato = 0;
  unsigned long n = 0, resto = 0;
  unsigned char* datos = nullptr;
  if (XGetWindowProperty(d, w, atomo_pid, 0, 1, False, XA_CARDINAL, &tipo, &formato, &n, &resto, &datos) != Success)
    return false;
  // Xlib hands back format 32 items as longs, 8 bytes each on 64-bit Linux, hence the read through
  // unsigned long. A window without the property leaves n at 0 and doesn't match.
  const bool suya = datos != nullptr && formato == 32 && n == 1 &&
                    static_cast<pid_t>(*reinterpret_cast<unsigned long*>(datos)) == pid;
  if (datos != nullptr) XFree(datos);
  return suya;
}

bool acepta_cierre(Display* d, Window w, Atom borrar) {
  Atom* protocolos = nullptr;
  int n = 0;
  if (XGetWMProtocols(d, w, &protocolos, &n) == 0) return false;
  bool si = false;
  for (int i = 0; i < n; ++i) si = si || protocolos[i] == borrar;
  XFree(protocolos);
  return si;
}

}  // namespace

// True means at least one message was sent, not that a window has closed; the caller has to wait
// for that itself. error is written only on failure.
bool cerrar_ventana_de(pid_t pid, std::string& error) {
  const std::string nombre = display_de(pid);
  if (nombre.empty()) {
    error = "el proceso " + std::to_string(pid) + " no tiene DISPLAY";
    return false;
  }
  Display* d = XOpenDisplay(nombre.c_str());
  if (d == nullptr) {
    error = "no se pudo abrir la pantalla " + nombre;
    return false;
  }
  const Atom atomo_pid = XInternAtom(d, "_NET_WM_PID", False);
  const Atom protocolos = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom borrar = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window raiz = 0, padre = 0;
  Window* hijas = nullptr;
  unsigned int n = 0;
  int cerradas = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &raiz, &padre, &hijas, &n) != 0) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, hijas[i], &a) == 0 || a.map_state != IsViewable) continue;
      if (!es_de(d, hijas[i], atomo_pid, pid) || !acepta_cierre(d, hijas[i], borrar)) continue;
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = hijas[i];
      ev.xclient.message_type = protocolos;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = static_cast<long>(borrar);
      ev.xclient.data.l[1] = CurrentTime;
      // With an empty event mask the server delivers the event to the client that created the
      // window.
      if (XSendEvent(d, hijas[i], False, NoEventMask, &ev) != 0) ++cerradas;
    }
    if (hijas != nullptr) XFree(hijas);
  }
  XSync(d, False);
  XCloseDisplay(d);
  if (cerradas == 0) error = "ninguna ventana de " + std::to_string(pid) + " en " + nombre;
  return cerradas > 0;
}

}  // namespace e2e
