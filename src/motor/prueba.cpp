#include "motor/prueba.h"

#include <optional>

#include "almacen/db.h"
#include "documentos/embeddings.h"
#include "documentos/rag_consulta.h"
#include "motor/aislado.h"
#include "motor/contexto.h"
#include "motor/motor.h"
#include "motor/persona.h"
#include "motor/prompt.h"
#include "motor/sondeo.h"
#include "plataforma/utf8.h"
#include "turnos/handoff.h"
#include "turnos/orden.h"
#include "turnos/validadores.h"

namespace prueba {

using plataforma::fallo;
using plataforma::Resultado;

namespace {

// The gate on the stored probe row; with no row yet, on one unstored probe.
Resultado<bool> motor_usable(tl_db::Db& bd, const motor::EntornoMotor& entorno, std::string_view ahora) {
  auto fila = motor::leer_estado_cli(bd, entorno.cli);
  if (!fila) return fallo(fila.error());
  if (*fila) return motor::permite_generar(*fila, ahora);
  const motor::SondeoCli sondeo = motor::correr_sondeo(entorno.cli, entorno.home, entorno.path, motor::kLimiteSondeoMs);
  return sondeo.estado == motor::EstadoCli::disponible;
}

}  // namespace

nlohmann::ordered_json a_json(const ResultadoPrueba& r) {
  nlohmann::ordered_json j;
  j["texto"] = r.texto;
  j["prompt_chars"] = r.prompt_chars;
  j["peldano"] = r.peldano;
  j["documentos"] = r.documentos;
  j["rankeado"] = r.rankeado;
  j["recortes"] = r.recortes;
  j["deriva"] = r.deriva;
  return j;
}

Resultado<ResultadoPrueba> probar_agente(tl_db::Db& bd, std::string_view agente_id, std::string_view mensaje,
                                         const std::vector<TurnoPrueba>& historial) {
  if (plataforma::recortar_blancos(mensaje).empty()) return fallo("no hay nada que probar: el mensaje está vacío");
  auto ahora = db::ahora(bd, "now", 0);
  if (!ahora) return fallo(ahora.error());
  // No stored conversation has this id: it only keys the reads below.
  const std::string conversacion = "prueba-" + std::string(agente_id);

  auto cli = motor::cli_del_agente(bd, agente_id);
  if (!cli) return fallo(cli.error());
  const motor::EntornoMotor entorno = motor::entorno_motor(*cli);
  auto usable = motor_usable(bd, entorno, *ahora);
  if (!usable) return fallo(usable.error());
  if (!*usable)
    return fallo("el motor no puede contestar todavía: revisá el estado de " + *cli + " en Administración");
  auto ruta = motor::buscar_ejecutable(entorno.cli, entorno.home, entorno.path);
  if (!ruta) return fallo("no se encontró el ejecutable de " + *cli);

  auto persona = persona::cargar_persona(bd, agente_id, conversacion, *ahora);
  if (!persona) return fallo(persona.error());

  orden::EventoRafaga evento;
  evento.posicion = 1;
  evento.texto = std::string(mensaje);
  const std::vector<orden::EventoRafaga> rafaga{evento};
  // Without a vector (no model yet) every live chunk of the agent is offered.
  const std::optional<std::vector<float>> consulta =
      rag::vector_de_consulta(embeddings::servicio_del_programa(), rafaga);
  const motor::Presupuesto presupuesto{};  // its defaults are every turn's budget
  auto contexto = motor::leer_contexto(bd, agente_id, conversacion, persona->name, presupuesto, *ahora, consulta);
  if (!contexto) return fallo(contexto.error());

  std::vector<motor::MensajePrevio> previos;
  previos.reserve(historial.size());
  for (const TurnoPrueba& t : historial) {
    motor::MensajePrevio m;
    m.content = t.texto;
    m.saliente = t.del_negocio;
    previos.push_back(std::move(m));
  }
  const std::optional<motor::Resumen> sin_resumen;
  const motor::EntradaPrompt entrada{*persona, previos, contexto->fragmentos, rafaga, sin_resumen};
  const motor::PromptArmado prompt = motor::armar_contexto(entrada, presupuesto);

  auto corrida = aislado::ejecutar_aislado(entorno.cli, *ruta, prompt.texto, aislado::kLimitePorDefectoMs, entorno.home);
  if (!corrida) return fallo(corrida.error());
  // Without a cancel flag the run is never aborted.
  if (auto f = aislado::fallo_de_ejecucion(corrida->salida, *cli, aislado::kLimitePorDefectoMs, "")) return fallo(*f);
  const std::string_view respuesta = plataforma::recortar_blancos(corrida->texto);
  if (respuesta.empty()) return fallo("el proveedor no devolvió texto");

  const persona::ContextoCensura censura{persona->name, {std::string(agente_id), conversacion}};
  std::string texto = persona::censurar_persona(respuesta, censura).texto_limpio;

  ResultadoPrueba r;
  r.deriva = handoff::detectar_marcador(texto).has_value();
  auto apagados = validadores::guards_apagados(bd, agente_id);
  if (!apagados) return fallo(apagados.error());

  validadores::ContextoValidador ctx;
  ctx.mensaje_usuario = std::string(mensaje);
  for (const TurnoPrueba& t : historial) ctx.historia.push_back({t.del_negocio ? "assistant" : "user", t.texto});
  ctx.agente_nombre = persona->name;
  ctx.agente_contexto = persona->context;
  ctx.corpus = motor::corpus_de(contexto->fragmentos);
  ctx.apagados = std::move(*apagados);
  if (auto validado = validadores::validar_respuesta(texto, ctx)) {
    texto = std::move(validado->texto);
    for (const validadores::AccionValidador& a : validado->acciones) r.recortes.push_back(a.guard);
  }

  r.texto = std::move(texto);
  r.prompt_chars = prompt.chars;
  r.peldano = std::string(motor::nombre_peldano(prompt.peldano));
  r.documentos = contexto->fragmentos.size();
  r.rankeado = consulta.has_value();
  return r;
}

Resultado<nlohmann::ordered_json> comando_probar_agente(tl_db::Db& bd, std::string_view agente_id,
                                                        std::string_view mensaje,
                                                        const std::vector<TurnoPrueba>& historial) {
  auto r = probar_agente(bd, agente_id, mensaje, historial);
  if (!r) return fallo(r.error());
  return a_json(*r);
}

}  // namespace prueba
