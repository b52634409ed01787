// What a hostile local user, or a fault, can leave where the program expects one of its
// files: a FIFO, a link to /dev/zero, a sparse file of 8 GiB, a dangling link, a folder,
// a socket, a link to a regular file elsewhere. Each is made in a second and takes no
// disk space, whoever runs the test (mode bits do not stop root).
//
// Also a read of one file that fails for a passing reason, whoever runs the test: a
// write lease held on it, until the function returned gives the lease up.
//
// And a guard for a read that may hang at a FIFO: `esperar_sin_colgarse` waits for it
// (bounded: only a read stuck for good ends the wait) and, when it is stuck, opens the
// FIFO's other end so the reader is let go and the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace herramientas {

enum class Raro { Fifo, EnlaceACero, Disperso8GiB, EnlaceRoto, Carpeta, Socket, EnlaceAFuera };

inline constexpr unsigned long long kOchoGiB = 8ull << 30;

inline const char* nombre_de(Raro r) {
  switch (r) {
    case Raro::Fifo: return "una FIFO";
    case Raro::EnlaceACero: return "un enlace a /dev/zero";
    case Raro::Disperso8GiB: return "un archivo disperso de 8 GiB";
    case Raro::EnlaceRoto: return "un enlace roto";
    case Raro::Carpeta: return "una carpeta";
    case Raro::Socket: return "un socket";
    case Raro::EnlaceAFuera: return "un enlace a un archivo de fuera";
  }
  return "?";
}

// The kinds the intake must survive, in the order the tests walk them.
inline std::vector<Raro> todos_los_raros() {
  return {Raro::Fifo,   Raro::EnlaceACero, Raro::Disperso8GiB,  Raro::EnlaceRoto,
          Raro::Carpeta, Raro::Socket,     Raro::EnlaceAFuera};
}

// The sockets made here stay open until the test ends (a socket file needs no listener
// to be refused, but a bound one is the realistic case).
inline std::vector<int>& sockets_abiertos() {
  static std::vector<int> s;
  return s;
}

// Puts `r` at `ruta`, replacing whatever was there. `fuera` is the regular file a link
// of `EnlaceAFuera` points at (one outside the data folder).
inline void poner(Raro r, const std::filesystem::path& ruta, const std::filesystem::path& fuera = {}) {
  std::error_code ec;
  std::filesystem::remove_all(ruta, ec);
  auto falla = [&](const char* que) { throw std::runtime_error(std::string(que) + " " + ruta.string()); };
  switch (r) {
    case Raro::Fifo:
      if (::mkfifo(ruta.c_str(), 0600) != 0) falla("mkfifo");
      break;
    case Raro::EnlaceACero:
      std::filesystem::create_symlink("/dev/zero", ruta);
      break;
    case Raro::Disperso8GiB: {
      const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(kOchoGiB)) != 0) falla("ftruncate");
      ::close(fd);
      break;
    }
    case Raro::EnlaceRoto:
      std::filesystem::create_symlink(ruta.parent_path() / "no-existe-nada", ruta);
      break;
    case Raro::Carpeta:
      std::filesystem::create_directories(ruta / "dentro");
      break;
    case Raro::Socket: {
      // A socket's address is short (108 bytes) and the data folder's paths are long:
      // it is bound under a short name through its folder's descriptor, then renamed.
      const int carpeta = ::open(ruta.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (carpeta < 0) falla("open de la carpeta de");
      const std::string corto = "/proc/self/fd/" + std::to_string(carpeta) + "/.tl-socket";
      sockaddr_un dir{};
      dir.sun_family = AF_UNIX;
      std::strncpy(dir.sun_path, corto.c_str(), sizeof dir.sun_path - 1);
      const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool atado = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0;
      ::close(carpeta);
      if (!atado) falla("bind");
      ::listen(s, 1);
      sockets_abiertos().push_back(s);
      std::filesystem::rename(ruta.parent_path() / ".tl-socket", ruta);
      break;
    }
    case Raro::EnlaceAFuera:
      if (fuera.empty()) falla("sin archivo de fuera para");
      std::filesystem::create_symlink(fuera, ruta);
      break;
  }
}

// Waits for `lectura` (started on a thread of its own) and gives its result, with
// false when it was still stuck after `plazo`; a reader or a writer stuck in open(2) at
// the FIFO `fifo` is then let go by opening the other end, so the thread ends.
template <class F>
auto esperar_sin_colgarse(const std::filesystem::path& fifo, F lectura,
                          std::chrono::seconds plazo = std::chrono::seconds(30))
    -> std::pair<bool, decltype(lectura())> {
  auto futuro = std::async(std::launch::async, std::move(lectura));
  if (futuro.wait_for(plazo) == std::future_status::ready) return {true, futuro.get()};
  // The read end stays open until the stuck call is done, so a writer let go does not
  // write into a FIFO nobody reads any more.
  const int lector = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  for (;;) {
    const int escritor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (escritor >= 0) ::close(escritor);
    if (futuro.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
      if (lector >= 0) ::close(lector);
      return {false, futuro.get()};
    }
  }
}

// A write lease on the regular file `ruta`: from now on every open(2) of it that does
// not wait (O_NONBLOCK, as the bounded reader opens) fails with EWOULDBLOCK ("Resource
// temporarily unavailable"), and nothing else of the process is touched. The kernel
// tells the holder of a lease that an open broke it with SIGIO, which is ignored while
// the lease is held; the kernel ends a broken lease by itself after lease-break-time
// (45 s), longer than any test holds one. The function returned gives it up.
inline std::function<void()> arrendado(const std::filesystem::path& ruta) {
  struct sigaction ignorar {}, antes{};
  ignorar.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &ignorar, &antes);
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) throw std::runtime_error("F_SETLEASE " + ruta.string());
  return [fd, antes] {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    ::sigaction(SIGIO, &antes, nullptr);
  };
}

}  // namespace herramientas
