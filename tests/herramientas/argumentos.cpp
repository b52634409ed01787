/*
 * Typed access to one key of a command's JSON arguments. The public readers share a lookup that
 * settles whether the key exists, then check the value's type and return a copy. The byte reader
 * goes through the array reader, and failures pass upwards unchanged, so the text names the
 * original command and key.
 */
#include "argumentos.h"

namespace servidor {

using plataforma::fallo;

std::string error_argumento(std::string_view cmd, std::string_view clave, std::string_view motivo) {
  return "la orden " + std::string(cmd) + " recibió un argumento inválido " + std::string(clave) +
         ": " + std::string(motivo);
}

namespace {

// The pointer aims into `args`, so it is valid only while `args` lives unmodified. Arguments that
// are not an object are reported as a missing key.
Resultado<const nlohmann::json*> buscar(const nlohmann::json& args, std::string_view cmd,
                                        std::string_view clave) {
  if (!args.is_object()) return fallo(error_argumento(cmd, clave, "falta"));
  auto it = args.find(std::string(clave));
  if (it == args.end()) return fallo(error_argumento(cmd, clave, "falta"));
  return &*it;
}

}  // namespace

Resultado<std::string> leer_texto(const nlohmann::json& args, std::string_view cmd, std::string_view clave) {
  auto v = buscar(args, cmd, clave);
  if (!v) return fallo(v.error());
  if (!(*v)->is_string()) return fallo(error_argumento(cmd, clave, "se esperaba un texto"));
  return (*v)->get<std::string>();
}

Resultado<nlohmann::json> leer_arreglo(const nlohmann::json& args, std::string_view cmd,
                                       std::string_view clave) {
  auto v = buscar(args, cmd, clave);
  if (!v) return fallo(v.error());
  if (!(*v)->is_array()) return fallo(error_argumento(cmd, clave, "se esperaba una lista"));
  return **v;
}

Resultado<std::vector<std::uint8_t>> leer_bytes(const nlohmann::json& args, std::string_view cmd,
                                                std::string_view clave) {
  auto v = leer_arreglo(args, cmd, clave);
  if (!v) return fallo(v.error());
  std::vector<std::uint8_t> bytes;
  bytes.reserve(v->size());
  for (const auto& b : *v) {
    // Parsed JSON keeps nonnegative integers as unsigned, so -1 and 3.0 are refused here.
    // Comparing at 64 bits refuses 256 before the cast could wrap it to 0.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
      return fallo(error_argumento(cmd, clave, "se esperaban enteros de 0 a 255"));
    bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return bytes;
}

}  // namespace servidor
