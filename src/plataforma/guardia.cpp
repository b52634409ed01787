#include "plataforma/guardia.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "plataforma/descriptores.h"

namespace plataforma::guardia {
namespace {

// The guard itself. It keeps the groups as a list of numbers between blanks; a "-"
// removes the first occurrence. At the end of its input it kills what is left: the
// group, then its leader (in case the leader left its own group).
constexpr const char* kGuion =
    "trap '' HUP INT QUIT TERM PIPE\n"
    "set -f\n"
    "vivos=' '\n"
    "while IFS= read -r l; do\n"
    "  case $l in\n"
    "    +[0-9]*) vivos=\"$vivos${l#+} \" ;;\n"
    "    -[0-9]*) n=${l#-}\n"
    "      case $vivos in *\" $n \"*) vivos=\"${vivos%% $n *} ${vivos#* $n }\" ;; esac ;;\n"
    "  esac\n"
    "done\n"
    "for n in $vivos; do kill -s KILL -- \"-$n\"; kill -s KILL -- \"$n\"; done 2>/dev/null\n";

constexpr const char* kShell = "/bin/sh";
constexpr const char* kNombre = "tl-guardia";

struct Estado {
  std::mutex mutex;       // guards everything below, and every write to the guard
  Descriptor enchufe;     // our end of the guard's input; invalid while there is no guard
  pid_t pid = -1;         // the guard, our child, while `enchufe` is valid
  std::set<pid_t> grupos; // the groups held, sent again to a guard that replaces one
};

Estado& estado() {
  // Never destroyed: children are reaped, and so forgotten, until the process ends.
  static Estado* const e = new Estado();
  return *e;
}

bool escribir(Estado& e, char orden, pid_t grupo) {
  if (!e.enchufe.valido()) return false;
  const std::string linea = orden + std::to_string(grupo) + "\n";
  std::string_view resto = linea;
  while (!resto.empty()) {
    // MSG_NOSIGNAL: a guard that is gone is a failed write, never a SIGPIPE.
    const ssize_t n = ::send(e.enchufe.fd(), resto.data(), resto.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    resto.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool arrancar(Estado& e) {
  int par[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return false;
  Descriptor nuestro(par[0]), suyo(par[1]);

  posix_spawn_file_actions_t acciones;
  if (posix_spawn_file_actions_init(&acciones) != 0) return false;
  posix_spawn_file_actions_adddup2(&acciones, suyo.fd(), 0);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&acciones);
    return false;
  }
  sigset_t vacio, todas;
  sigemptyset(&vacio);
  sigfillset(&todas);
  posix_spawnattr_setsigmask(&attr, &vacio);
  posix_spawnattr_setsigdefault(&attr, &todas);
  // A group of its own: a Ctrl-C at the terminal that started us does not reach it.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(kNombre), const_cast<char*>("-c"), const_cast<char*>(kGuion), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int r = posix_spawn(&pid, kShell, &acciones, &attr, argv, envp);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&acciones);
  if (r != 0) return false;
  e.enchufe = std::move(nuestro);
  e.pid = pid;
  return true;
}

// The guard is gone (or was never there): a new one, told of every group still held.
void reponer(Estado& e) {
  e.enchufe.reiniciar();
  if (e.pid > 0) {
    int estado = 0;
    (void)::waitpid(e.pid, &estado, WNOHANG);  // a guard still ending is left a zombie
    e.pid = -1;
  }
  if (!arrancar(e)) return;
  for (pid_t g : e.grupos) {
    if (!escribir(e, '+', g)) {
      e.enchufe.reiniciar();
      return;
    }
  }
}

}  // namespace

void vigilar(pid_t grupo) {
  if (grupo <= 0) return;
  Estado& e = estado();
  std::lock_guard<std::mutex> c(e.mutex);
  e.grupos.insert(grupo);
  if (!escribir(e, '+', grupo)) reponer(e);
}

void olvidar(pid_t grupo) {
  Estado& e = estado();
  std::lock_guard<std::mutex> c(e.mutex);
  if (e.grupos.erase(grupo) == 0) return;
  if (e.enchufe.valido() && !escribir(e, '-', grupo)) reponer(e);
}

std::optional<pid_t> pid_de_la_guardia() {
  Estado& e = estado();
  std::lock_guard<std::mutex> c(e.mutex);
  if (!e.enchufe.valido() || e.pid <= 0) return std::nullopt;
  return e.pid;
}

}  // namespace plataforma::guardia
