#include "plataforma/archivo.h"

#include <fcntl.h>
#include <unistd.h>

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

Resultado<Bytes> leer_archivo_en(int carpeta, const std::string& nombre) {
  int fd = -1;
  do {
    fd = ::openat(carpeta, nombre.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return leer_de<Bytes>(fd);
}

Vacio escribir_en_sitio(const std::filesystem::path& ruta, std::string_view texto) {
  const int fd = abrir_reintentando(ruta, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return fallo(texto_errno(errno));
  Descriptor archivo(fd);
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
