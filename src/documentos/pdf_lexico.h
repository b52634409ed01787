// PDF tokens and dictionary accessors: the lowest layer of the document reader.
//
// Owns nothing: every function reads a text (a view into the document's bytes or into
// a decoded stream) and hands out views into that same text, which stay valid as long
// as the text does. Pure functions, safe from any thread; nothing here fails: input
// that does not make a token or a value gives "nothing" (an empty optional).
//
// The tokenizer is deliberately tolerant, as the reader is: a dictionary or an array
// that never closes runs to the end of the text; a literal string without its closing
// parenthesis is still a token; only a hex string without its ">" makes no token.
// Hex strings inside a dictionary are not recognised, so a hex string right before the
// dictionary's ">>" closes it one ">" early; callers rely on exactly that behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace extraccion {

// The ends of the dictionaries, arrays and strings met while reading a registered
// text, remembered for the life of this object on the thread that made it. The object
// scan reads a token after every "obj" keyword, also after those inside another
// object's value, so without it a file made of unclosed "<<" (or "(" or "[") after
// every keyword would be read again from each one to its end: a 1 MB file would take
// tens of seconds and a 25 MB one hours. With it every nested structure is measured
// once. Tokens come out exactly as without it.
//
// It also remembers what the dictionary accessors answered for the dictionaries of a
// registered text that are not short, by the identity of the dictionary's text and
// the key, in a table of fixed size: a dictionary that many objects share is searched
// once per key however often it is asked. Answers come out exactly as without it.
//
// Only texts that stay alive and unchanged while the memory lives may be registered
// (the document's bytes, its decoded object streams); a nested memory hides the outer
// one until it ends.
class MemoriaTokens {
 public:
  explicit MemoriaTokens(std::string_view texto);
  ~MemoriaTokens();
  MemoriaTokens(const MemoriaTokens&) = delete;
  MemoriaTokens& operator=(const MemoriaTokens&) = delete;
  // Registers one more text with the memory active on this thread, if any.
  static void registrar(std::string_view texto);

  struct Datos;

 private:
  std::unique_ptr<Datos> datos_;
  MemoriaTokens* previa_;
};

// One token: its text (a view into the text it was read from) and the position just
// after it.
struct TokenPdf {
  std::string_view vista;
  std::size_t siguiente = 0;
};

// PDF whitespace: NUL, TAB, LF, FF, CR and SP.
bool es_blanco_pdf(unsigned char c);
// ( ) < > [ ] { } / %
bool es_delimitador_pdf(unsigned char c);
// ASCII whitespace in the sense of word splitting: TAB, LF, FF, CR and SP.
bool es_blanco_ascii(unsigned char c);

// Skips whitespace and comments ("%" to the next LF or CR) from `p`.
std::size_t saltar_blancos(std::string_view texto, std::size_t p);

// The next token from `p`, or nothing at the end of the text or when the token is a
// hex string without its closing ">".
std::optional<TokenPdf> siguiente_token(std::string_view texto, std::size_t p);

// The raw text of the value of `clave` (without its slash) at the top level of a
// dictionary text, or nothing. An indirect reference comes back whole ("5 0 R").
std::optional<std::string_view> valor_de_clave(std::string_view dic, std::string_view clave);
// The value when it is a name, without its slash (invalid UTF-8 replaced).
std::optional<std::string> nombre_de_clave(std::string_view dic, std::string_view clave);
// Whether the value is the name `nombre` (ASCII, without its slash): what comparing
// `nombre_de_clave` with it says, without copying the value.
bool es_nombre(std::string_view dic, std::string_view clave, std::string_view nombre);
// The value when it is a whole number (signed 64-bit, optional sign).
std::optional<std::int64_t> entero_de_clave(std::string_view dic, std::string_view clave);
// The object number when the value is an indirect reference.
std::optional<std::uint64_t> referencia_de_clave(std::string_view dic, std::string_view clave);
// The object numbers of every indirect reference in the value (one, or an array).
std::vector<std::uint64_t> referencias_de_clave(std::string_view dic, std::string_view clave);

// The 16-bit number written by the four characters at byte 4*i of a text of hex
// digits (a leading "+" of the four is allowed), or nothing.
std::optional<std::uint16_t> comprobar_valor(std::string_view hex, std::size_t i);
// The object number of a piece "name N G R ..." split at ASCII whitespace: with at
// least four words and the fourth exactly "R", the second read as unsigned decimal.
std::optional<std::uint64_t> leer_referencia(std::string_view pieza);

// Small parsing helpers shared by the reader's layers.
// Unsigned decimal, one leading "+" allowed, only digits, no overflow.
std::optional<std::uint64_t> leer_decimal(std::string_view palabra);
// The words of a text split at ASCII whitespace.
std::vector<std::string_view> palabras(std::string_view texto);
// The pieces of a text after each `separador`, each up to the next one (the part before
// the first is dropped).
std::vector<std::string_view> trozos_tras(std::string_view texto, char separador);
// The value of a hex digit (either case), or -1.
int valor_hex(char c);
// A decimal number (sign, digits, fraction, exponent) in any locale, or nothing.
std::optional<double> leer_numero(std::string_view token);

}  // namespace extraccion
