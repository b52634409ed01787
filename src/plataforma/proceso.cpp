#include "plataforma/proceso.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "plataforma/archivo.h"
#include "plataforma/guardia.h"

extern char** environ;

namespace plataforma {
namespace {

// posix_spawn's attribute and file-action objects, destroyed on every path.
struct Atributos {
  posix_spawnattr_t a;
  bool vivo = false;
  ~Atributos() {
    if (vivo) posix_spawnattr_destroy(&a);
  }
};
struct Acciones {
  posix_spawn_file_actions_t a;
  bool vivo = false;
  ~Acciones() {
    if (vivo) posix_spawn_file_actions_destroy(&a);
  }
};

std::vector<std::string> entorno_hijo(const OpcionesProceso& op) {
  // Last value per name, names in the order they first appear.
  std::vector<std::pair<std::string, std::string>> pares;
  std::map<std::string, std::size_t> indice;
  auto poner = [&](std::string nombre, std::string valor) {
    auto [it, nuevo] = indice.try_emplace(nombre, pares.size());
    if (nuevo) pares.emplace_back(std::move(nombre), std::move(valor));
    else pares[it->second].second = std::move(valor);
  };
  if (op.heredar_entorno) {
    for (char** e = environ; e && *e; ++e) {
      std::string_view par(*e);
      auto igual = par.find('=');
      if (igual == std::string_view::npos) continue;
      poner(std::string(par.substr(0, igual)), std::string(par.substr(igual + 1)));
    }
  }
  for (const auto& [k, v] : op.entorno) poner(k, v);
  std::vector<std::string> salida;
  salida.reserve(pares.size());
  for (auto& [k, v] : pares) salida.push_back(k + "=" + v);
  return salida;
}

Salida decodificar(int estado) {
  Salida s;
  if (WIFEXITED(estado)) s.codigo = WEXITSTATUS(estado);
  else if (WIFSIGNALED(estado)) s.senal = WTERMSIG(estado);
  return s;
}

using Instante = std::chrono::steady_clock::time_point;

// Where no pidfd can be had (a kernel before 5.3, no descriptor left), the one
// fallback: the exit is looked at again this often.
constexpr std::chrono::milliseconds kSondeoSinPidfd{20};

// ppoll(2) until `plazo` at the most (no limit for the far future); the count of
// ready descriptors, or -1 with errno. EINTR is the caller's to retry.
int esperar_descriptores(pollfd* fds, nfds_t n, Instante plazo) {
  const auto resto = plazo - std::chrono::steady_clock::now();
  if (resto > std::chrono::hours(24 * 365)) return ::ppoll(fds, n, nullptr, nullptr);
  const auto ns = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(resto).count());
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  return ::ppoll(fds, n, &ts, nullptr);
}

// A pidfd for `pid`, or an invalid descriptor (close-on-exec, as pidfds always are).
// Through syscall(2): Debian 12's <sys/pidfd.h> declares the wrapper without C
// linkage, and a kernel before 5.3 answers ENOSYS, which leaves the descriptor invalid.
Descriptor pidfd_de(pid_t pid) { return Descriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

}  // namespace

Resultado<Proceso> Proceso::lanzar(const OpcionesProceso& op) {
  auto falla = [&](const std::string& causa) {
    return fallo("no se pudo lanzar " + op.programa + ": " + causa);
  };
  Atributos attr;
  if (int e = posix_spawnattr_init(&attr.a)) return falla(texto_errno(e));
  attr.vivo = true;
  sigset_t vacio, por_defecto;
  sigemptyset(&vacio);
  sigemptyset(&por_defecto);
  sigaddset(&por_defecto, SIGPIPE);
  posix_spawnattr_setsigmask(&attr.a, &vacio);
  posix_spawnattr_setsigdefault(&attr.a, &por_defecto);
  posix_spawnattr_setpgroup(&attr.a, 0);
  posix_spawnattr_setflags(&attr.a, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  Acciones acc;
  if (int e = posix_spawn_file_actions_init(&acc.a)) return falla(texto_errno(e));
  acc.vivo = true;

  // Pipe ends: the child's ends are dup2'ed onto 0/1/2 (dup2 drops close-on-exec
  // on the copy); the originals, and the parent's ends, are close-on-exec.
  Descriptor hijo_entrada, hijo_salida, hijo_errores;
  Proceso p;
  if (op.entrada_tubo) {
    auto t = crear_tubo();
    if (!t) return falla(t.error());
    hijo_entrada.reiniciar(t->first);
    p.entrada_.reiniciar(t->second);
    posix_spawn_file_actions_adddup2(&acc.a, hijo_entrada.fd(), 0);
  } else {
    posix_spawn_file_actions_addopen(&acc.a, 0, "/dev/null", O_RDONLY, 0);
  }
  if (op.salida_tubo) {
    auto t = crear_tubo();
    if (!t) return falla(t.error());
    p.salida_.reiniciar(t->first);
    hijo_salida.reiniciar(t->second);
    posix_spawn_file_actions_adddup2(&acc.a, hijo_salida.fd(), 1);
  } else {
    posix_spawn_file_actions_addopen(&acc.a, 1, "/dev/null", O_WRONLY, 0);
  }
  if (op.errores_tubo) {
    auto t = crear_tubo();
    if (!t) return falla(t.error());
    p.errores_.reiniciar(t->first);
    hijo_errores.reiniciar(t->second);
    posix_spawn_file_actions_adddup2(&acc.a, hijo_errores.fd(), 2);
  } else {
    posix_spawn_file_actions_addopen(&acc.a, 2, "/dev/null", O_WRONLY, 0);
  }

  if (op.directorio) {
    if (int e = posix_spawn_file_actions_addchdir_np(&acc.a, op.directorio->c_str())) return falla(texto_errno(e));
  }

  std::vector<std::string> args{op.programa};
  args.insert(args.end(), op.argumentos.begin(), op.argumentos.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto entorno = entorno_hijo(op);
  std::vector<char*> envp;
  for (auto& e : entorno) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int e = posix_spawn(&pid, op.programa.c_str(), &acc.a, &attr.a, argv.data(), envp.data());
  if (e != 0) return falla(texto_errno(e));
  p.pid_ = pid;
  p.pidfd_ = pidfd_de(pid);
  if (op.termina_con_el_programa) {
    guardia::vigilar(pid);
    p.guardado_ = true;
  }
  return p;
}

Vacio Proceso::escribir_entrada(std::string_view datos) {
  if (!entrada_.valido()) return fallo("la entrada del proceso está cerrada");
  return escribir_todo(entrada_.fd(), datos);
}

Resultado<Salida> Proceso::recoger() {
  // The child is a zombie here: its pid, and so its group's id, cannot be anyone
  // else's until the reap below. What is left of its group goes with it.
  ::kill(-pid_, SIGKILL);
  if (guardado_) {
    guardia::olvidar(pid_);
    guardado_ = false;
  }
  pidfd_.reiniciar();
  int estado = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &estado, 0);
    if (r == pid_) {
      salida_final_ = decodificar(estado);
      return *salida_final_;
    }
    if (r < 0 && errno == EINTR) continue;
    return fallo("waitpid: " + texto_errno(errno));
  }
}

Resultado<std::optional<Salida>> Proceso::sondear() {
  if (salida_final_) return salida_final_;
  if (pid_ <= 0) return fallo("proceso sin pid");
  for (;;) {
    // WNOWAIT: seen, not reaped, so the group can still be killed safely.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == 0) return std::optional<Salida>{};
      auto s = recoger();
      if (!s) return fallo(s.error());
      return std::optional<Salida>(*s);
    }
    if (errno == EINTR) continue;
    return fallo("waitpid: " + texto_errno(errno));
  }
}

Resultado<std::optional<Salida>> Proceso::sondear_hasta(Instante plazo, int despertar) {
  for (;;) {
    auto s = sondear();
    if (!s || s->has_value()) return s;
    const Instante ahora = std::chrono::steady_clock::now();
    if (ahora >= plazo) return std::optional<Salida>{};
    pollfd fds[2];
    nfds_t n = 0;
    if (pidfd_.valido()) fds[n++] = {pidfd_.fd(), POLLIN, 0};
    const nfds_t i_despertar = n;
    if (despertar >= 0) fds[n++] = {despertar, POLLIN, 0};
    const Instante hasta = pidfd_.valido() ? plazo : std::min(plazo, ahora + kSondeoSinPidfd);
    const int r = esperar_descriptores(fds, n, hasta);
    if (r < 0 && errno != EINTR) return fallo("poll: " + texto_errno(errno));
    if (r > 0 && despertar >= 0 && fds[i_despertar].revents != 0) {
      // Woken: the child may have ended meanwhile, which then counts first.
      auto otra = sondear();
      if (!otra || otra->has_value()) return otra;
      return std::optional<Salida>{};
    }
  }
}

Resultado<Salida> Proceso::esperar() {
  if (salida_final_) return *salida_final_;
  if (pid_ <= 0) return fallo("proceso sin pid");
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) return recoger();
    if (errno == EINTR) continue;
    return fallo("waitpid: " + texto_errno(errno));
  }
}

void Proceso::matar_grupo() {
  if (salida_final_ || pid_ <= 0) return;
  // Until it is reaped the pid (and so its group id) cannot be reused.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

Resultado<std::string> linea_de_orden(pid_t pid) {
  const std::string ruta = "/proc/" + std::to_string(pid) + "/cmdline";
  auto leida = leer_archivo_texto(ruta);
  if (!leida) return fallo("no se pudo leer " + ruta + ": " + leida.error());
  std::string texto = std::move(*leida);
  for (char& c : texto) {
    if (c == '\0') c = ' ';
  }
  while (!texto.empty() && texto.back() == ' ') texto.pop_back();
  return texto;
}

bool proceso_vivo(pid_t pid) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  auto estado_de = leer_archivo_texto("/proc/" + std::to_string(pid) + "/stat");
  if (!estado_de) return true;  // kill found it; /proc cannot tell more
  // The state follows the command name, which is in parentheses and may hold any
  // character: look after the last ')'.
  const std::string& linea = *estado_de;
  auto cierre = linea.rfind(')');
  if (cierre == std::string::npos || cierre + 2 >= linea.size()) return true;
  char estado = linea[cierre + 2];
  return estado != 'Z' && estado != 'X';
}

void matar_arbol(pid_t pid) {
  if (pid <= 0) return;
  if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

bool esperar_fin(pid_t pid, Instante plazo) {
  if (!proceso_vivo(pid)) return true;
  // A pidfd of a process that is not our child polls readable once it has exited.
  Descriptor fd = pidfd_de(pid);
  for (;;) {
    if (!proceso_vivo(pid)) return true;
    const Instante ahora = std::chrono::steady_clock::now();
    if (ahora >= plazo) return false;
    pollfd p{fd.fd(), POLLIN, 0};
    if (fd.valido()) {
      // Readable: the process the pidfd names has exited, even should its pid have
      // been reaped and reused by now.
      const int r = esperar_descriptores(&p, 1, plazo);
      if (r > 0) return true;
      if (r < 0 && errno != EINTR) return !proceso_vivo(pid);
    } else {
      (void)esperar_descriptores(nullptr, 0, std::min(plazo, ahora + kSondeoSinPidfd));
    }
  }
}

std::optional<std::string> ruta_ejecutable() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

std::vector<std::string> candidatos_en_path(std::string_view nombre, std::string_view path) {
  std::vector<std::string> candidatos;
  for (std::string_view resto = path;;) {
    const std::size_t dos_puntos = resto.find(':');
    std::string carpeta(resto.substr(0, dos_puntos));
    while (!carpeta.empty() && carpeta.back() == '/') carpeta.pop_back();
    candidatos.push_back(carpeta + "/" + std::string(nombre));
    if (dos_puntos == std::string_view::npos) break;
    resto.remove_prefix(dos_puntos + 1);
  }
  return candidatos;
}

std::optional<std::string> buscar_en_path(std::string_view nombre, std::string_view path) {
  for (auto& c : candidatos_en_path(nombre, path)) {
    struct stat st {};
    if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(c.c_str(), X_OK) == 0) return c;
  }
  return std::nullopt;
}

}  // namespace plataforma
