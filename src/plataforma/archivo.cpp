#include "plataforma/archivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "plataforma/descriptores.h"

namespace plataforma {

namespace {

// open(2) close-on-exec, retrying EINTR: the descriptor, or -1 with errno set.
int abrir_reintentando(const std::filesystem::path& ruta, int flags, mode_t modo = 0) {
  int fd = -1;
  do {
    fd = ::open(ruta.c_str(), flags | O_CLOEXEC, modo);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The bytes of an open file, read to its end, in a std::string or in Bytes.
template <class Contenedor>
Resultado<Contenedor> leer_de(int fd) {
  if (fd < 0) return fallo(texto_errno(errno));
  Descriptor archivo(fd);
  Contenedor destino;
  char bloque[65536];
  for (;;) {
    ssize_t n = ::read(archivo.fd(), bloque, sizeof bloque);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fallo(texto_errno(errno));
    if (n == 0) break;
    destino.insert(destino.end(), bloque, bloque + n);
  }
  return destino;
}

template <class Contenedor>
Resultado<Contenedor> leer_en(const std::filesystem::path& ruta) {
  return leer_de<Contenedor>(abrir_reintentando(ruta, O_RDONLY));
}

// ---------------------------------------------------------------- the bounded reader

std::unexpected<ErrorLectura> error_lectura(ErrorLectura::Causa causa, std::string texto, std::uint64_t bytes = 0) {
  return std::unexpected<ErrorLectura>(ErrorLectura{causa, std::move(texto), bytes});
}

std::unexpected<ErrorLectura> error_de_errno(int e) {
  if (e == ENOENT || e == ENOTDIR) return error_lectura(ErrorLectura::Causa::NoEsta, texto_errno(e));
  return error_lectura(ErrorLectura::Causa::Sistema, texto_errno(e));
}

// What stands in a file's place, as the refusal names it.
std::string no_es_archivo(mode_t modo) {
  const char* que = "algo que no es un archivo";
  if (S_ISFIFO(modo)) que = "una FIFO";
  else if (S_ISSOCK(modo)) que = "un socket";
  else if (S_ISDIR(modo)) que = "una carpeta";
  else if (S_ISCHR(modo)) que = "un dispositivo de caracteres";
  else if (S_ISBLK(modo)) que = "un dispositivo de bloques";
  else if (S_ISLNK(modo)) return "es un enlace simbólico: no se sigue";
  return std::string("no es un archivo regular: es ") + que;
}

// The entry `nombre` of `carpeta` (AT_FDCWD for a path) opened for a bounded read: a
// descriptor on a regular file of at most `techo` bytes, and its size.
struct Abierto {
  Descriptor archivo;
  std::uint64_t bytes = 0;
};

Lectura<Abierto> abrir_regular(int carpeta, const char* nombre, std::uint64_t techo) {
  int fd = -1;
  do {
    fd = ::openat(carpeta, nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    // ELOOP: the last component is a link (O_NOFOLLOW). ENXIO: a socket, or a device
    // without its driver. Name what is there, without following anything.
    if (e == ELOOP || e == ENXIO) {
      struct stat st {};
      if (::fstatat(carpeta, nombre, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return error_lectura(ErrorLectura::Causa::NoEsArchivo, no_es_archivo(st.st_mode));
    }
    return error_de_errno(e);
  }
  Descriptor archivo(fd);
  struct stat st {};
  if (::fstat(archivo.fd(), &st) != 0) return error_lectura(ErrorLectura::Causa::Sistema, texto_errno(errno));
  if (!S_ISREG(st.st_mode)) return error_lectura(ErrorLectura::Causa::NoEsArchivo, no_es_archivo(st.st_mode));
  const auto bytes = static_cast<std::uint64_t>(st.st_size);
  if (bytes > techo)
    return error_lectura(ErrorLectura::Causa::PasaElTecho,
                         "pesa " + std::to_string(bytes) + " bytes, más que el techo de " + std::to_string(techo),
                         bytes);
  return Abierto{std::move(archivo), bytes};
}

// At most `techo` bytes of the opened file; one more refuses it.
template <class Contenedor>
Lectura<Contenedor> leer_hasta(const Abierto& a, std::uint64_t techo) {
  Contenedor destino;
  destino.reserve(static_cast<std::size_t>(a.bytes));
  char bloque[65536];
  for (;;) {
    // Never ask for more than one byte past the bound.
    const std::uint64_t resta = techo + 1 - destino.size();
    const std::size_t pedido = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bloque, resta));
    ssize_t n = ::read(a.archivo.fd(), bloque, pedido);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error_lectura(ErrorLectura::Causa::Sistema, texto_errno(errno));
    if (n == 0) break;
    destino.insert(destino.end(), bloque, bloque + n);
    if (destino.size() > techo)
      return error_lectura(ErrorLectura::Causa::PasaElTecho,
                           "creció mientras se leía, más allá del techo de " + std::to_string(techo) + " bytes",
                           destino.size());
  }
  return destino;
}

template <class Contenedor>
Lectura<Contenedor> leer_acotado(int carpeta, const char* nombre, std::uint64_t techo) {
  auto abierto = abrir_regular(carpeta, nombre, techo);
  if (!abierto) return std::unexpected(abierto.error());
  return leer_hasta<Contenedor>(*abierto, techo);
}

// fsync(2), retrying EINTR: 0 or the errno.
int errno_de_fsync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

Resultado<Bytes> leer_archivo(const std::filesystem::path& ruta) { return leer_en<Bytes>(ruta); }

Resultado<std::string> leer_archivo_texto(const std::filesystem::path& ruta) {
  return leer_en<std::string>(ruta);
}

Fallo ErrorLectura::como_fallo() const { return definitivo() ? Fallo::definitiva(texto) : Fallo(texto); }

Lectura<Bytes> leer_archivo_acotado(const std::filesystem::path& ruta, std::uint64_t techo_bytes) {
  return leer_acotado<Bytes>(AT_FDCWD, ruta.c_str(), techo_bytes);
}

Lectura<std::string> leer_texto_acotado(const std::filesystem::path& ruta, std::uint64_t techo_bytes) {
  return leer_acotado<std::string>(AT_FDCWD, ruta.c_str(), techo_bytes);
}

Lectura<Bytes> leer_archivo_en(int carpeta, const std::string& nombre, std::uint64_t techo_bytes) {
  return leer_acotado<Bytes>(carpeta, nombre.c_str(), techo_bytes);
}

Vacio escribir_en_sitio(const std::filesystem::path& ruta, std::string_view texto) {
  // Truncated only once the descriptor is known to be a regular file's: opening a FIFO
  // to write would wait for a reader, and a link would carry the write elsewhere.
  const int fd = abrir_reintentando(ruta, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    const int e = errno;
    struct stat st {};
    if ((e == ELOOP || e == ENXIO) && ::lstat(ruta.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return fallo(no_es_archivo(st.st_mode));
    return fallo(texto_errno(e));
  }
  Descriptor archivo(fd);
  struct stat st {};
  if (::fstat(archivo.fd(), &st) != 0) return fallo(texto_errno(errno));
  if (!S_ISREG(st.st_mode)) return fallo(no_es_archivo(st.st_mode));
  if (::ftruncate(archivo.fd(), 0) != 0) return fallo(texto_errno(errno));
  return escribir_todo(archivo.fd(), texto);
}

Vacio sincronizar(int fd) {
  if (int e = errno_de_fsync(fd); e != 0) return fallo(texto_errno(e));
  return {};
}

Vacio sincronizar_archivo(const std::filesystem::path& ruta) {
  const int fd = abrir_reintentando(ruta, O_RDONLY);
  if (fd < 0) return fallo(texto_errno(errno));
  Descriptor archivo(fd);
  return sincronizar(archivo.fd());
}

Vacio sincronizar_carpeta_de(const std::filesystem::path& ruta) {
  std::filesystem::path carpeta = ruta.parent_path();
  if (carpeta.empty()) carpeta = ".";
  const int fd = abrir_reintentando(carpeta, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return {};
  Descriptor d(fd);
  const int e = errno_de_fsync(d.fd());
  if (e != 0 && e != EINVAL && e != ENOTSUP) return fallo(texto_errno(e));
  return {};
}

}  // namespace plataforma
