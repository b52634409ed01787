// tramos: container files that cross the command bridge in pieces.
//
// The bridge carries each command and its reply whole, and on the window's threads
// every crossing copies and converts the whole text: a file of many megabytes in one
// command holds the window that long. So the page sends and takes a large file in
// pieces of a few hundred kilobytes (`lunvare_fs_guardar` with `desde` and `total`,
// `lunvare_fs_leer` with `desde` and `largo`), and this module keeps what lies between
// them:
//  * A save in pieces gathers here, in memory, until the piece that completes it; the
//    whole file is then handed to the caller, to be sealed and stored in one save as
//    any other. The piece at byte 0 opens the save (dropping an unfinished one of the
//    same container and name); each next piece must start where the last one ended
//    and name the same total. Nothing reaches the disk before the last piece.
//  * A read in pieces: the piece at byte 0 opens the file (through the caller's
//    reader: gate, key, envelope) and its plain bytes are held here for the pieces
//    after it; a later piece that finds nothing held (dropped by a bound, or never
//    opened) opens the file again. The piece that reaches the end lets it go.
//
// Bounds, so that what a page leaves unfinished cannot pile up: at most `kAbiertos`
// transfers are open at once (the one used least recently goes when another opens);
// one untouched for `kVida` goes at the next call; a save whose total passes its
// container's ceiling is refused at its first piece, before anything is gathered.
// `olvidar` drops everything: the page that was sending or reading is gone.
//
// Threads: one thread at a time (the dispatcher's file line; the test tool's thread).
//
// Failures are texts, and a failed piece drops its transfer:
//   "contenedor desconocido: {}", "nombre de archivo inválido: {}" and the ceiling's
//   "{} pesa {} bytes, más que el techo de {} del contenedor {}", as `contenedores`
//   writes them, at the first piece of a save;
//   "el tramo de {nombre} desde el byte {desde} no sigue a ninguno: la subida empieza en el byte 0"
//   "el tramo de {nombre} empieza en el byte {desde}, pero lo recibido llega hasta el {n}"
//   "el tramo de {nombre} da {total} bytes de total, pero la subida empezó con {total}"
//   "el tramo de {nombre} pasa del total de {total} bytes"
//   "el tramo desde el byte {desde} pasa del final de {ruta} ({total} bytes)"
//   and, in a read, the reader's own texts unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/bytes.h"
#include "plataforma/reloj.h"
#include "plataforma/resultado.h"

namespace tramos {

using plataforma::Bytes;
using plataforma::Resultado;
using plataforma::VistaBytes;

inline constexpr std::size_t kAbiertos = 4;
inline constexpr std::chrono::minutes kVida{5};

// One piece of a read: the file's size and the piece's bytes.
struct Pieza {
  std::uint64_t total = 0;
  VistaBytes bytes;  // valid until the next call
};

class Tramos {
 public:
  explicit Tramos(const plataforma::Reloj& reloj = plataforma::reloj_sistema()) : reloj_(reloj) {}

  // The piece `tramo` at byte `desde` of the file `nombre` of `total` bytes, saved to
  // `contenedor`. With the piece that completes the file, the whole file (the save is
  // closed); nothing before.
  Resultado<std::optional<Bytes>> recibir(std::string_view contenedor, std::string_view nombre,
                                          std::uint64_t desde, std::uint64_t total, VistaBytes tramo);

  using Abrir = std::function<Resultado<Bytes>()>;
  // At most `largo` bytes from byte `desde` of the file at `ruta` of `contenedor`,
  // opened with `abrir` when nothing of it is held.
  Resultado<Pieza> servir(std::string_view contenedor, std::string_view ruta, std::uint64_t desde,
                          std::uint64_t largo, const Abrir& abrir);

  void olvidar();
  // Transfers open now (saves and reads).
  std::size_t abiertos() const { return abiertos_.size(); }

 private:
  struct Abierto {
    bool lectura = false;
    std::string contenedor;
    std::string clave;  // the file's name (a save) or its path (a read)
    std::uint64_t total = 0;
    Bytes bytes;
    plataforma::Reloj::Punto tocado;
  };
  using Lista = std::list<Abierto>;

  void caducar();
  Lista::iterator buscar(bool lectura, std::string_view contenedor, std::string_view clave);
  Lista::iterator abrir_hueco(bool lectura, std::string contenedor, std::string clave, std::uint64_t total);

  const plataforma::Reloj& reloj_;
  Lista abiertos_;  // most recently used first
  Bytes saliente_;  // the bytes of a read just let go, which the last piece still shows
};

}  // namespace tramos
