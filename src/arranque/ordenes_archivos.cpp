/*
 * Turns the page's file commands into calls on a store and the results into JSON text.
 * `orden_de_archivos` picks a body by command name, and each body reads its arguments before it
 * touches the store, so a bad argument ends the command with nothing stored, read or deleted.
 * Saves and reads take one of two paths: the whole file at once, or one piece through the `Tramos`
 * object, which the caller keeps between calls.
 */
#include "arranque/ordenes_archivos.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "almacen/contenedores.h"
#include "plataforma/base64.h"

namespace lib {

using Json = nlohmann::json;
using plataforma::fallo;
using plataforma::Resultado;

namespace {

// A string that is not valid UTF-8, such as an odd file name in a path, gets replacement
// characters; the default handler of `dump` would throw instead.
std::string texto_json(const std::string& s) { return Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); }

// `desde` and its companion, both there or both missing.
Resultado<std::optional<std::pair<std::uint64_t, std::uint64_t>>> tramo(std::string_view orden, const Argumentos& a,
                                                                        std::string_view companero) {
  auto desde = a.natural_opcional("desde");
  if (!desde) return fallo(desde.error());
  auto otro = a.natural_opcional(companero);
  if (!otro) return fallo(otro.error());
  // One without the other is refused here: {desde: 0} alone in a save names `total` as missing,
  // and {total: 10} alone names `desde`.
  if (desde->has_value() != otro->has_value()) {
    const std::string_view falta = desde->has_value() ? companero : "desde";
    const std::string_view con = desde->has_value() ? "desde" : companero;
    return fallo(error_de_argumento(orden, falta, "falta: va junto con `" + std::string(con) + "`"));
  }
  using Par = std::pair<std::uint64_t, std::uint64_t>;
  // Success with an empty optional means that no piece was asked for, so the caller handles the
  // whole file.
  if (!desde->has_value()) return std::optional<Par>();
  return std::optional<Par>(Par{**desde, **otro});
}

// Declares `var` in the caller's scope and returns from the enclosing function on failure. It
// expands to several statements, so it cannot be the body of an `if` without braces. The value is
// then read as `*var`.
#define TL_LEER(var, expr) \
  auto var = (expr);       \
  if (!var) return fallo(var.error());

Resultado<std::string> guardar(const Argumentos& a, const AlmacenArchivos& almacen, tramos::Tramos& t) {
  TL_LEER(contenedor, a.texto("contenedor"));
  TL_LEER(nombre, a.texto("nombre"));
  TL_LEER(bytes, a.bytes("bytes"));
  TL_LEER(pieza, tramo("lunvare_fs_guardar", a, "total"));
  if (!*pieza) {
    TL_LEER(ruta, almacen.guardar(*contenedor, *nombre, *bytes));
    return texto_json(*ruta);
  }
  const auto [desde, total] = **pieza;
  // Two layers: the result carries a failure, and the optional inside stays empty until the file
  // is complete. Hence the double star below.
  TL_LEER(completo, t.recibir(*contenedor, *nombre, desde, total, *bytes));
  if (!*completo) return std::string("null");
  TL_LEER(ruta, almacen.guardar(*contenedor, *nombre, **completo));
  return texto_json(*ruta);
}

Resultado<std::string> leer(const Argumentos& a, const AlmacenArchivos& almacen, tramos::Tramos& t) {
  TL_LEER(contenedor, a.texto("contenedor"));
  TL_LEER(ruta, a.texto("ruta"));
  TL_LEER(pieza, tramo("lunvare_fs_leer", a, "largo"));
  if (!*pieza) {
    TL_LEER(bytes, almacen.leer(*contenedor, *ruta));
    std::string texto;
    texto.reserve(plataforma::largo_arreglo_json(*bytes));  // once: it grows no further
    plataforma::anadir_arreglo_json(texto, *bytes);
    return texto;
  }
  const auto [desde, largo] = **pieza;
  // The lambda borrows this call's arguments by reference, so it must not be kept after `servir`
  // returns.
  TL_LEER(p, t.servir(*contenedor, *ruta, desde, largo, [&] { return almacen.leer(*contenedor, *ruta); }));
  const std::string cabeza = "{\"total\":" + std::to_string(p->total) + ",\"bytes\":\"";
  std::string texto;
  // The 2 is for the closing quote and brace added at the end.
  texto.reserve(cabeza.size() + plataforma::largo_base64(p->bytes.size()) + 2);
  texto += cabeza;
  plataforma::anadir_base64(texto, p->bytes);  // the alphabet needs no escaping
  texto += "\"}";
  return texto;
}

Resultado<std::string> borrar(const Argumentos& a, const AlmacenArchivos& almacen) {
  TL_LEER(contenedor, a.texto("contenedor"));
  TL_LEER(ruta, a.texto("ruta"));
  if (auto r = almacen.borrar(*contenedor, *ruta); !r) return fallo(r.error());
  return std::string("null");
}

Resultado<std::string> listar(const Argumentos& a, const AlmacenArchivos& almacen) {
  TL_LEER(contenedor, a.texto("contenedor"));
  TL_LEER(rutas, almacen.listar(*contenedor));
  return Json(*rutas).dump(-1, ' ', false, Json::error_handler_t::replace);
}

#undef TL_LEER

}  // namespace

// Aggregate initialisation: the functions must stand in the order of the struct's members.
AlmacenArchivos AlmacenArchivos::del_programa() {
  return AlmacenArchivos{contenedores::lunvare_fs_guardar, contenedores::lunvare_fs_leer, contenedores::lunvare_fs_borrar,
                         contenedores::lunvare_fs_listar};
}

bool es_orden_de_archivos(std::string_view nombre) {
  return std::find(kOrdenesArchivos.begin(), kOrdenesArchivos.end(), nombre) != kOrdenesArchivos.end();
}

// A name added to `kOrdenesArchivos` needs a branch here too, or it ends in the failure at the
// bottom.
Resultado<std::string> orden_de_archivos(std::string_view orden, const Argumentos& a, const AlmacenArchivos& almacen,
                                         tramos::Tramos& t) {
  if (orden == "lunvare_fs_guardar") return guardar(a, almacen, t);
  if (orden == "lunvare_fs_leer") return leer(a, almacen, t);
  if (orden == "lunvare_fs_borrar") return borrar(a, almacen);
  if (orden == "lunvare_fs_listar") return listar(a, almacen);
  return fallo("la orden " + std::string(orden) + " no es de archivos");
}

}  // namespace lib
