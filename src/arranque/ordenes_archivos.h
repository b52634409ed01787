// Start-up module (namespace `lib`).
// The four file commands as the page sends them: their argument forms, their replies
// as JSON text, and the pieces a large file crosses the bridge in (almacen/tramos.h).
// The dispatcher runs them on its file line; the test tool that stands in for the shell
// runs the same bodies on its own thread, over its own stores.
//
//   lunvare_fs_guardar {contenedor, nombre, bytes}: the whole file, `bytes` an array of
//     numbers 0 to 255 or their Base64 text; answers the stored file's path.
//     With {desde, total}: `bytes` is the piece at byte `desde` of a file of `total`
//     bytes; answers null until the piece that completes the file, which stores it as
//     one save and answers its path.
//   lunvare_fs_leer {contenedor, ruta}: answers the file's bytes, an array of numbers.
//     With {desde, largo}: answers {"total": the file's size, "bytes": the Base64 of at
//     most `largo` bytes from byte `desde`}, members in that order.
//   lunvare_fs_borrar {contenedor, ruta}: null. lunvare_fs_listar {contenedor}: the paths.
// `desde` comes with `total` (a save) or with `largo` (a read); either without the
// other is an argument error naming the missing one.
//
// Threads: as the `tramos` given (one thread at a time); the stores must be safe on
// the calling thread. Failures: the argument errors of `argumentos`, then the stores'
// and the pieces' texts unchanged.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/tramos.h"
#include "arranque/argumentos.h"
#include "plataforma/bytes.h"
#include "plataforma/resultado.h"

namespace lib {

inline constexpr std::array<std::string_view, 4> kOrdenesArchivos = {"lunvare_fs_leer", "lunvare_fs_guardar",
                                                                      "lunvare_fs_borrar", "lunvare_fs_listar"};

// Where the file commands store and read.
struct AlmacenArchivos {
  std::function<plataforma::Resultado<std::string>(std::string_view contenedor, std::string_view nombre,
                                                   plataforma::VistaBytes bytes)>
      guardar;
  std::function<plataforma::Resultado<plataforma::Bytes>(std::string_view contenedor, std::string_view ruta)> leer;
  std::function<plataforma::Vacio(std::string_view contenedor, std::string_view ruta)> borrar;
  std::function<plataforma::Resultado<std::vector<std::string>>(std::string_view contenedor)> listar;

  // The program's: the sealed containers behind the key gate (almacen/contenedores.h).
  static AlmacenArchivos del_programa();
};

bool es_orden_de_archivos(std::string_view nombre);

// The file command `orden` over its arguments: the reply's JSON text, or the failure.
plataforma::Resultado<std::string> orden_de_archivos(std::string_view orden, const Argumentos& a,
                                                     const AlmacenArchivos& almacen, tramos::Tramos& tramos);

}  // namespace lib
