// The durable replace of one file, on the platform's recipe (plataforma/archivo.h says
// why each step is there).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "almacen/reposo.h"
#include "plataforma/archivo.h"
#include "plataforma/bytes.h"
#include "plataforma/descriptores.h"

namespace reposo {

using plataforma::fallo;
using plataforma::texto_errno;

namespace {

void quitar(const std::filesystem::path& ruta) {
  std::error_code ec;
  std::filesystem::remove(ruta, ec);  // a failure to clean up is ignored
}

// The folder the target lies in ("." for a bare name), or nothing when the path has
// no parent at all (empty, or the root itself).
std::optional<std::filesystem::path> carpeta_de(const std::filesystem::path& destino) {
  if (destino.empty() || destino == destino.root_path()) return std::nullopt;
  std::filesystem::path padre = destino.parent_path();
  if (padre.empty()) return std::filesystem::path(".");
  return padre;
}

// Writes everything, retrying EINTR; a write that takes no byte is an error.
int escribir_todo(int fd, VistaBytes bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::filesystem::path ruta_temporal(const std::filesystem::path& destino) {
  // The target's name stands in as the start of its SHA-256: the temporary name is
  // 31 bytes at most whatever the target's, so every name that fits in the folder can
  // be written, and two targets of one folder never share a temporary.
  std::string marca =
      plataforma::sha256_hex(plataforma::como_bytes(destino.filename().string())).substr(0, 16);
  if (marca.empty()) marca = "tmp";  // OpenSSL could not allocate: still the writer's form
  std::filesystem::path carpeta = carpeta_de(destino).value_or(".");
  return carpeta / ("." + marca + ".7b-" + std::to_string(::getpid()));
}

Vacio escribir_atomico(const std::filesystem::path& destino, VistaBytes bytes) {
  auto carpeta = carpeta_de(destino);
  if (!carpeta) return fallo(destino.string() + " no tiene directorio padre");
  const std::filesystem::path temporal = ruta_temporal(destino);
  const std::string t = temporal.string();

  auto fd = plataforma::abrir("no se pudo abrir", t, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!fd) return fallo(fd.error());
  plataforma::Descriptor archivo(*fd);
  if (int e = escribir_todo(archivo.fd(), bytes); e != 0) {
    archivo.reiniciar();
    quitar(temporal);
    return fallo("no se pudo escribir " + t + ": " + texto_errno(e));
  }
  if (auto s = plataforma::sincronizar(archivo.fd()); !s) {
    archivo.reiniciar();
    quitar(temporal);
    return fallo("no se pudo escribir " + t + ": " + s.error());
  }
  if (::close(archivo.soltar()) != 0) {
    int e = errno;
    quitar(temporal);
    return fallo("no se pudo escribir " + t + ": " + texto_errno(e));
  }
  if (std::rename(t.c_str(), destino.c_str()) != 0) {
    int e = errno;
    quitar(temporal);
    return fallo("no se pudo mover " + t + " a " + destino.string() + ": " + texto_errno(e));
  }
  // The new bytes are in place; make the rename durable.
  if (auto s = plataforma::sincronizar_carpeta_de(destino); !s)
    return fallo("no se pudo escribir " + carpeta->string() + ": " + s.error());
  return {};
}

}  // namespace reposo
