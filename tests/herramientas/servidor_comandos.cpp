// servidor_comandos: the front end's commands over JSON lines, for the front end's
// tests against the real back end.
//
// Each stdin line is one request {"id": n, "cmd": name, "args": JSON text of the
// argument map}; each is answered, in order, by one stdout line {"id": n, "ok": JSON
// text of the reply} or {"id": n, "error": text}. The argument map and the reply cross
// as JSON text, as they do on the desktop shell's bridge, so key order is the back
// end's, and the map is read by the dispatcher's own readers, with its texts. Requests run one after another on this thread, like the shell's synchronous
// commands. The data folder is the one HOME gives; the tests start the tool with a
// temporary HOME. Ends at the end of stdin.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "arranque/argumentos.h"
#include "arranque/despachador.h"
#include "bombeo/bombeo.h"
#include "cuerpos.h"
#include "motor/motor.h"
#include "plataforma/hilo.h"

namespace {

using lib::Argumentos;
using nlohmann::json;
using plataforma::Resultado;
using plataforma::fallo;
using Orden = std::function<Resultado<std::string>(const Argumentos& a)>;

template <class T>
Resultado<std::string> como_texto(const Resultado<T>& r) {
  if (!r) return fallo(r.error());
  return json(*r).dump(-1, ' ', false, json::error_handler_t::replace);
}

Resultado<std::string> como_texto(const Resultado<nlohmann::ordered_json>& r) {
  if (!r) return fallo(r.error());
  return r->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

#define TL_LEER(var, expr) \
  auto var = (expr);       \
  if (!var) return fallo(var.error());

// The engine CLI's commands run the dispatcher's own bodies.
const lib::ServiciosComandos& motor_cli() {
  static const lib::ServiciosComandos s = lib::ServiciosComandos::por_defecto();
  return s;
}

// The dispatcher's keys and readers, in its order.
const std::map<std::string, Orden, std::less<>>& ordenes() {
  using namespace servidor;
  static const std::map<std::string, Orden, std::less<>> tabla = {
      {"lunvare_db_select",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(sql, a.texto("sql"));
         TL_LEER(params, a.arreglo("params"));
         return como_texto(lunvare_db_select(*sql, **params));
       }},
      {"lunvare_db_execute",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(sql, a.texto("sql"));
         TL_LEER(params, a.arreglo("params"));
         return como_texto(lunvare_db_execute(*sql, **params));
       }},
      {"lunvare_fs_guardar",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(contenedor, a.texto("contenedor"));
         TL_LEER(nombre, a.texto("nombre"));
         TL_LEER(bytes, a.bytes("bytes"));
         return como_texto(lunvare_fs_guardar(*contenedor, *nombre, *bytes));
       }},
      {"lunvare_fs_leer",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(contenedor, a.texto("contenedor"));
         TL_LEER(ruta, a.texto("ruta"));
         return como_texto(lunvare_fs_leer(*contenedor, *ruta));
       }},
      {"lunvare_fs_borrar",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(contenedor, a.texto("contenedor"));
         TL_LEER(ruta, a.texto("ruta"));
         if (auto r = lunvare_fs_borrar(*contenedor, *ruta); !r) return fallo(r.error());
         return std::string("null");
       }},
      {"lunvare_fs_listar",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(contenedor, a.texto("contenedor"));
         return como_texto(lunvare_fs_listar(*contenedor));
       }},
      // The program's own bodies; no pump runs here, so the channel's state is unknown
      // and there is never a reply being generated to cancel.
      {"lunvare_transporte_estado",
       [](const Argumentos&) -> Resultado<std::string> { return bombeo::responder_estado().dump(); }},
      {"lunvare_motor_cancelar",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(id, a.texto("conversacionId"));
         return json(motor::lunvare_motor_cancelar(*id)).dump();
       }},
      {"lunvare_cli_existe",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(ruta, a.texto("ruta"));
         return json(lib::cli_existe(*ruta)).dump();
       }},
      {"lunvare_cli_entorno",
       [](const Argumentos&) -> Resultado<std::string> { return lib::cli_entorno().dump(); }},
      {"lunvare_cli_ejecutar",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(ruta, a.texto("ruta"));
         TL_LEER(argv, a.textos("argv"));
         TL_LEER(tiempo, a.natural("timeoutMs"));
         if (auto v = motor_cli().validar_ruta(*ruta); !v) return fallo(v.error());
         return como_texto(motor_cli().cli_ejecutar(*ruta, *argv, *tiempo));
       }},
      {"lunvare_motor_generar",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(bin, a.texto("bin"));
         TL_LEER(ruta, a.texto("ruta"));
         TL_LEER(prompt, a.texto("prompt"));
         TL_LEER(tiempo, a.natural("timeoutMs"));
         std::optional<std::string> home;
         if (const char* h = std::getenv("HOME")) home = h;
         const std::uint64_t ms = *tiempo == 0 ? lib::kTiempoGeneracionPorDefectoMs : *tiempo;
         return como_texto(motor_cli().motor_generar(*bin, *ruta, *prompt, ms, home));
       }},
      {"lunvare_probar_agente",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(agente, a.texto("agenteId"));
         TL_LEER(mensaje, a.texto("mensaje"));
         TL_LEER(historial, a.historial("historial"));
         TL_LEER(bd, base());
         return como_texto(motor_cli().probar_agente(*bd, *agente, *mensaje, *historial));
       }},
  };
  return tabla;
}

#undef TL_LEER

json responder(const std::string& linea) {
  json peticion = json::parse(linea, nullptr, false);
  if (peticion.is_discarded() || !peticion.is_object())
    return json{{"id", nullptr}, {"error", "petición que no es JSON: " + linea}};
  const json id = peticion.value("id", json());
  const json cmd = peticion.value("cmd", json());
  const json args_texto = peticion.value("args", json("{}"));
  if (!cmd.is_string() || !args_texto.is_string())
    return json{{"id", id}, {"error", "petición sin cmd o sin args en texto"}};
  const std::string nombre = cmd.get<std::string>();
  auto it = ordenes().find(nombre);
  if (it == ordenes().end()) return json{{"id", id}, {"error", "la orden " + nombre + " no existe"}};
  const auto args = lib::MapaArgumentos::leer(args_texto.get<std::string>());
  Resultado<std::string> r = it->second(Argumentos(it->first, args));
  if (!r) return json{{"id", id}, {"error", r.error()}};
  return json{{"id", id}, {"ok", *r}};
}

}  // namespace

int main() {
  plataforma::preparar_proceso();
  std::ios::sync_with_stdio(false);
  std::string linea;
  while (std::getline(std::cin, linea)) {
    if (linea.empty()) continue;
    // Invalid UTF-8 in a reply is replaced rather than ending the tool.
    std::cout << responder(linea).dump(-1, ' ', false, json::error_handler_t::replace) << '\n'
              << std::flush;
  }
  return 0;
}
