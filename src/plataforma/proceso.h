// Child processes: the one way the back end starts a program (Node daemons and
// sidecars, the AI CLIs, curl).
//
// A child starts in its own process group, so the whole tree it spawns can be
// killed with one signal to the group. Its standard input is a pipe or /dev/null,
// its standard output and error a pipe or /dev/null, as asked. Every descriptor the
// parent holds is close-on-exec, so none leaks into the child; the child's signal
// mask is empty and SIGPIPE is back to its default.
//
// The environment is the inherited one with `entorno` added, or, with
// `heredar_entorno` false, exactly the pairs of `entorno` (the AI CLIs start from
// nothing); a later pair with the same name replaces an earlier one.
//
// A child ends with this program, its whole group with it, however the program ends
// (a normal exit, a signal, a crash): the process's guard (guardia.h) holds its group
// from the start until it is reaped. Only a child started with
// `termina_con_el_programa` false (the channel daemon, which keeps a rule of its own)
// is left out.
//
// A `Proceso` is reaped exactly once: by `sondear` or `sondear_hasta` when they see
// the exit, or by `esperar`. Reaping takes its group along: once the child has exited,
// and while its pid (and so its group's id) is still ours, whatever is left of its
// group is killed and the guard forgets it, and only then is it reaped. After that the
// pid is never signalled again (it may belong to someone else by then). Waiting for
// the exit polls nothing: the child's pidfd is watched (on a kernel without pidfds,
// the exit is looked at every 20 ms instead). Dropping a `Proceso` closes its pipes;
// it neither kills nor waits. One `Proceso` is used by one thread at a time; the free
// functions are safe from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/descriptores.h"
#include "plataforma/resultado.h"

namespace plataforma {

struct OpcionesProceso {
  std::string programa;                  // a path; PATH is not searched
  std::vector<std::string> argumentos;   // after argv[0], which is `programa`
  // Added to (or replacing in) the inherited environment, or the whole of it.
  std::vector<std::pair<std::string, std::string>> entorno;
  bool heredar_entorno = true;
  std::optional<std::string> directorio;  // the child's working directory; ours when empty
  bool entrada_tubo = true;   // stdin: a pipe the parent writes, else /dev/null
  bool salida_tubo = false;   // stdout: a pipe the parent reads, else /dev/null
  bool errores_tubo = false;  // stderr: a pipe the parent reads, else /dev/null
  // Held by the guard, so the child's group ends with this program; false leaves it
  // to live on after a crash (only the channel daemon, which watches for that itself).
  bool termina_con_el_programa = true;
};

// How a child ended: `codigo` is its exit status when it exited; `senal` the
// signal that ended it otherwise (then `codigo` is empty).
struct Salida {
  std::optional<int> codigo;
  int senal = 0;
};

class Proceso {
 public:
  // Fails with "no se pudo lanzar {programa}: {causa}".
  static Resultado<Proceso> lanzar(const OpcionesProceso& opciones);

  Proceso(Proceso&&) noexcept = default;
  Proceso& operator=(Proceso&&) noexcept = default;
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;
  ~Proceso() = default;

  pid_t pid() const { return pid_; }

  // Writes all bytes to the child's stdin (SIGPIPE must be ignored process-wide).
  Vacio escribir_entrada(std::string_view datos);
  void cerrar_entrada() { entrada_.reiniciar(); }
  int fd_salida() const { return salida_.fd(); }
  int fd_errores() const { return errores_.fd(); }
  // Hands a pipe end over (to a reader or writer thread); the `Proceso` keeps none.
  Descriptor tomar_entrada() { return std::move(entrada_); }
  Descriptor tomar_salida() { return std::move(salida_); }
  Descriptor tomar_errores() { return std::move(errores_); }

  using Instante = std::chrono::steady_clock::time_point;

  // Without waiting: empty while it runs, its `Salida` once it ended (the same
  // value on every later call). A failing wait call is a failure text.
  Resultado<std::optional<Salida>> sondear();
  // As `sondear`, but first blocks until the child ends, `despertar` (a descriptor,
  // -1 for none) polls readable, or `plazo` passes, whichever comes first: empty when
  // it was woken or ran out of time without the child ending.
  Resultado<std::optional<Salida>> sondear_hasta(Instante plazo, int despertar = -1);
  // Waits for the end (once reaped, returns the stored value).
  Resultado<Salida> esperar();
  // SIGKILL to the child's whole group; nothing once it was reaped.
  void matar_grupo();
  bool recogido() const { return salida_final_.has_value(); }

 private:
  Proceso() = default;
  // The child has exited and is not reaped yet: its group, the guard, the reap.
  Resultado<Salida> recoger();

  pid_t pid_ = -1;
  Descriptor pidfd_;      // readable once the child has exited; invalid without pidfds
  bool guardado_ = false;  // its group is held by the guard
  Descriptor entrada_;
  Descriptor salida_;
  Descriptor errores_;
  std::optional<Salida> salida_final_;
};

// The command line of any process, from /proc/PID/cmdline with the NULs between
// arguments as blanks (trailing ones dropped). Fails when the process is gone or
// unreadable.
Resultado<std::string> linea_de_orden(pid_t pid);

// True while the process with this pid runs. A zombie has exited (only its entry waits
// for its parent to reap it), so it is not alive; a pid that exists when /proc cannot
// say more counts as alive.
bool proceso_vivo(pid_t pid);

// SIGKILL to the process and, when it leads its own group (as every child started
// here does), to the whole group. For processes that are not our reaped children.
void matar_arbol(pid_t pid);

// Blocks until the process with this pid is no longer alive (`proceso_vivo`) or
// `plazo` passes; true when it is gone. For processes that are not our children (a
// daemon left by an earlier run): its pidfd is watched, or, where none can be had,
// its liveness looked at every 20 ms.
bool esperar_fin(pid_t pid, std::chrono::steady_clock::time_point plazo);

// The path of the running program (/proc/self/exe), when it can be had.
std::optional<std::string> ruta_ejecutable();

// The one PATH rule. The candidates for a bare program name along a PATH value, in
// order: the value is split at every ':' (empty pieces included), and each piece, with
// its trailing '/' removed, is joined to the name with one '/'. An empty piece thus
// gives "/{nombre}": unlike a shell, the working folder is never searched.
std::vector<std::string> candidatos_en_path(std::string_view nombre, std::string_view path);

// The first of those candidates that is a regular file (links followed) this process
// may execute; nothing when none is.
std::optional<std::string> buscar_en_path(std::string_view nombre, std::string_view path);

}  // namespace plataforma
