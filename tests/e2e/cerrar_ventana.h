// Closing a program's window as a person does: the window manager's close button
// sends the window a WM_DELETE_WINDOW message (the WM_PROTOCOLS the toolkit offers),
// and that is what this sends, on the display the program draws on. Apart from the
// other window helpers so that Xlib's macros (None, Bool, Status…) stay in one file.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

// Sends WM_DELETE_WINDOW to the mapped top-level windows of process `pid` (by their
// _NET_WM_PID) on the display named in its environment. False, with the reason in
// `error`, when there was none to close.
bool cerrar_ventana_de(pid_t pid, std::string& error);

}  // namespace e2e
