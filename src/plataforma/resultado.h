// Failures as values.
//
// Every operation that can fail returns `Resultado<T>`: the value, or the failure: its
// Spanish text (the failing step, a colon and the cause, with the item spliced in),
// and, when the step that failed was the database engine, the engine's result code
// beside it. Callers that must tell one engine failure from another test the code,
// never the text. A failure that lies in the input itself (a malformed record, a file
// that does not match its description) is marked definitive: trying the same input
// again gives the same failure, so a caller that retries may set that input aside. No exception crosses a module boundary; the command layer turns a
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

  // Whether the same input fails the same way on every try.
  bool definitivo() const { return definitivo_; }

  // The same failure under another text: code and definitiveness stay.
  Fallo con_texto(std::string texto) const {
    Fallo f(std::move(texto), codigo_);
    f.definitivo_ = definitivo_;
    return f;
  }

  // A failure that lies in the input: `texto` as a definitive failure.
  static Fallo definitiva(std::string texto) {
    Fallo f(std::move(texto));
    f.definitivo_ = true;
    return f;
  }

 private:
  int codigo_ = 0;
  bool definitivo_ = false;
};

template <class T>
using Resultado = std::expected<T, Fallo>;

using Vacio = Resultado<void>;

// `return plataforma::fallo("paso: causa");` from any function returning a Resultado.
inline std::unexpected<Fallo> fallo(Fallo falla) { return std::unexpected<Fallo>(std::move(falla)); }

// `return plataforma::rechazo("...");`: a definitive failure (see `Fallo::definitivo`).
inline std::unexpected<Fallo> rechazo(std::string texto) {
  return std::unexpected<Fallo>(Fallo::definitiva(std::move(texto)));
}

// Prefixes a failure's text with the step that saw it: "paso: texto" (the code stays).
template <class T>
Resultado<T> con_paso(Resultado<T> r, std::string_view paso) {
  if (!r) return fallo(r.error().con_texto(std::string(paso) + ": " + r.error()));
  return r;
}

}  // namespace plataforma
