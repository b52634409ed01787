// File command bodies for the test tool: the containers "documentos" and "medios".
//
// Stand-in with the commands' rules and texts: flat folders in the application data
// folder, names checked on saving, paths checked on reading and deleting, listings in
// byte order. Files are sealed in the at-rest envelope under a fixed key of this tool
// (no credential store is involved in these tests).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "almacen/reposo.h"
#include "arranque/directorio.h"
#include "cuerpos.h"
#include "plataforma/descriptores.h"

namespace servidor {

namespace fs = std::filesystem;
using plataforma::fallo;

namespace {

// A test key, never used outside this tool.
constexpr std::string_view kClaveDePrueba =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

Resultado<fs::path> carpeta(std::string_view contenedor) {
  if (contenedor != "documentos" && contenedor != "medios")
    return fallo("contenedor desconocido: " + std::string(contenedor));
  return lib::directorio_diagnostico() / std::string(contenedor);
}

bool nombre_valido(std::string_view nombre) {
  return !nombre.empty() && nombre != "." && nombre != ".." &&
         nombre.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool esta_dentro(const fs::path& ruta, const fs::path& dentro_de) {
  return ruta.has_parent_path() && ruta.parent_path() == dentro_de;
}

std::string contexto(std::string_view contenedor, std::string_view nombre) {
  return std::string(contenedor) + "/" + std::string(nombre);
}

Resultado<Bytes> leer_archivo(const fs::path& ruta) {
  int fd;
  do {
    fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fallo(plataforma::texto_errno(errno));
  plataforma::Descriptor d(fd);
  Bytes datos;
  std::uint8_t bloque[65536];
  for (;;) {
    ssize_t n = ::read(d.fd(), bloque, sizeof bloque);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fallo(plataforma::texto_errno(errno));
    if (n == 0) break;
    datos.insert(datos.end(), bloque, bloque + n);
  }
  return datos;
}

}  // namespace

Resultado<std::string> lunvare_fs_guardar(std::string_view contenedor, std::string_view nombre,
                                          const Bytes& bytes) {
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  if (!nombre_valido(nombre)) return fallo("nombre de archivo inválido: " + std::string(nombre));
  if (auto c = lib::crear_directorio(*dir); !c) return fallo(c.error());
  auto sobre = reposo::cerrar_contenedor(kClaveDePrueba, contexto(contenedor, nombre), bytes);
  if (!sobre) return fallo(sobre.error());
  const fs::path destino = *dir / std::string(nombre);
  if (auto w = reposo::escribir_atomico(destino, *sobre); !w) return fallo(w.error());
  return destino.string();
}

Resultado<Bytes> lunvare_fs_leer(std::string_view contenedor, std::string_view ruta) {
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  const fs::path p{std::string(ruta)};
  if (!esta_dentro(p, *dir))
    return fallo("ruta fuera del contenedor " + std::string(contenedor) + ": " + std::string(ruta));
  auto datos = leer_archivo(p);
  if (!datos) return fallo(datos.error());
  return reposo::abrir_contenedor(kClaveDePrueba, contexto(contenedor, p.filename().string()), *datos);
}

Vacio lunvare_fs_borrar(std::string_view contenedor, std::string_view ruta) {
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  const fs::path p{std::string(ruta)};
  if (!esta_dentro(p, *dir))
    return fallo("ruta fuera del contenedor " + std::string(contenedor) + ": " + std::string(ruta));
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return fallo(plataforma::texto_errno(errno));
  return {};
}

Resultado<std::vector<std::string>> lunvare_fs_listar(std::string_view contenedor) {
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  std::vector<std::string> rutas;
  std::error_code ec;
  fs::directory_iterator it(*dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return rutas;
  if (ec) return fallo(ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fallo(ec.message());
    std::error_code ec_entrada;
    if (it->is_regular_file(ec_entrada)) rutas.push_back(it->path().string());
  }
  if (ec) return fallo(ec.message());
  std::sort(rutas.begin(), rutas.end());
  return rutas;
}

}  // namespace servidor
