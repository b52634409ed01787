// qr: renders the channel daemon's pairing text as a QR Code module matrix that the
// front end draws unchanged.
//
// Owns nothing and keeps no state; `generar_qr` has no side effects and may run on any
// thread (the encoder, libqrencode, is built thread-safe).
//
// Failures: none are reported as texts. A pairing text that is refused or cannot be
// encoded gives no matrix, and the caller treats the pairing answer as unusable.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace qr {

// Quiet zone of light modules on each side of the symbol.
inline constexpr std::size_t kMargenModulos = 4;
// The most a symbol holds at error-correction level L (version 40, byte mode).
inline constexpr std::size_t kMaxBytes = 2953;

struct MatrizQr {
  // Side in modules: the symbol's width plus the two quiet zones (29 to 185).
  std::size_t lado = 0;
  // lado × lado entries, row by row from the top, left to right; true is dark. The
  // symbol's module (r, c) is at (r + 4) × lado + (c + 4).
  std::vector<bool> modulos;
};

// The matrix of a pairing text, or nothing when the text is refused: its length must
// be 1 to 2953 bytes, and split at its commas it must give at least four pieces, none
// empty. The whole text is encoded at level L in the smallest version that holds it.
std::optional<MatrizQr> generar_qr(std::string_view texto);

}  // namespace qr
