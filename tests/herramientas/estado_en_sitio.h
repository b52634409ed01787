// Reading a status file the program rewrites in place (its diagnostic files: the
// pump's status, the start report): a read can meet one half written.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace herramientas {

// The file's JSON object; a torn or missing read is read again for about half a
// second before it counts as no status (an empty object), so a caller's `value`
// always has an object to look in.
inline nlohmann::json leer_estado_en_sitio(const std::filesystem::path& ruta) {
  for (int i = 0; i < 50; ++i) {
    std::ifstream f(ruta, std::ios::binary);
    const std::string texto{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    nlohmann::json j = nlohmann::json::parse(texto, nullptr, false);
    if (j.is_object()) return j;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nlohmann::json::object();
}

}  // namespace herramientas
