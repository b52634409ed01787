// Failures as values.
//
// Every operation that can fail returns `Resultado<T>`: the value, or the failure: its
// Spanish text (the failing step, a colon and the cause, with the item spliced in),
// and, when the step that failed was the database engine, the engine's result code
// beside it. Callers that must tell one engine failure from another test the code,
// never the text. No exception crosses a module boundary; the command layer turns a
// failure text into the reply to the front end.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace plataforma {

// The failure's text is the string itself, so every caller that reads, prefixes or
// passes on the text goes on doing so; the code travels with the value as long as it
// is passed on whole (`fallo(r.error())`), and a new text built from it has none.
class Fallo : public std::string {
 public:
  Fallo() = default;
  Fallo(std::string texto, int codigo = 0) : std::string(std::move(texto)), codigo_(codigo) {}
  Fallo(const char* texto) : std::string(texto) {}

  // The engine's primary result code (SQLITE_ERROR, SQLITE_BUSY…), or 0 when the
  // failure did not come from the engine.
  int codigo() const { return codigo_; }

 private:
  int codigo_ = 0;
};

template <class T>
using Resultado = std::expected<T, Fallo>;

using Vacio = Resultado<void>;

// `return plataforma::fallo("paso: causa");` from any function returning a Resultado.
inline std::unexpected<Fallo> fallo(Fallo falla) { return std::unexpected<Fallo>(std::move(falla)); }

// Prefixes a failure's text with the step that saw it: "paso: texto" (the code stays).
template <class T>
Resultado<T> con_paso(Resultado<T> r, std::string_view paso) {
  if (!r) return fallo(Fallo(std::string(paso) + ": " + r.error(), r.error().codigo()));
  return r;
}

}  // namespace plataforma
