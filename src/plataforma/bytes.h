// Bytes, their lowercase hex, SHA-256, and the system's random source with the record
// ids drawn from it.
//
// Threads: every function is safe from any thread and keeps no state.
//
// Failures: random bytes fail as "el CSPRNG del sistema falló: {}" (OpenSSL's text);
// an id drawn from a failed source is the empty text, which every table's check on
// ids refuses. SHA-256 over memory fails only when OpenSSL cannot allocate: the digest
// is then missing (nullopt, or the empty text for the hex form), never a wrong value.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace plataforma {

using Bytes = std::vector<std::uint8_t>;
using VistaBytes = std::span<const std::uint8_t>;

// The bytes of a text, for the functions taking `VistaBytes`.
inline VistaBytes como_bytes(std::string_view texto) {
  return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

// Lowercase hex, two digits per byte, in byte order.
std::string a_hex(VistaBytes bytes);

// The bytes as a JSON array of their numbers ("[0,255,7]"), the form in which the
// front end's commands and rows carry bytes: how many characters it takes, and the
// text appended to `destino` (a std::string, or any text that takes push_back).
std::size_t largo_arreglo_json(VistaBytes bytes);
template <class Texto>
void anadir_arreglo_json(Texto& destino, VistaBytes bytes) {
  destino.push_back('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) destino.push_back(',');
    const std::uint8_t b = bytes[i];
    if (b >= 100) destino.push_back(static_cast<char>('0' + b / 100));
    if (b >= 10) destino.push_back(static_cast<char>('0' + b / 10 % 10));
    destino.push_back(static_cast<char>('0' + b % 10));
  }
  destino.push_back(']');
}

// SHA-256 of the parts one after the other.
std::optional<std::array<std::uint8_t, 32>> sha256(std::initializer_list<std::string_view> partes);
// The 64 lowercase hex digits of SHA-256 over the bytes.
std::string sha256_hex(VistaBytes bytes);

// `n` bytes from the system's CSPRNG (OpenSSL's, seeded by the kernel).
Resultado<Bytes> bytes_aleatorios(std::size_t n);

// 32 lowercase hex digits from 16 random bytes, or the empty text when the source
// failed.
std::string nuevo_id();
// A record id: the prefix ("ct_", "cv_", "msg_", "ho_") and the first 24 digits of a
// fresh `nuevo_id`; the empty text when the random source failed.
std::string nuevo_id_con_prefijo(std::string_view prefijo);

}  // namespace plataforma
