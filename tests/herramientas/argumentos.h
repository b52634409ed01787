// Readers of a command's argument map, one per JSON type, as the dispatcher reads
// them: a missing key or a value of the wrong type is an argument error naming the
// command and the key, and no work is done.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace servidor {

using plataforma::Resultado;

// "la orden {cmd} recibió un argumento inválido {clave}: {motivo}"
std::string error_argumento(std::string_view cmd, std::string_view clave, std::string_view motivo);

Resultado<std::string> leer_texto(const nlohmann::json& args, std::string_view cmd, std::string_view clave);
Resultado<nlohmann::json> leer_arreglo(const nlohmann::json& args, std::string_view cmd,
                                       std::string_view clave);
Resultado<std::vector<std::uint8_t>> leer_bytes(const nlohmann::json& args, std::string_view cmd,
                                                std::string_view clave);

}  // namespace servidor
