// The durable replace of one file.
//
// Why each step: the bytes go to a temporary file in the target's own folder (a
// rename is atomic only within one file system); fsync of that file puts the bytes on
// disk before the rename makes them visible, so a crash cannot leave a target with
// its new name and old or missing blocks; fsync of the folder makes the rename itself
// survive a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "almacen/reposo.h"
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

int sincronizar(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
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
  if (int e = escribir_todo(archivo.fd(), bytes); e != 0 || (e = sincronizar(archivo.fd())) != 0) {
    archivo.reiniciar();
    quitar(temporal);
    return fallo("no se pudo escribir " + t + ": " + texto_errno(e));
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
  // The new bytes are in place; make the rename durable. A folder that cannot be
  // opened or does not support fsync (some file systems answer EINVAL) is left as is.
  auto dir = plataforma::abrir("", carpeta->string(), O_RDONLY | O_DIRECTORY);
  if (dir) {
    plataforma::Descriptor d(*dir);
    if (int e = sincronizar(d.fd()); e != 0 && e != EINVAL && e != ENOTSUP)
      return fallo("no se pudo escribir " + carpeta->string() + ": " + texto_errno(e));
  }
  return {};
}

}  // namespace reposo
