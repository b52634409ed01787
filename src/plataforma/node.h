// The Node lookup: which Node the sidecars, the reply validators and the start-up
// probes run on. It keeps no state and is safe from any thread.
//
// The candidates, in order: beside the running program's folder "../Resources/node",
// "../../binaries/node-universal" and "node" (a Node shipped beside the program, as the
// build links one when the tree brought its own), then "/opt/homebrew/bin/node",
// "/usr/local/bin/node", "/opt/homebrew/opt/node/bin/node" and "/usr/bin/node". The
// first that is a regular file (links followed) wins. PATH is not searched.
//
// The sidecar scripts (canal.mjs, embed.mjs, validar.mjs, ...) are found the same way
// beside the program: from its folder, "../Resources/sidecar/{name}" (installed), then
// "../../sidecar/{name}" (the build tree); the first regular file wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace plataforma {

// The candidates in order (the first three only when the program's own path is known),
// as built, not normalised.
std::vector<std::filesystem::path> candidatos_node(const std::optional<std::filesystem::path>& ejecutable);

// The first candidate that is a regular file; nothing when none is.
std::optional<std::filesystem::path> buscar_node();

// The sidecar script `nombre` beside `ejecutable`, or beside the running program.
std::optional<std::filesystem::path> script_sidecar_desde(const std::filesystem::path& ejecutable,
                                                          std::string_view nombre);
std::optional<std::filesystem::path> buscar_script_sidecar(std::string_view nombre);

}  // namespace plataforma
