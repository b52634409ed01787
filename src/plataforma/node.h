// The Node lookup: which Node the sidecars, the reply validators and the start-up
// probes run on. It keeps no state and is safe from any thread.
//
// The candidates, in order: beside the running program's folder "../Resources/node",
// "../../binaries/node-universal" and "node" (a Node shipped beside the program, as the
// build links one when the tree brought its own), then "/opt/homebrew/bin/node",
// "/usr/local/bin/node", "/opt/homebrew/opt/node/bin/node" and "/usr/bin/node". The
// first that is a regular file (links followed) wins. PATH is not searched.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace plataforma {

// The candidates in order (the first three only when the program's own path is known),
// as built, not normalised.
std::vector<std::filesystem::path> candidatos_node(const std::optional<std::filesystem::path>& ejecutable);

// The first candidate that is a regular file; nothing when none is.
std::optional<std::filesystem::path> buscar_node();

}  // namespace plataforma
