// servidor_comandos: the front end's commands over JSON lines, for the front end's
// tests against the real back end.
//
// Each stdin line is one request {"id": n, "cmd": name, "args": JSON text of the
// argument map}; each is answered, in order, by one stdout line {"id": n, "ok": JSON
// text of the reply} or {"id": n, "error": text}. The argument map and the reply cross
// as JSON text, as they do on the desktop shell's bridge, so key order is the back
// end's. Requests run one after another on this thread, like the shell's synchronous
// commands. The data folder is the one HOME gives; the tests start the tool with a
// temporary HOME. Ends at the end of stdin.
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "argumentos.h"
#include "cuerpos.h"
#include "plataforma/hilo.h"

namespace {

using nlohmann::json;
using plataforma::Resultado;
using plataforma::fallo;
using Orden = std::function<Resultado<std::string>(const json& args, const std::string& cmd)>;

template <class T>
Resultado<std::string> como_texto(const Resultado<T>& r) {
  if (!r) return fallo(r.error());
  return json(*r).dump(-1, ' ', false, json::error_handler_t::replace);
}

Resultado<std::string> como_texto(const Resultado<nlohmann::ordered_json>& r) {
  if (!r) return fallo(r.error());
  return r->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

const std::map<std::string, Orden, std::less<>>& ordenes() {
  using namespace servidor;
  static const std::map<std::string, Orden, std::less<>> tabla = {
      {"lunvare_db_select",
       [](const json& a, const std::string& c) -> Resultado<std::string> {
         auto sql = leer_texto(a, c, "sql");
         if (!sql) return fallo(sql.error());
         auto params = leer_arreglo(a, c, "params");
         if (!params) return fallo(params.error());
         return como_texto(lunvare_db_select(*sql, *params));
       }},
      {"lunvare_db_execute",
       [](const json& a, const std::string& c) -> Resultado<std::string> {
         auto sql = leer_texto(a, c, "sql");
         if (!sql) return fallo(sql.error());
         auto params = leer_arreglo(a, c, "params");
         if (!params) return fallo(params.error());
         return como_texto(lunvare_db_execute(*sql, *params));
       }},
      {"lunvare_fs_guardar",
       [](const json& a, const std::string& c) -> Resultado<std::string> {
         auto contenedor = leer_texto(a, c, "contenedor");
         if (!contenedor) return fallo(contenedor.error());
         auto nombre = leer_texto(a, c, "nombre");
         if (!nombre) return fallo(nombre.error());
         auto bytes = leer_bytes(a, c, "bytes");
         if (!bytes) return fallo(bytes.error());
         return como_texto(lunvare_fs_guardar(*contenedor, *nombre, *bytes));
       }},
      {"lunvare_fs_leer",
       [](const json& a, const std::string& c) -> Resultado<std::string> {
         auto contenedor = leer_texto(a, c, "contenedor");
         if (!contenedor) return fallo(contenedor.error());
         auto ruta = leer_texto(a, c, "ruta");
         if (!ruta) return fallo(ruta.error());
         return como_texto(lunvare_fs_leer(*contenedor, *ruta));
       }},
      {"lunvare_fs_borrar",
       [](const json& a, const std::string& c) -> Resultado<std::string> {
         auto contenedor = leer_texto(a, c, "contenedor");
         if (!contenedor) return fallo(contenedor.error());
         auto ruta = leer_texto(a, c, "ruta");
         if (!ruta) return fallo(ruta.error());
         if (auto r = lunvare_fs_borrar(*contenedor, *ruta); !r) return fallo(r.error());
         return std::string("null");
       }},
      {"lunvare_fs_listar",
       [](const json& a, const std::string& c) -> Resultado<std::string> {
         auto contenedor = leer_texto(a, c, "contenedor");
         if (!contenedor) return fallo(contenedor.error());
         return como_texto(lunvare_fs_listar(*contenedor));
       }},
  };
  return tabla;
}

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
  json args = json::parse(args_texto.get<std::string>(), nullptr, false);
  if (args.is_discarded()) return json{{"id", id}, {"error", "argumentos que no son JSON"}};
  Resultado<std::string> r = it->second(args, nombre);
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
