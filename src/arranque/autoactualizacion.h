// Start-up module (namespace `lib`).
// The signature check of a downloaded update.
//
// The update key is the build setting of the context's "updater" settings: the Base64
// form of a two-line text (a comment line naming the key id, then the Base64 form of
// 42 bytes: "Ed", the 8-byte key id, the 32-byte Ed25519 public key). A signature is
// the Base64 form of four lines: an untrusted comment; the Base64 form of the
// algorithm ("Ed" over the file's bytes, "ED" over their BLAKE2b-512 digest), the key
// id and the 64-byte signature; a trusted comment; and the Base64 form of the 64-byte
// signature of the signature followed by the trusted comment's text.
//
// No update is installed unless its exact bytes passed the check
// (`instalar_actualizacion` verifies before it writes anything). All checks are OpenSSL's; the functions are pure and safe from any thread.
// Failures are Spanish texts naming what did not hold.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"

namespace lib {

struct ClaveActualizacion {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> publica{};
};

plataforma::Resultado<ClaveActualizacion> leer_clave_actualizacion(std::string_view base64);

// Accepts `datos` only when `firma` is a well-formed signature by `clave`.
plataforma::Vacio verificar_firma(std::span<const std::uint8_t> datos, std::string_view firma,
                                  const ClaveActualizacion& clave);

// The check of a downloaded file, read whole from `ruta`, against the configured key.
plataforma::Vacio verificar_actualizacion(const std::string& ruta, std::string_view firma,
                                          std::string_view clave_base64);

// Installs a downloaded update over the program file `destino`: reads the download
// once, verifies exactly those bytes, and only then writes them beside the target
// (hidden name ending in ".parcial", the target's mode), flushes, renames over the
// target and flushes the folder. On any failure the target is left as it was and the
// partial file removed. Failures: the verification's texts, or
// "no se pudo instalar la actualización en {destino}: {step}: {cause}".
plataforma::Vacio instalar_actualizacion(const std::string& descarga, std::string_view firma,
                                         std::string_view clave_base64,
                                         const std::string& destino);
// The same for bytes already in memory.
plataforma::Vacio instalar_bytes_actualizacion(std::span<const std::uint8_t> datos,
                                               std::string_view firma,
                                               std::string_view clave_base64,
                                               const std::string& destino);

}  // namespace lib
