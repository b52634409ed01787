/*
 * Runs an outside AI CLI once in a fresh home and reports its answer together with what the run
 * left behind. ejecutar_aislado drives it: crear_casa makes the home, armar_invocacion and
 * dar_carpeta_codex settle arguments and environment, armar_traza records them, and cli::ejecutar
 * runs the child. Leftovers are counted and the project folder purged after that, while the home
 * still exists; the CasaAislada destructor then removes it. Runs share the counter g_casas and the
 * parent folder of the homes.
 */
#include "motor/aislado.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "plataforma/archivo.h"
#include "plataforma/descriptores.h"
#include "plataforma/unicode.h"
#include "plataforma/utf8.h"

namespace aislado {

using plataforma::fallo;
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_casas{0};  // the home names' counter, apart from the runner's

constexpr std::string_view kDirectoriosSistema[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

std::string como_texto(const fs::path& p) { return plataforma::utf8_reparado(p.string()); }

// Removes the entry `nombre` of the open folder `dir`, and, when it is a folder,
// everything in it, never following a link (a link is removed itself). Answers 0 or
// the errno of the first step that failed; it goes on with the rest after a failure.
int borrar_en(int dir, const char* nombre) {
  struct stat st {};
  // An entry already gone counts as removed, so ENOENT gives 0 here and is ignored by the unlinkat
  // calls too.
  if (::fstatat(dir, nombre, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, nombre, 0) == 0 || errno == ENOENT ? 0 : errno;
  int primero = 0;
  // O_NOFOLLOW covers the gap since fstatat: if the folder has become a link meanwhile, the open
  // fails instead of entering the link's target.
  const int fd = ::openat(dir, nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    primero = errno;
  } else if (DIR* d = ::fdopendir(fd); d == nullptr) {
    primero = errno;
    // fdopendir takes over fd only when it succeeds, so on failure it is closed here; closedir
    // does it in the other branch.
    plataforma::cerrar(fd);
  } else {
    // Names first, removal after: a folder changed while it is read may skip entries.
    std::vector<std::string> hijos;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n != "." && n != "..") hijos.emplace_back(n);
    }
    for (const auto& h : hijos) {
      const int e = borrar_en(::dirfd(d), h.c_str());
      if (primero == 0) primero = e;
    }
    ::closedir(d);
  }
  // Tried even after a failure. If a child stayed, this gives ENOTEMPTY, but primero already holds
  // the child's errno, so the caller sees the cause and not its consequence.
  if (::unlinkat(dir, nombre, AT_REMOVEDIR) != 0 && errno != ENOENT && primero == 0) primero = errno;
  return primero;
}

// The folder (or entry) at `ruta` with everything in it; links inside are not followed.
int borrar_arbol(const fs::path& ruta) {
  const fs::path padre = ruta.has_parent_path() ? ruta.parent_path() : fs::path(".");
  const int dir = ::open(padre.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  const int e = borrar_en(dir, ruta.filename().c_str());
  plataforma::cerrar(dir);
  return e;
}

}  // namespace

std::string_view texto(Proveedor p) { return p == Proveedor::claude ? "claude" : "codex"; }

CasaAislada::~CasaAislada() {
  // The move constructor clears the flag of the home it takes from, so the last holder alone
  // removes the folder.
  if (borrar_al_soltar_ && !carpeta_.empty()) (void)borrar_arbol(carpeta_);
}

// An unknown name gives nullopt, which ejecutar_aislado turns into a failure before it makes a
// home. "codex-claude" counts as claude because that test comes first.
std::optional<Proveedor> proveedor_de(std::string_view bin) {
  const std::string bajo = plataforma::minusculas(bin);
  if (bajo.find("claude") != std::string::npos) return Proveedor::claude;
  if (bajo.find("codex") != std::string::npos) return Proveedor::codex;
  return std::nullopt;
}

plataforma::Resultado<CasaAislada> crear_casa(const fs::path& base) {
  const std::string paso = "no se pudo crear la casa aislada: ";
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return fallo(paso + ec.message());
  // The parent is ours alone: 0700, no link, our owner. A folder of that name that
  // someone else made under a shared /tmp could list or swap every run's home.
  const fs::path padre = base / kMarcaCasa;
  // EEXIST is the normal case once a first run has made the folder. It says nothing about what has
  // that name, so the checks below decide; lstat, unlike stat, shows a link as a link.
  if (::mkdir(padre.c_str(), 0700) != 0 && errno != EEXIST) return fallo(paso + plataforma::texto_errno(errno));
  struct stat st {};
  if (::lstat(padre.c_str(), &st) != 0) return fallo(paso + plataforma::texto_errno(errno));
  if (S_ISLNK(st.st_mode)) return fallo(paso + como_texto(padre) + " es un enlace");
  if (!S_ISDIR(st.st_mode)) return fallo(paso + como_texto(padre) + " no es una carpeta");
  if (st.st_uid != ::geteuid()) return fallo(paso + como_texto(padre) + " pertenece a otro usuario");

  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The counter separates homes made by this process in the same clock tick. Process 812 at
  // nanosecond 1700000000000000000 with n = 3 gets "812-1700000000000000000-3".
  const std::uint64_t n = g_casas.fetch_add(1);
  const fs::path casa =
      padre / (std::to_string(::getpid()) + "-" + std::to_string(nanos < 0 ? 0 : nanos) + "-" + std::to_string(n));
  // Here EEXIST is a failure too, so a home that is handed out was created by this very call.
  if (::mkdir(casa.c_str(), 0700) != 0) return fallo(paso + plataforma::texto_errno(errno));
  return CasaAislada(casa);
}

// Joins the program's own folder, the install folders and the system folders in that order; a
// repeated folder keeps its first place. With ruta "/usr/bin/claude", "/usr/bin" leads and its
// later entry in kDirectoriosSistema is skipped. The PATH of this process is not read.
std::string armar_path(std::string_view ruta, std::string_view home) {
  std::vector<std::string> lista;
  auto anadir = [&](std::string d) {
    if (!d.empty() && std::find(lista.begin(), lista.end(), d) == lista.end()) lista.push_back(std::move(d));
  };
  const std::string padre = fs::path(std::string(ruta)).parent_path().string();
  if (!padre.empty()) lista.push_back(padre);
  for (std::string_view d : cli::kDirectoriosInstalacion) {
    if (d.starts_with("~/")) anadir(std::string(home) + "/" + std::string(d.substr(2)));
    else anadir(std::string(d));
  }
  for (std::string_view d : kDirectoriosSistema) anadir(std::string(d));
  std::string salida;
  for (const auto& d : lista) {
    if (!salida.empty()) salida += ':';
    salida += d;
  }
  return salida;
}

// Neither argument list holds the prompt, which travels on standard input; the closing "-" tells
// codex to read it there. claude keeps the user's HOME, which is why its project folder needs
// purging later, while codex gets the throw-away home as HOME.
InvocacionAislada armar_invocacion(Proveedor proveedor, const std::string& ruta, const fs::path& casa,
                                   std::string_view home, std::uint64_t limite_ms) {
  InvocacionAislada inv;
  inv.programa = ruta;
  inv.casa = casa;
  inv.limite_ms = limite_ms;
  inv.proveedor = proveedor;
  const std::string casa_texto = como_texto(casa);
  if (proveedor == Proveedor::claude) {
    inv.argv = {"-p", "--output-format", "text", "--no-session-persistence", "--strict-mcp-config", "--allowedTools",
                "", "--setting-sources", "", "--settings", R"({"hooks":{},"enabledPlugins":{}})"};
  } else {
    inv.archivo_respuesta = casa / kArchivoRespuesta;
    inv.argv = {"exec", "--sandbox", "read-only", "--skip-git-repo-check", "--ephemeral", "--ignore-user-config",
                "--ignore-rules", "-C", casa_texto, "--output-last-message", como_texto(*inv.archivo_respuesta), "-"};
  }
  // USER and LOGNAME are copied from this process, empty when unset. With TMPDIR inside the home,
  // temporary files go when the home goes.
  inv.entorno = {{"PATH", armar_path(ruta, home)},
                 {"USER", cli::variable_texto("USER").value_or("")},
                 {"LOGNAME", cli::variable_texto("LOGNAME").value_or("")},
                 {"LANG", "en_US.UTF-8"},
                 {"TMPDIR", casa_texto},
                 {"HOME", proveedor == Proveedor::claude ? std::string(home) : casa_texto}};
  if (proveedor == Proveedor::codex) inv.entorno.emplace_back("CODEX_HOME", std::string(home) + "/.codex");
  return inv;
}

std::optional<fs::path> dar_carpeta_codex(InvocacionAislada& inv) {
  if (inv.proveedor != Proveedor::codex) return std::nullopt;
  auto par = std::find_if(inv.entorno.begin(), inv.entorno.end(), [](const auto& p) { return p.first == "CODEX_HOME"; });
  if (par == inv.entorno.end()) return std::nullopt;
  struct stat st {};
  if (::stat(par->second.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  const fs::path propia = inv.casa / ".codex";
  if (::mkdir(propia.c_str(), 0700) != 0) return std::nullopt;
  // Replaced in place, so this has to run before ejecutar_aislado copies inv.entorno into the
  // request. If the mkdir above fails, the first value stays.
  par->second = como_texto(propia);
  return propia;
}

TrazaAislamiento armar_traza(const InvocacionAislada& inv, std::string_view prompt) {
  TrazaAislamiento t;
  t.proveedor = std::string(texto(inv.proveedor));
  t.ruta = inv.programa;
  t.argv = inv.argv;
  t.cwd = como_texto(inv.casa);
  for (const auto& [nombre, valor] : inv.entorno) t.claves_env.push_back(nombre);
  std::sort(t.claves_env.begin(), t.claves_env.end());
  const std::string reparado = plataforma::utf8_reparado(prompt);
  const std::string_view recortado = plataforma::recortar_blancos(reparado);
  // An all-blank prompt is never reported, since a search for an empty text matches everywhere.
  // prompt_bytes below counts the prompt as given: " hola\n" is searched as "hola" but counts 6.
  t.prompt_en_argv = !recortado.empty() && std::any_of(inv.argv.begin(), inv.argv.end(), [&](const std::string& a) {
    return a.find(recortado) != std::string::npos;
  });
  t.prompt_bytes = prompt.size();
  t.casa_marcada = t.cwd.find(kMarcaCasa) != std::string::npos;
  t.cercado = inv.cercado;
  return t;
}

// Looks at the top level only: a folder with ten files in it counts as one. Entries match by whole
// path, so esperadas must be built from the same casa value. With "ultimo.txt", ".codex" and
// "a.log" present and the first two expected, the answer is 1. A home that cannot be opened gives
// 0.
std::uint64_t contar_entradas(const fs::path& casa, const std::vector<fs::path>& esperadas) {
  std::error_code ec;
  fs::directory_iterator it(casa, ec);
  if (ec) return 0;
  std::uint64_t n = 0;
  for (const fs::directory_iterator fin; it != fin; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (std::none_of(esperadas.begin(), esperadas.end(), [&](const fs::path& e) { return e == p; })) ++n;
  }
  return n;
}

// ASCII letters and digits stay, and any other character becomes one "-", however many bytes it
// takes: "/tmp/año_1" gives "-tmp-a-o-1". kMarcaCasa holds just letters and "-", so it comes
// through unchanged, which purgar_casa relies on.
std::string nombre_de_proyecto(std::string_view texto) {
  const std::string reparado = plataforma::utf8_reparado(texto);
  std::string salida;
  for (std::size_t i = 0; i < reparado.size();) {
    const unsigned char c = static_cast<unsigned char>(reparado[i]);
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum) {
      salida += static_cast<char>(c);
      ++i;
    } else {
      salida += '-';
      (void)plataforma::utf8_siguiente(reparado, i);  // one "-" per character
    }
  }
  return salida;
}

plataforma::Resultado<std::optional<std::string>> purgar_casa(const fs::path& raiz_proyectos, const fs::path& casa) {
  const std::string nombre = nombre_de_proyecto(como_texto(casa));
  // Guards the recursive removal: a casa of "/home/u/src" gives "-home-u-src", which lacks the
  // mark and is refused before the disk is touched.
  if (nombre.find(kMarcaCasa) == std::string::npos)
    return fallo("me niego a purgar: el directorio de proyecto '" + nombre + "' no lleva la marca '" + kMarcaCasa +
                 "', así que no es una casa de este módulo");
  const fs::path proyecto = raiz_proyectos / nombre;
  struct stat st {};
  // No such folder is a success with nothing removed. stat follows links, so a link to a folder
  // passes this test, and borrar_arbol then removes the link itself.
  if (::stat(proyecto.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::optional<std::string>{};
  if (const int e = borrar_arbol(proyecto); e != 0)
    return fallo("no se pudo purgar " + como_texto(proyecto) + ": " + plataforma::texto_errno(e));
  return std::optional<std::string>(como_texto(proyecto));
}

plataforma::Resultado<ResultadoMotor> ejecutar_aislado(std::string_view bin, const std::string& ruta,
                                                       std::string_view prompt, std::uint64_t limite_ms,
                                                       std::string_view home,
                                                       plataforma::BanderaCompartida cancelar) {
  const auto proveedor = proveedor_de(bin);
  if (!proveedor)
    return fallo("'" + std::string(bin) + "' no es un proveedor con contrato de aislamiento demostrado (claude|codex)");
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  auto casa = crear_casa(base);
  if (!casa) return fallo(casa.error());
  // From here the home goes with `casa`, on every path out.

  InvocacionAislada inv = armar_invocacion(*proveedor, ruta, casa->carpeta(), home, limite_ms);
  const std::optional<fs::path> carpeta_codex = dar_carpeta_codex(inv);
  TrazaAislamiento traza = armar_traza(inv, prompt);

  cli::PeticionCli peticion;
  peticion.programa = inv.programa;
  peticion.argumentos = inv.argv;
  peticion.directorio = inv.casa;
  peticion.entorno = inv.entorno;
  peticion.entrada = std::string(prompt);
  peticion.limite_ms = inv.limite_ms;
  peticion.cancelar = std::move(cancelar);
  auto salida = cli::ejecutar(std::move(peticion));
  if (!salida) return fallo(salida.error());

  // After a time limit or a cancel the answer file is tried all the same.
  std::string bruto = salida->salida;
  if (inv.archivo_respuesta) {
    auto contenido = plataforma::leer_archivo_texto(*inv.archivo_respuesta);
    // A file that is unreadable or not valid UTF-8 leaves standard output as the answer.
    if (contenido && plataforma::utf8_reparado(*contenido) == *contenido) bruto = std::move(*contenido);
  }

  std::vector<fs::path> esperadas;
  if (inv.archivo_respuesta) esperadas.push_back(*inv.archivo_respuesta);
  if (carpeta_codex) esperadas.push_back(*carpeta_codex);
  if (inv.cercado) esperadas.push_back(inv.casa / "perfil.sb");
  traza.entradas_en_casa = contar_entradas(inv.casa, esperadas);

  const fs::path raiz = fs::path(std::string(home)) / ".claude" / "projects";
  // The project name comes from the path with links resolved: where /tmp links to /private/tmp, it
  // starts with "-private-tmp-" and not "-tmp-". canonical needs an existing path, so this must
  // run before the home is removed.
  fs::path canonica = fs::canonical(inv.casa, ec);
  if (ec) canonica = inv.casa;
  auto purga = purgar_casa(raiz, canonica);
  // A failed purge fails the whole call, even when the child answered.
  if (!purga) return fallo(purga.error());
  traza.rastro_purgado = std::move(*purga);

  ResultadoMotor r;
  r.salida = std::move(*salida);
  r.texto = std::string(plataforma::recortar_blancos(bruto));
  r.traza = std::move(traza);
  return r;
}

nlohmann::ordered_json serializar_traza(const TrazaAislamiento& t) {
  nlohmann::ordered_json j;
  j["proveedor"] = t.proveedor;
  // nlohmann's dump throws by default on invalid UTF-8, and a path can hold any bytes, so ruta is
  // repaired here; cwd was repaired in armar_traza.
  j["ruta"] = plataforma::utf8_reparado(t.ruta);
  j["argv"] = t.argv;
  j["cwd"] = t.cwd;
  j["claves_env"] = t.claves_env;
  j["prompt_en_argv"] = t.prompt_en_argv;
  j["prompt_bytes"] = t.prompt_bytes;
  j["casa_marcada"] = t.casa_marcada;
  j["entradas_en_casa"] = t.entradas_en_casa;
  j["rastro_purgado"] = t.rastro_purgado ? nlohmann::ordered_json(*t.rastro_purgado) : nlohmann::ordered_json(nullptr);
  j["cercado"] = t.cercado;
  return j;
}

std::optional<std::string> fallo_de_ejecucion(const cli::ResultadoCli& salida, std::string_view bin,
                                              std::uint64_t limite_ms, std::string_view si_cancelada) {
  const std::string programa(bin);
  // A stopped child may also carry a status other than 0, so the cancel and the time limit are
  // tested before it.
  if (salida.abortado) return std::string(si_cancelada);
  if (salida.agotado) return programa + " no contestó en " + std::to_string(limite_ms) + " ms";
  if (salida.error) return programa + " no se pudo ejecutar: " + *salida.error;
  if (salida.status != 0) return programa + " salió con " + cli::codigo_de_salida(salida.status);
  return std::nullopt;
}

nlohmann::ordered_json serializar_resultado(const ResultadoMotor& r) {
  nlohmann::ordered_json j;
  j["salida"] = cli::serializar_resultado(r.salida);
  j["texto"] = r.texto;
  j["traza"] = serializar_traza(r.traza);
  return j;
}

plataforma::Resultado<nlohmann::ordered_json> lunvare_motor_generar(const std::string& bin, const std::string& ruta,
                                                                    const std::string& prompt,
                                                                    std::uint64_t limite_ms,
                                                                    const std::optional<std::string>& home) {
  std::string casa_usuario;
  if (home && plataforma::utf8_reparado(*home) == *home) casa_usuario = *home;
  // No cancel flag is passed, so a run started here ends by itself or at its limit. A child that
  // failed still comes back as a result, with its state under "salida".
  auto r = ejecutar_aislado(bin, ruta, prompt, limite_ms == 0 ? kLimitePorDefectoMs : limite_ms, casa_usuario);
  if (!r) return fallo(r.error());
  return serializar_resultado(*r);
}

}  // namespace aislado
