// Reading the daemon's lines as JSON, so that one bad record never costs the others.
//
// A line is read in two steps. First, every \u escape of a lone UTF-16 surrogate (a
// high half not followed by an escaped low half, or a low half with no high half
// before it) becomes \ufffd: JSON.stringify writes a lone surrogate that way, and
// nlohmann's reader refuses it. A valid escaped pair still reads as its character.
// Then the line is parsed whole; only when that fails is it read piece by piece:
//   * the reply object member by member;
//   * its `eventos` array element by element;
//   * a journal element member by member.
// A piece that still cannot be read, or whose shape cannot even be split, is kept as
// a binary value holding its text (`ilegible`), which no JSON text can produce; the
// readers above tell it apart and never take it for a value. A reply whose own shape
// (an object of members with text keys) cannot be split is not JSON.
//
// Pure functions over text: no state, no lock, safe from any thread. The splitting
// walks the text once, without recursion, so any nesting is safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace canal {

// The JSON text with each lone surrogate escape replaced by \ufffd; everything else,
// valid pairs and escaped backslashes included, as it was.
std::string json_sin_sustitutos_sueltos(std::string_view texto);

// One member of an object as it stands in the text: its key with the quotes, and its
// value.
struct MiembroCrudo {
  std::string_view clave;
  std::string_view valor;
};
// The members of the one object the text holds (blanks allowed around it), or
// nothing when the text is not shaped as an object. Values are only delimited here
// (strings, brackets and braces matched), never checked.
std::optional<std::vector<MiembroCrudo>> miembros_crudos(std::string_view texto);
// The elements of the one array the text holds, delimited the same way.
std::optional<std::vector<std::string_view>> elementos_crudos(std::string_view texto);

// The reply read piece by piece (see the header), or nothing when its shape is not an
// object with text keys.
std::optional<nlohmann::json> leer_por_partes(std::string_view texto);

// A piece that could not be read, holding its text.
nlohmann::json ilegible(std::string_view texto);
inline bool es_ilegible(const nlohmann::json& v) { return v.is_binary(); }
// The text of such a piece.
std::string texto_ilegible(const nlohmann::json& v);

}  // namespace canal
