/*
 * Finds Node and the sidecar scripts by probing candidate paths in order and returning the first
 * regular file. Paths next to the program are derived from its executable's folder; Node also has
 * fixed system locations to fall back on.
 */
#include "plataforma/node.h"

#include "plataforma/proceso.h"

namespace plataforma {

namespace fs = std::filesystem;

std::vector<fs::path> candidatos_node(const std::optional<fs::path>& ejecutable) {
  std::vector<fs::path> c;
  if (ejecutable && ejecutable->has_parent_path()) {
    const fs::path carpeta = ejecutable->parent_path();
    // The ".." is resolved only when the path is probed: for "/a/bin/prog" this is
    // "/a/bin/../Resources/node".
    c.push_back(carpeta / "../Resources/node");
    c.push_back(carpeta / "../../binaries/node-universal");
    c.push_back(carpeta / "node");  // a Node shipped beside the program
  }
  for (const char* fija : {"/opt/homebrew/bin/node", "/usr/local/bin/node", "/opt/homebrew/opt/node/bin/node",
                           "/usr/bin/node"}) {
    c.emplace_back(fija);
  }
  return c;
}

std::optional<fs::path> buscar_node() {
  std::optional<fs::path> exe;
  if (auto r = ruta_ejecutable()) exe = fs::path(*r);
  for (const auto& c : candidatos_node(exe)) {
    // With an error_code, a candidate that cannot be examined counts as no match instead of
    // throwing and ending the search.
    std::error_code ec;
    if (fs::is_regular_file(c, ec)) return c;  // links followed; folders skipped
  }
  return std::nullopt;
}

std::optional<fs::path> script_sidecar_desde(const fs::path& ejecutable, std::string_view nombre) {
  const fs::path carpeta = ejecutable.parent_path();
  // A bare file name has no parent; going on would search relative to the current folder.
  if (carpeta.empty()) return std::nullopt;
  for (const char* relativa : {"../Resources/sidecar", "../../sidecar"}) {
    fs::path candidato = carpeta / relativa / nombre;
    std::error_code ec;
    if (fs::is_regular_file(candidato, ec)) return candidato;
  }
  return std::nullopt;
}

std::optional<fs::path> buscar_script_sidecar(std::string_view nombre) {
  auto yo = ruta_ejecutable();
  if (!yo) return std::nullopt;
  return script_sidecar_desde(*yo, nombre);
}

}  // namespace plataforma
