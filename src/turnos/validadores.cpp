#include "turnos/validadores.h"

#include "almacen/bitacora.h"
#include "motor/cli.h"
#include "plataforma/node.h"
#include "plataforma/proceso.h"
#include "plataforma/utf8.h"

namespace validadores {

using plataforma::fallo;
using tl_db::Json;
namespace fs = std::filesystem;

namespace {

std::string texto_de(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

std::string valido(std::string_view t) { return plataforma::utf8_reparado(t); }

}  // namespace

std::optional<std::string> leer_guard_key(const Json& fila) {
  if (!fila.is_object() || !fila.contains("guard_key") || !fila["guard_key"].is_string()) return std::nullopt;
  return fila["guard_key"].get<std::string>();
}

plataforma::Resultado<std::vector<std::string>> guards_apagados(tl_db::Db& bd, std::string_view agente_id) {
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT guard_key FROM lunvare_agente_guards WHERE agente_id = ? AND enabled = 0",
                                 Json::array({agente_id}));
  if (!filas) return fallo("guards apagados: " + filas.error());
  std::vector<std::string> claves;
  for (const Json& fila : *filas) {
    if (auto k = leer_guard_key(fila)) claves.push_back(std::move(*k));
  }
  return claves;
}

std::optional<fs::path> ruta_script_desde(const fs::path& ejecutable) {
  return plataforma::script_sidecar_desde(ejecutable, "validar.mjs");
}

std::optional<fs::path> ruta_script() { return plataforma::buscar_script_sidecar("validar.mjs"); }

Json historia_a_json(const std::vector<EntradaHistoria>& historia) {
  Json lista = Json::array();
  for (const auto& h : historia) lista.push_back({{"role", valido(h.role)}, {"content", valido(h.content)}});
  return lista;
}

std::string peticion(std::string_view texto, const ContextoValidador& ctx) {
  const std::string corpus = valido(ctx.corpus);
  Json apagados = Json::array();
  for (const auto& a : ctx.apagados) apagados.push_back(valido(a));
  // nlohmann::json keeps object keys in std::map order: ascending bytes at every level.
  const Json p = {
      {"ctx",
       {{"agente",
         {{"context", valido(ctx.agente_contexto)},
          {"customer_journey", valido(ctx.customer_journey)},
          {"name", valido(ctx.agente_nombre)}}},
        {"apagados", std::move(apagados)},
        {"canal", kCanal},
        {"contacto", valido(ctx.contacto)},
        {"corpus", std::string(plataforma::utf8_prefijo(corpus, kCorpusMaxCaracteres))},
        {"historia", historia_a_json(ctx.historia)},
        {"mensajeUsuario", valido(ctx.mensaje_usuario)}}},
      {"texto", valido(texto)},
  };
  return p.dump();
}

std::string error_ilegible(std::string_view causa) {
  return "respuesta ilegible del validador: " + std::string(causa);
}

std::vector<AccionValidador> leer_acciones(const Json& acciones) {
  std::vector<AccionValidador> lista;
  if (!acciones.is_array()) return lista;
  for (const Json& a : acciones) {
    if (!a.is_object()) {
      lista.push_back({});
      continue;
    }
    lista.push_back({texto_de(a.value("guard", Json())), texto_de(a.value("motivo", Json())),
                     texto_de(a.value("quitado", Json()))});
  }
  return lista;
}

plataforma::Resultado<ResultadoValidador> leer_respuesta(std::string_view salida, std::optional<std::int32_t> codigo) {
  const std::string bytes = valido(salida);
  std::string_view linea = bytes;
  if (auto fin = linea.find('\n'); fin != std::string_view::npos) {
    linea = linea.substr(0, fin);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
  }
  Json v;
  try {
    v = Json::parse(linea);
  } catch (const Json::exception& e) {
    return fallo(error_ilegible(e.what()));
  }
  if (v.is_object() && v.contains("fallo") && v["fallo"].is_string()) {
    return fallo("el validador falló: " + v["fallo"].get<std::string>());
  }
  if (codigo != 0) {
    return fallo("el validador salió con " + cli::codigo_de_salida(codigo));
  }
  if (!v.is_object() || !v.contains("texto") || !v["texto"].is_string()) return fallo("respuesta sin texto");
  ResultadoValidador r;
  r.texto = v["texto"].get<std::string>();
  if (v.contains("acciones")) r.acciones = leer_acciones(v["acciones"]);
  return r;
}

plataforma::Resultado<ResultadoValidador> validar_con(const fs::path& script, const fs::path& node,
                                                      std::string_view texto, const ContextoValidador& ctx) {
  cli::PeticionCli p;
  p.programa = node.string();
  p.argumentos = {script.string()};
  p.directorio = script.has_parent_path() ? script.parent_path() : fs::path("/");
  p.entrada = peticion(texto, ctx);
  p.limite_ms = kLimiteMs;
  p.sidecar = true;
  auto corrida = cli::ejecutar(std::move(p));
  if (!corrida) return fallo("validar.mjs no arrancó: " + corrida.error());
  if (corrida->error) {
    return fallo((corrida->lanzado ? "el validador murió raro: " : "validar.mjs no arrancó: ") + *corrida->error);
  }
  if (corrida->agotado) return fallo("el validador no terminó en " + std::to_string(kLimiteMs) + " ms");
  return leer_respuesta(corrida->salida, corrida->status);
}

plataforma::Resultado<ResultadoValidador> validar_respuesta(std::string_view texto, const ContextoValidador& ctx) {
  const auto script = ruta_script();
  if (!script) return fallo("no está validar.mjs");
  const auto node = plataforma::buscar_node();
  if (!node) return fallo("no hay Node en las rutas absolutas");
  return validar_con(*script, *node, texto, ctx);
}

void registrar_recorte(const std::vector<AccionValidador>& acciones) {
  if (acciones.empty()) return;
  std::string guards;
  for (std::size_t i = 0; i < acciones.size(); ++i) {
    if (i > 0) guards += ',';
    guards += acciones[i].guard;
  }
  bitacora::registrar_evento(bitacora::Nivel::INFO, "respuesta_recortada",
                             {bitacora::texto("guards", guards),
                              bitacora::entero("recortes", static_cast<std::int64_t>(acciones.size()))});
}

}  // namespace validadores
