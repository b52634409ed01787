// Start-up module (namespace `lib`).
// argumentos: a command's argument map, read from its JSON text, and the readers of
// its values, one per JSON type. The dispatcher, the bridge's own facilities and the
// test tool that stands in for the shell all read arguments through here, so a page
// meets the same checks and the same texts everywhere.
//
//  * Depth. The text is read without recursion, and a value nested more than
//    `kProfundidadMaxima` levels is cut off while it is read: it is never built, so
//    nothing that walks a value recursively (a copy, a dump, a destructor) ever meets
//    it. The key that held it reads as an argument error.
//  * Bytes. A file's content (`bytes`, as `lunvare_fs_guardar` sends it) comes as an
//    array of numbers 0 to 255 or as one text, its Base64 (plataforma/base64.h, strict).
//    The member `bytes` is read straight into bytes as it comes, never built as a JSON
//    array of one node per byte nor kept as its text: a file takes its own size in
//    memory beside the text it came in.
//  * Errors. A missing key, a value of the wrong type or one nested too deep is an
//    argument error: "argumentos no válidos para {orden}: `{clave}` {motivo}".
//
// Threads: values of these types are used on one thread at a time; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace lib {

// More levels of arrays and objects than any command needs, far fewer than it takes
// to exhaust a thread's stack in a recursive walk.
inline constexpr int kProfundidadMaxima = 512;

struct TurnoPrueba {
  std::string texto;
  bool del_negocio = false;
};

// "argumentos no válidos para {orden}: `{clave}` {motivo}"
std::string error_de_argumento(std::string_view orden, std::string_view clave, std::string_view motivo);

class MapaArgumentos {
 public:
  // An empty text is an empty map; a text that is not JSON is no map at all (every
  // key then reads as missing).
  static MapaArgumentos leer(std::string_view texto);

  const nlohmann::json& json() const { return mapa_; }
  // Something was nested too deep: `cortada(clave)` for a member of the map, or any
  // part of the text when the map is not an object.
  bool cortado() const { return cortado_; }
  bool cortada(std::string_view clave) const { return cortadas_.find(clave) != cortadas_.end(); }
  // The member's value is an array or object whose elements include an object that
  // repeats a key (the parser keeps only the last value of a repeated key).
  bool repetida(std::string_view clave) const { return repetidas_.find(clave) != repetidas_.end(); }

  // The member read straight into bytes: its bytes when it was an array or a text
  // (nothing when it was neither, or not there), and why they are not bytes when they
  // are not (an element that is no integer from 0 to 255, a text that is no Base64),
  // empty when they are. A text read so stays in the map as the empty text.
  static constexpr std::string_view kClaveBytes = "bytes";
  const std::optional<std::vector<std::uint8_t>>& bytes_leidos() const { return bytes_; }
  const std::string& motivo_bytes() const { return motivo_bytes_; }

 private:
  nlohmann::json mapa_;
  std::optional<std::vector<std::uint8_t>> bytes_;
  std::string motivo_bytes_;
  std::set<std::string, std::less<>> cortadas_;
  std::set<std::string, std::less<>> repetidas_;
  bool cortado_ = false;
};

class Argumentos {
 public:
  Argumentos(std::string_view orden, const MapaArgumentos& mapa) : orden_(orden), mapa_(mapa) {}

  // Any JSON value.
  plataforma::Resultado<const nlohmann::json*> valor(std::string_view clave) const;
  plataforma::Resultado<std::string> texto(std::string_view clave) const;
  // An array of any JSON values, not copied.
  plataforma::Resultado<const nlohmann::json*> arreglo(std::string_view clave) const;
  plataforma::Resultado<std::vector<std::string>> textos(std::string_view clave) const;
  // Bytes, from an array of numbers 0 to 255 or a Base64 text: those of the member
  // `bytes` kept by the map (valid while it lives), any other key's read from its value.
  plataforma::Resultado<std::span<const std::uint8_t>> bytes(std::string_view clave) const;
  // A non-negative integer; a negative or fractional number is refused.
  plataforma::Resultado<std::uint64_t> natural(std::string_view clave) const;
  // The same, or nothing when the key is not there.
  plataforma::Resultado<std::optional<std::uint64_t>> natural_opcional(std::string_view clave) const;
  // An array of turns, each {texto: string, del_negocio: boolean} (other keys ignored,
  // a repeated key refused) or [del_negocio, texto].
  plataforma::Resultado<std::vector<TurnoPrueba>> historial(std::string_view clave) const;

 private:
  std::unexpected<plataforma::Fallo> error(std::string_view clave, std::string_view motivo) const;

  std::string_view orden_;
  const MapaArgumentos& mapa_;
  mutable std::vector<std::uint8_t> otros_bytes_;  // another key's bytes, read on demand
};

}  // namespace lib
