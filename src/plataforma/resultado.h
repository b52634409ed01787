// Failures as values.
//
// Every operation that can fail returns `Resultado<T>`: the value, or the failure's
// Spanish text (the failing step, a colon and the cause, with the item spliced in).
// No exception crosses a module boundary; the command layer turns a failure text
// into the reply to the front end.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace plataforma {

template <class T>
using Resultado = std::expected<T, std::string>;

using Vacio = Resultado<void>;

// `return plataforma::fallo("paso: causa");` from any function returning a Resultado.
inline std::unexpected<std::string> fallo(std::string texto) {
  return std::unexpected<std::string>(std::move(texto));
}

// Prefixes a failure's text with the step that saw it: "paso: texto".
template <class T>
Resultado<T> con_paso(Resultado<T> r, std::string_view paso) {
  if (!r) return fallo(std::string(paso) + ": " + r.error());
  return r;
}

}  // namespace plataforma
