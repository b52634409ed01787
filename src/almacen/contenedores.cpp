// The sealed containers. Sections: names and paths, sealed write and read, the file
// commands, the start-up pass.
#include "almacen/contenedores.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "almacen/bitacora.h"
#include "plataforma/archivo.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/proceso.h"
#include "plataforma/utf8.h"

namespace contenedores {

namespace fs = std::filesystem;
using plataforma::fallo;

// ---------------------------------------------------------------- names and paths

namespace {

// The last component as UTF-8, when it is a valid file name of a container.
std::optional<std::string> nombre_de(const fs::path& ruta) {
  std::string nombre = ruta.filename().string();
  if (nombre.empty() || plataforma::utf8_reparado(nombre) != nombre) return std::nullopt;
  if (nombre == "." || nombre == "..") return std::nullopt;
  return nombre;
}

// The system reads a path only up to a zero byte: "…/b.pdf\0zz" would reach b.pdf.
bool tiene_cero(std::string_view ruta) { return ruta.find('\0') != std::string_view::npos; }

std::string contexto(std::string_view contenedor, std::string_view nombre) {
  return std::string(contenedor) + "/" + std::string(nombre);
}

bool parece_sobre(const Bytes& bytes) {
  return bytes.size() >= reposo::kLargoMinimoSobre &&
         std::equal(reposo::kCabecera, reposo::kCabecera + 7, bytes.begin());
}

// The container's folder, opened without following a link: a folder replaced by a
// link (into the data folder or out of it) is not the container, and no command reads,
// deletes, lists or seals what lies behind it. Nothing when the folder does not exist.
Resultado<std::optional<plataforma::Descriptor>> abrir_carpeta(std::string_view contenedor,
                                                               const fs::path& dir) {
  int fd = -1;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return std::optional<plataforma::Descriptor>(plataforma::Descriptor(fd));
  const std::string cual = "el contenedor " + std::string(contenedor) + " (" + texto_de_ruta(dir) + ")";
  const int e = errno;
  if (e == ENOENT) return std::optional<plataforma::Descriptor>();
  if (e != ELOOP && e != ENOTDIR) return fallo(plataforma::texto_errno(e));
  // A link to a file answers ENOTDIR rather than ELOOP.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return fallo(cual + " es un enlace simbólico: no se sigue");
  return fallo(cual + " no es una carpeta");
}

bool autor_vivo(long pid) {
  if (pid <= 0 || pid > 0x3fffffff) return false;
  // The pass runs before this process writes any container file, so a leftover with
  // our own pid is from an earlier process that had the same number.
  if (pid == static_cast<long>(::getpid())) return false;
  return plataforma::proceso_vivo(static_cast<pid_t>(pid));
}

}  // namespace

std::string texto_de_ruta(const fs::path& ruta) { return plataforma::utf8_reparado(ruta.string()); }

std::uint64_t techo_bytes(std::string_view contenedor) {
  if (contenedor == kDocumentos) return kTechoDocumentosBytes;
  if (contenedor == kMedios) return kTechoMediosBytes;
  return 0;
}

std::uint64_t techo_en_disco(std::string_view contenedor) {
  const std::uint64_t techo = techo_bytes(contenedor);
  return techo == 0 ? 0 : techo + reposo::kLargoMinimoSobre;
}

Resultado<fs::path> carpeta(std::string_view contenedor) {
  if (contenedor != kDocumentos && contenedor != kMedios)
    return fallo("contenedor desconocido: " + std::string(contenedor));
  return plataforma::directorio_diagnostico() / std::string(contenedor);
}

bool esta_dentro(const fs::path& ruta, const fs::path& carpeta) {
  if (!ruta.has_parent_path() || !ruta.has_filename()) return false;
  return ruta.parent_path() == carpeta;
}

bool es_temporal(std::string_view nombre, long& pid) {
  // ".{target}.7b-{pid}", the target at least one character long.
  constexpr std::string_view kMarca = ".7b-";
  if (nombre.size() < 1 + 1 + kMarca.size() + 1 || nombre.front() != '.') return false;
  std::size_t m = nombre.rfind(kMarca);
  if (m == std::string_view::npos || m < 2) return false;
  std::string_view cifras = nombre.substr(m + kMarca.size());
  if (cifras.empty() || cifras.size() > 10) return false;
  if (!std::all_of(cifras.begin(), cifras.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  pid = std::strtol(std::string(cifras).c_str(), nullptr, 10);
  return true;
}

Vacio validar_nombre(std::string_view nombre) {
  long pid = 0;
  bool malo = nombre.empty() || nombre == "." || nombre == ".." ||
              nombre.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
              plataforma::utf8_reparado(nombre) != nombre || es_temporal(nombre, pid);
  if (malo) return fallo("nombre de archivo inválido: " + std::string(nombre));
  return {};
}

// ---------------------------------------------------------------- sealed write and read

Resultado<std::string> guardar(std::string_view contenedor, std::string_view nombre,
                               VistaBytes bytes, std::string_view clave_maestra) {
  if (auto v = validar_nombre(nombre); !v) return fallo(v.error());
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  // What is saved must read back: no read takes more than the ceiling.
  if (bytes.size() > techo_bytes(contenedor))
    return fallo(std::string(nombre) + " pesa " + std::to_string(bytes.size()) + " bytes, más que el techo de " +
                 std::to_string(techo_bytes(contenedor)) + " del contenedor " + std::string(contenedor));
  if (auto abierta = abrir_carpeta(contenedor, *dir); !abierta) return fallo(abierta.error());
  if (auto c = plataforma::crear_directorio(*dir); !c) return fallo(c.error());
  auto sobre = reposo::cerrar_contenedor(clave_maestra, contexto(contenedor, nombre), bytes);
  if (!sobre) return fallo(sobre.error());
  const fs::path destino = *dir / std::string(nombre);
  if (auto e = reposo::escribir_atomico(destino, *sobre); !e) return fallo(e.error());
  return texto_de_ruta(destino);
}

namespace {

// A read's path checked and its container's folder opened: the folder (nothing when it
// does not exist) and the file's name in it.
struct Lectura {
  std::optional<plataforma::Descriptor> carpeta;
  std::string nombre;
};

Resultado<Lectura> preparar_lectura(std::string_view contenedor, std::string_view ruta) {
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  if (tiene_cero(ruta)) return fallo("nombre de archivo inválido: " + std::string(ruta));
  const fs::path p{std::string(ruta)};
  if (!esta_dentro(p, *dir))
    return fallo("ruta fuera del contenedor " + std::string(contenedor) + ": " + std::string(ruta));
  auto nombre = nombre_de(p);
  if (!nombre) return fallo("nombre de archivo inválido: " + std::string(ruta));
  auto abierta = abrir_carpeta(contenedor, *dir);
  if (!abierta) return fallo(abierta.error());
  return Lectura{std::move(*abierta), std::move(*nombre)};
}

// A file's bytes from the container's folder, read as the bounded reader reads: a file
// in the wrong form or above the ceiling fails naming its path; a missing one, or a
// failure of the system, with the system's text alone.
plataforma::Lectura<Bytes> leer_del_contenedor(std::string_view contenedor, int carpeta_fd, const fs::path& dir,
                                               const std::string& nombre) {
  auto bytes = plataforma::leer_archivo_en(carpeta_fd, nombre, techo_en_disco(contenedor));
  if (!bytes && bytes.error().definitivo()) bytes.error().texto = texto_de_ruta(dir / nombre) + ": " + bytes.error().texto;
  return bytes;
}

Resultado<Bytes> abrir_leido(std::string_view contenedor, const Lectura& l, const plataforma::Lectura<Bytes>& sobre,
                             std::string_view clave_maestra) {
  if (!sobre) return fallo(sobre.error().como_fallo());
  return reposo::abrir_contenedor(clave_maestra, contexto(contenedor, l.nombre), *sobre);
}

}  // namespace

Resultado<Bytes> leer(std::string_view contenedor, std::string_view ruta,
                      std::string_view clave_maestra) {
  auto l = preparar_lectura(contenedor, ruta);
  if (!l) return fallo(l.error());
  if (!l->carpeta) return fallo(plataforma::texto_errno(ENOENT));  // no folder, so no file
  const auto sobre = leer_del_contenedor(contenedor, l->carpeta->fd(), *carpeta(contenedor), l->nombre);
  return abrir_leido(contenedor, *l, sobre, clave_maestra);
}

Resultado<std::optional<Bytes>> leer_si_esta(std::string_view contenedor, std::string_view ruta,
                                             std::string_view clave_maestra) {
  auto l = preparar_lectura(contenedor, ruta);
  if (!l) return fallo(l.error());
  if (!l->carpeta) return std::optional<Bytes>();
  const auto sobre = leer_del_contenedor(contenedor, l->carpeta->fd(), *carpeta(contenedor), l->nombre);
  if (!sobre && sobre.error().causa == plataforma::ErrorLectura::Causa::NoEsta) return std::optional<Bytes>();
  auto plano = abrir_leido(contenedor, *l, sobre, clave_maestra);
  if (!plano) return fallo(plano.error());
  return std::optional<Bytes>(std::move(*plano));
}

// ---------------------------------------------------------------- commands

Resultado<reposo::ClaveReposo> clave_tras_la_puerta() {
  if (auto p = reposo::puerta_llavero(); !p) return fallo(p.error());
  return reposo::clave_del_proceso().leer();
}

Resultado<std::string> lunvare_fs_guardar(std::string_view contenedor, std::string_view nombre,
                                          VistaBytes bytes) {
  auto clave = clave_tras_la_puerta();
  if (!clave) return fallo(clave.error());
  return guardar(contenedor, nombre, bytes, clave->texto);
}

Resultado<Bytes> lunvare_fs_leer(std::string_view contenedor, std::string_view ruta) {
  auto clave = clave_tras_la_puerta();
  if (!clave) return fallo(clave.error());
  return leer(contenedor, ruta, clave->texto);
}

Vacio lunvare_fs_borrar(std::string_view contenedor, std::string_view ruta) {
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  if (tiene_cero(ruta)) return fallo("nombre de archivo inválido: " + std::string(ruta));
  const fs::path p{std::string(ruta)};
  // "." or ".." as the last component would name a folder, never a stored file.
  const auto nombre = nombre_de(p);
  if (!esta_dentro(p, *dir) || !nombre)
    return fallo("ruta fuera del contenedor " + std::string(contenedor) + ": " + std::string(ruta));
  auto abierta = abrir_carpeta(contenedor, *dir);
  if (!abierta) return fallo(abierta.error());
  if (!*abierta) return {};  // no folder: the file is gone already
  if (::unlinkat((*abierta)->fd(), nombre->c_str(), 0) != 0 && errno != ENOENT)
    return fallo(plataforma::texto_errno(errno));
  return {};
}

Resultado<std::vector<std::string>> lunvare_fs_listar(std::string_view contenedor) {
  auto dir = carpeta(contenedor);
  if (!dir) return fallo(dir.error());
  auto abierta = abrir_carpeta(contenedor, *dir);
  if (!abierta) return fallo(abierta.error());
  if (!*abierta) return std::vector<std::string>{};
  const int fd = (*abierta)->fd();
  // The listing reads its own copy of the descriptor, which it closes.
  const int copia = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* lista = copia >= 0 ? ::fdopendir(copia) : nullptr;
  if (lista == nullptr) {
    const int e = errno;
    if (copia >= 0) ::close(copia);
    return fallo(plataforma::texto_errno(e));
  }
  std::vector<std::string> rutas;
  for (;;) {
    errno = 0;
    const dirent* entrada = ::readdir(lista);
    if (entrada == nullptr) break;
    const std::string nombre = entrada->d_name;
    if (nombre == "." || nombre == "..") continue;
    struct stat st {};
    // Entries that are regular files, links followed; one that cannot be read is left out.
    if (::fstatat(fd, nombre.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    rutas.push_back(texto_de_ruta(*dir / nombre));
  }
  const int e = errno;
  ::closedir(lista);
  if (e != 0) return fallo(plataforma::texto_errno(e));
  std::sort(rutas.begin(), rutas.end());  // std::string compares bytes (as unsigned)
  return rutas;
}

// ---------------------------------------------------------------- start-up pass

Resultado<Conversion> cifrar_en_reposo() {
  auto clave = clave_tras_la_puerta();
  if (!clave) return fallo(clave.error());
  return convertir_carpetas(clave->texto);
}

Resultado<Conversion> convertir_carpetas(std::string_view clave_maestra) {
  Conversion cuenta;
  for (std::string_view contenedor : {kDocumentos, kMedios}) {
    const fs::path dir = *carpeta(contenedor);
    auto abierta = abrir_carpeta(contenedor, dir);
    if (!abierta) return fallo(abierta.error());
    if (!*abierta) continue;
    std::error_code ec;
    if (auto c = plataforma::crear_directorio(dir); !c) return fallo(c.error());

    std::vector<fs::path> entradas;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entradas.push_back(it->path());
    if (ec) return fallo(ec.message());

    // An entry no read would serve is left as it is and told once per pass.
    auto omitir = [](const fs::path& ruta, const std::string& motivo) {
      bitacora::registrar_evento(bitacora::Nivel::AVISO, "reposo_archivo_omitido",
                                 {bitacora::texto("archivo", texto_de_ruta(ruta)), bitacora::texto("motivo", motivo)});
    };
    for (const fs::path& ruta : entradas) {
      // The entry itself, never what a link points at.
      struct stat st {};
      if (::lstat(ruta.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      if (!S_ISREG(st.st_mode)) {
        // The bounded reader's refusal names what stands there.
        auto clase = plataforma::leer_archivo_en((*abierta)->fd(), ruta.filename().string(), 0);
        if (!clase && clase.error().definitivo()) omitir(ruta, clase.error().texto);
        continue;
      }
      auto nombre = nombre_de(ruta);
      if (!nombre) return fallo("nombre de archivo inválido: " + texto_de_ruta(ruta));

      long pid = 0;
      if (es_temporal(*nombre, pid)) {
        // A half-written file of the atomic writer. Its writer is gone: the target
        // holds the old bytes or the new ones, so the leftover is only litter.
        if (!autor_vivo(pid) && ::unlink(ruta.c_str()) == 0)
          bitacora::registrar_evento(bitacora::Nivel::AVISO, "reposo_temporal_borrado",
                                     {bitacora::texto("archivo", texto_de_ruta(ruta)),
                                      bitacora::entero("pid_autor", pid)});
        continue;
      }

      auto bytes = plataforma::leer_archivo_en((*abierta)->fd(), *nombre, techo_en_disco(contenedor));
      if (!bytes) {
        const auto& e = bytes.error();
        if (e.causa == plataforma::ErrorLectura::Causa::NoEsta) continue;  // gone since the listing
        if (!e.definitivo()) return fallo(e.texto);
        omitir(ruta, e.texto);  // replaced since the look, or above the ceiling
        continue;
      }
      const std::string ctx = contexto(contenedor, *nombre);
      if (reposo::abrir_contenedor(clave_maestra, ctx, *bytes)) {
        ++cuenta.revisados;
        continue;
      }
      if (parece_sobre(*bytes))
        return fallo(texto_de_ruta(ruta) + " lleva la marca de cifrado de 7b y no abre bajo su "
                     "propia identidad (" + ctx + "): puede estar alterado, ser el sobre de otro "
                     "archivo o venir de otra clave. No se convierte ni se sirve; sáquelo del "
                     "contenedor.");
      auto sobre = reposo::cerrar_contenedor(clave_maestra, ctx, *bytes);
      if (!sobre) return fallo(sobre.error());
      if (auto e = reposo::escribir_atomico(ruta, *sobre); !e) return fallo(e.error());
      ++cuenta.revisados;
      ++cuenta.convertidos;
    }
  }
  return cuenta;
}

nlohmann::json informe_reposo(const Resultado<Conversion>& resultado) {
  nlohmann::json j = nlohmann::json::object();  // std::map: members in byte order
  if (resultado) {
    j["convertidos"] = resultado->convertidos;
    j["pid"] = static_cast<std::int64_t>(::getpid());
    j["reposo_ok"] = true;
    j["revisados"] = resultado->revisados;
  } else {
    j["motivo"] = resultado.error();
    j["reposo_ok"] = false;
  }
  return j;
}

void escribir_informe_reposo(const Resultado<Conversion>& resultado) {
  const fs::path dir = plataforma::directorio_diagnostico();
  (void)plataforma::crear_directorio(dir);
  (void)plataforma::escribir_en_sitio(dir / std::string(kArchivoInforme), informe_reposo(resultado).dump());
}

}  // namespace contenedores
