// The application data folder: where every file the application keeps for itself
// lies (database, containers, event log, channel folder, start-up and status files).
//
// `directorio_diagnostico` only computes the path, afresh from the environment on
// each call; it never touches the file system. `crear_directorio` creates a folder
// the way every caller should: missing folders with mode 0700, and under "/tmp" (the
// fallback when HOME is unusable, shared with every user) no existing step that
// another user owns or that is a symbolic link, since whoever owns a step of the path
// can swap what lies below it.
//
// Threads: both are safe from any thread.
#pragma once

#include <filesystem>

#include "plataforma/resultado.h"

namespace plataforma {

inline constexpr const char* kRelativaDatos = "Library/Application Support/com.brenu.tovikLunvare";

// HOME (or "/tmp" when HOME is unset, not valid UTF-8, or not an absolute path)
// joined with "Library/Application Support/com.brenu.tovikLunvare".
std::filesystem::path directorio_diagnostico();

// Creates the folder with all missing ancestors (mode 0700). Failure:
// "no se pudo crear {}: {}" (the folder, then the cause).
Vacio crear_directorio(const std::filesystem::path& carpeta);

}  // namespace plataforma
