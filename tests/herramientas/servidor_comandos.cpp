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
#include "arranque/ordenes_archivos.h"
#include "bombeo/bombeo.h"
#include "cuerpos.h"
#include "motor/motor.h"
#include "plataforma/hilo.h"
#include "plataforma/utf8.h"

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

// The file commands: the dispatcher's own bodies, over the tool's stores, with the
// pieces of large files kept on this thread.
Resultado<std::string> orden_de_archivos(std::string_view orden, const Argumentos& a) {
  static const lib::AlmacenArchivos almacen{servidor::lunvare_fs_guardar, servidor::lunvare_fs_leer,
                                            servidor::lunvare_fs_borrar, servidor::lunvare_fs_listar};
  static tramos::Tramos en_transito;
  return lib::orden_de_archivos(orden, a, almacen, en_transito);
}

// The dispatcher's keys and readers, in its order.
const std::map<std::string, Orden, std::less<>>& ordenes() {
  using namespace servidor;
  static const std::map<std::string, Orden, std::less<>> tabla = {
      {"lunvare_fs_guardar", [](const Argumentos& a) { return orden_de_archivos("lunvare_fs_guardar", a); }},
      {"lunvare_fs_leer", [](const Argumentos& a) { return orden_de_archivos("lunvare_fs_leer", a); }},
      {"lunvare_fs_borrar", [](const Argumentos& a) { return orden_de_archivos("lunvare_fs_borrar", a); }},
      {"lunvare_fs_listar", [](const Argumentos& a) { return orden_de_archivos("lunvare_fs_listar", a); }},
      {"lunvare_db_select",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(sql, a.texto("sql"));
         TL_LEER(params, a.arreglo("params"));
         TL_LEER(filas, lunvare_db_select(*sql, **params));
         return std::move(filas->json);
       }},
      {"lunvare_db_execute",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(sql, a.texto("sql"));
         TL_LEER(params, a.arreglo("params"));
         return como_texto(lunvare_db_execute(*sql, **params));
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
      // Not a command of the page: one statement of the program's own on the same
      // database, for a test that sets up what the page no longer writes itself (its
      // schema, once it is migrated).
      {"sql_del_programa",
       [](const Argumentos& a) -> Resultado<std::string> {
         TL_LEER(sql, a.texto("sql"));
         TL_LEER(params, a.arreglo("params"));
         TL_LEER(bd, base());
         TL_LEER(hecho, (*bd)->ejecutar(*sql, **params));
         return std::string("null");
       }},
  };
  return tabla;
}

#undef TL_LEER

// Writes one answer line: {"id": …, "ok": the reply text as a JSON string} or
// {"id": …, "error": text}. The reply goes out escaped piece by piece, never copied
// whole, so a reply takes its own size in the tool as it does in the shell.
void contestar(const json& id, const Resultado<std::string>& r) {
  std::cout << "{\"id\":" << id.dump();
  if (!r) {
    std::cout << ",\"error\":" << json(r.error()).dump(-1, ' ', false, json::error_handler_t::replace) << "}\n";
    return;
  }
  // The reply is JSON text the back end wrote (valid UTF-8): only quotes, backslashes
  // and control characters need escaping.
  static constexpr char kHex[] = "0123456789abcdef";
  std::cout << ",\"ok\":\"";
  std::string trozo;
  for (char c : *r) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '"' || u == '\\') {
      trozo.push_back('\\');
      trozo.push_back(c);
    } else if (u < 0x20) {
      trozo += "\\u00";
      trozo.push_back(kHex[u >> 4]);
      trozo.push_back(kHex[u & 0x0F]);
    } else {
      trozo.push_back(c);
    }
    if (trozo.size() >= (1 << 16)) {
      std::cout << trozo;
      trozo.clear();
    }
  }
  std::cout << trozo << "\"}\n";
}

// The members of one request as the parser meets them: `id` (a number, a text or
// null; anything else reads as null), `cmd` and `args` (texts). The argument text is
// moved out of the parser, never copied: a file's bytes travel in it.
class LectorPeticion final : public nlohmann::json_sax<json> {
 public:
  bool objeto = false;  // the request is a JSON object
  json id;
  std::optional<std::string> cmd, args;
  bool mal_formada = false;  // `cmd` or `args` is there but no text

  bool null() override { return valor(json()); }
  bool boolean(bool v) override { return valor(json(v)); }
  bool number_integer(number_integer_t v) override { return valor(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return valor(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return valor(json(v)); }
  bool string(string_t& v) override {
    if (nivel_ != 1) return true;
    if (clave_ == "cmd") {
      cmd = std::move(v);
    } else if (clave_ == "args") {
      args = std::move(v);
    } else if (clave_ == "id") {
      id = std::move(v);
    }
    return true;
  }
  bool binary(binary_t&) override { return valor(json()); }
  bool start_object(std::size_t) override { return abrir(true); }
  bool key(string_t& k) override {
    if (nivel_ == 1) clave_ = k;
    return true;
  }
  bool end_object() override { return cerrar(); }
  bool start_array(std::size_t) override { return abrir(false); }
  bool end_array() override { return cerrar(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool valor(const json& v) {
    if (nivel_ != 1) return true;
    if (clave_ == "id") {
      id = v;
    } else if (clave_ == "cmd" || clave_ == "args") {
      mal_formada = true;
    }
    return true;
  }
  bool abrir(bool es_objeto) {
    if (nivel_ == 0) objeto = es_objeto;
    if (nivel_ == 1) valor(json());
    ++nivel_;
    return true;
  }
  bool cerrar() {
    --nivel_;
    return true;
  }
  int nivel_ = 0;
  std::string clave_;
};

void responder(std::string& linea) {
  LectorPeticion p;
  if (!json::sax_parse(linea, &p) || !p.objeto)
    return contestar(nullptr, fallo("petición que no es JSON: " + plataforma::utf8_reparado(linea)));
  std::string().swap(linea);  // read: its arguments live on in `p.args`
  if (!p.cmd || p.mal_formada) return contestar(p.id, fallo("petición sin cmd o sin args en texto"));
  auto it = ordenes().find(*p.cmd);
  if (it == ordenes().end()) return contestar(p.id, fallo("la orden " + *p.cmd + " no existe"));
  auto args = lib::MapaArgumentos::leer(p.args ? std::string_view(*p.args) : std::string_view("{}"));
  if (p.args) std::string().swap(*p.args);  // the map holds what it read (a file's bytes as bytes)
  contestar(p.id, it->second(Argumentos(it->first, args)));
}

}  // namespace

int main() {
  plataforma::preparar_proceso();
  std::ios::sync_with_stdio(false);
  std::string linea;
  while (std::getline(std::cin, linea)) {
    if (linea.empty()) continue;
    responder(linea);
    std::cout << std::flush;
  }
  return 0;
}
