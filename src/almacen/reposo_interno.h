// Helpers shared by the files of the reposo module; not part of its interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "almacen/reposo.h"

namespace reposo {

// HKDF-SHA256 (RFC 5869) through OpenSSL: `largo` bytes, or nothing on failure. The
// caller wipes the output.
std::optional<Bytes> hkdf_sha256(VistaBytes clave, VistaBytes sal, VistaBytes info, std::size_t largo);

}  // namespace reposo
