#include "plataforma/archivo.h"

#include <fcntl.h>

#include <cerrno>

#include "plataforma/descriptores.h"

namespace plataforma {

Vacio escribir_en_sitio(const std::filesystem::path& ruta, std::string_view texto) {
  int fd = -1;
  do {
    fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fallo(texto_errno(errno));
  Descriptor archivo(fd);
  return escribir_todo(archivo.fd(), texto);
}

}  // namespace plataforma
