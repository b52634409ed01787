/*
 * Turns a settled customer burst into one settled reply and returns its turn key, or hands the
 * conversation over. procesar_turno runs the steps in order: gate checks, persona and context, the
 * engine run with smaller prompts after an overflow, censoring, the handoff marker, the validators
 * and the settle. Facts gathered on the way, such as the burst ids, the automatic_seq and one
 * clock reading, are passed on to the settle. A failing step ends the turn with its text, except
 * the validators: their failure is logged and the censored text goes on.
 */
#include "turnos/generacion.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>

#include "almacen/bitacora.h"
#include "almacen/db.h"
#include "documentos/embeddings.h"
#include "documentos/rag_consulta.h"
#include "motor/aislado.h"
#include "motor/motor.h"
#include "motor/persona.h"
#include "motor/sondeo.h"
#include "plataforma/bytes.h"
#include "plataforma/utf8.h"
#include "tl_db/columnas.h"
#include "turnos/asentar.h"
#include "turnos/handoff.h"

namespace cola {

using plataforma::fallo;
using plataforma::Resultado;
using tl_db::Json;

namespace {

bool en_blanco(std::string_view texto) { return plataforma::recortar_blancos(texto).empty(); }

// The rung a retry after a context overflow starts from.
motor::Peldano siguiente(motor::Peldano p) {
  // Steps one rung down: completo, apretado, sin_documentos, minimo. minimo maps to itself, so the
  // stop has to come from procesar_turno, which does not retry a prompt at that rung.
  switch (p) {
    case motor::Peldano::completo: return motor::Peldano::apretado;
    case motor::Peldano::apretado: return motor::Peldano::sin_documentos;
    default: return motor::Peldano::minimo;
  }
}

// The first row's text under `columna`, empty when there is no row or it is not text.
std::string primera(const Json& filas, std::string_view columna) {
  return filas.empty() ? std::string() : tl_db::texto_de_fila(filas[0], columna);
}

}  // namespace

// Hashes the conversation id and then each inbox id with a bar before it: "c1" with ids "a" and
// "b" gives the SHA-256 of "c1|a|b". The same burst in the same order gives the same key. The key
// is "t_" and the first 24 hex characters of the digest.
std::string huella_turno(std::string_view conversacion_id, const std::vector<std::string>& ids) {
  // Fed piece by piece: the joined text is never built.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1 &&
            EVP_DigestUpdate(ctx.get(), conversacion_id.data(), conversacion_id.size()) == 1;
  for (const std::string& id : ids) {
    if (!ok) break;
    ok = EVP_DigestUpdate(ctx.get(), "|", 1) == 1 && EVP_DigestUpdate(ctx.get(), id.data(), id.size()) == 1;
  }
  ok = ok && EVP_DigestFinal_ex(ctx.get(), digest, &largo) == 1 && largo == 32;
  // A digest that cannot be computed gives a key no settle accepts (blank turn keys
  // are refused), never a key shared by two bursts.
  if (!ok) return std::string();
  return ("t_" + plataforma::a_hex({digest, largo})).substr(0, 26);
}

std::optional<std::vector<float>> vector_del_programa(const std::vector<orden::EventoRafaga>& rafaga) {
  return rag::vector_de_consulta(embeddings::servicio_del_programa(), rafaga);
}

// Collects what the validators compare the reply with. The fragments and earlier messages come
// from the contexto that fed the prompt, not from a fresh read that might differ by now. A query
// that fails ends the function, while a missing row or a value that is not text just leaves its
// field empty.
Resultado<validadores::ContextoValidador> contexto_prompt(tl_db::Db& bd, std::string_view agente_id,
                                                          std::string_view conversacion_id,
                                                          const std::vector<orden::EventoRafaga>& rafaga,
                                                          const motor::ContextoGeneracion& contexto) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  validadores::ContextoValidador ctx;
  auto contacto = bd.consultar_como(yo,
                                    "SELECT ct.name AS nombre FROM lunvare_conversaciones c "
                                    "JOIN lunvare_contactos ct ON ct.id = c.contacto_id "
                                    "WHERE c.id = ? AND c.agente_id = ?",
                                    Json::array({conversacion_id, agente_id}));
  if (!contacto) return fallo("contacto para validar: " + contacto.error());
  ctx.contacto = primera(*contacto, "nombre");

  auto agente = bd.consultar_como(yo, "SELECT name, context FROM lunvare_agentes WHERE id = ?", Json::array({agente_id}));
  if (!agente) return fallo("agente para validar: " + agente.error());
  ctx.agente_nombre = primera(*agente, "name");
  ctx.agente_contexto = primera(*agente, "context");

  auto config = bd.consultar_como(yo, "SELECT customer_journey FROM lunvare_agente_config WHERE agente_id = ?\n",
                                  Json::array({agente_id}));
  if (!config) return fallo("config para validar: " + config.error());
  ctx.customer_journey = primera(*config, "customer_journey");

  ctx.corpus = motor::corpus_de(contexto.fragmentos);
  for (const motor::MensajePrevio& m : contexto.mensajes)
    ctx.historia.push_back({m.saliente ? "assistant" : "user", m.content});
  ctx.mensaje_usuario = rag::texto_de_consulta(rafaga);

  auto apagados = validadores::guards_apagados(bd, agente_id);
  if (!apagados) return fallo(apagados.error());
  ctx.apagados = std::move(*apagados);
  return ctx;
}

Resultado<validadores::ResultadoValidador> pasar_validadores(std::string_view texto,
                                                              const validadores::ContextoValidador& ctx) {
  return validadores::validar_respuesta(texto, ctx);
}

Resultado<motor::EntornoMotor> resolver_motor(tl_db::Db& bd, std::string_view agente_id) {
  auto cli = motor::cli_del_agente(bd, agente_id);
  if (!cli) return fallo(cli.error());
  return motor::entorno_motor(*cli);
}

Resultado<std::string> procesar_turno(tl_db::Db& bd, const motor::EntornoMotor& entorno, const TurnoEnCola& turno,
                                      const Bandera& cancelar, const std::vector<orden::EventoRafaga>& rafaga,
                                      const Validador& validar, const VectorConsulta& consultar,
                                      const avisos::Notificador* avisador) {
  auto ahora = db::ahora(bd, "now", 0);
  if (!ahora) return fallo(ahora.error());

  // The engine gate trusts the stored probe row: no row yet means no answer yet.
  auto fila = motor::leer_estado_cli(bd, entorno.cli);
  if (!fila) return fallo(fila.error());
  if (!motor::permite_generar(*fila, *ahora)) return fallo(std::string(kTextoMotorNoDisponible));

  if (cancelar && cancelar->levantada()) return fallo(std::string(kTextoCancelada));

  // Read before the engine runs: its automatic_seq goes into guarda, so the settle receives the
  // state the turn began with and not the one after a long generation.
  auto vigencia = orden::vigencia(bd, turno.conversacion_id);
  if (!vigencia) return fallo(vigencia.error());

  auto persona = persona::cargar_persona(bd, turno.agente_id, turno.conversacion_id, *ahora);
  if (!persona) return fallo(persona.error());

  auto ruta = motor::buscar_ejecutable(entorno.cli, entorno.home, entorno.path);
  if (!ruta) return fallo("no se encontró el ejecutable de " + entorno.cli);

  // Outside any transaction: it may wait for the embeddings sidecar. Without a vector
  // (no model yet, no text in the burst) every live chunk of the agent is offered.
  const std::optional<std::vector<float>> consulta = consultar ? consultar(rafaga) : vector_del_programa(rafaga);
  const motor::Presupuesto presupuesto{};  // its defaults are every turn's budget
  auto contexto = motor::leer_contexto(bd, turno.agente_id, turno.conversacion_id, persona->name, presupuesto,
                                       *ahora, consulta);
  if (!contexto) return fallo(contexto.error());

  const motor::EntradaPrompt entrada{*persona, contexto->mensajes, contexto->fragmentos, rafaga, contexto->resumen};
  motor::PromptArmado prompt = motor::armar_contexto(entrada, presupuesto);
  // A limit of 0 or less becomes 1 ms; casting a negative value directly would wrap to an enormous
  // unsigned limit.
  const std::uint64_t limite_ms = entorno.limite_ms > 0 ? static_cast<std::uint64_t>(entorno.limite_ms) : 1;
  std::optional<aislado::ResultadoMotor> corrida;
  for (;;) {
    motor::registrar_recorte(prompt, entorno.cli);
    auto r = aislado::ejecutar_aislado(entorno.cli, *ruta, prompt.texto, limite_ms, entorno.home, cancelar);
    if (!r) return fallo(r.error());
    const cli::ResultadoCli& s = r->salida;
    const bool fallida = !(s.status == 0 && !s.error);
    // Another run is made only for a context overflow with a rung left. A cancelled or timed-out
    // run is excluded even if its output resembles an overflow, so it is not started again. A
    // prompt that overflows at completo is rebuilt starting from apretado.
    if (fallida && !s.abortado && !s.agotado && prompt.peldano != motor::Peldano::minimo &&
        motor::es_desborde_contexto(s.salida, s.errores)) {
      prompt = motor::armar_contexto_desde(entrada, presupuesto, siguiente(prompt.peldano));
      continue;
    }
    corrida.emplace(std::move(*r));
    break;
  }
  // An overflow at minimo also ends up here, since it leaves the loop as an ordinary failed run.
  if (auto f = aislado::fallo_de_ejecucion(corrida->salida, entorno.cli, limite_ms, kTextoCancelada)) return fallo(*f);
  // respuesta is a view into the text of corrida, so corrida must outlive the loop and stay
  // unchanged until the censoring has read it.
  const std::string_view respuesta = plataforma::recortar_blancos(corrida->texto);
  if (respuesta.empty()) return fallo(std::string(kTextoSinTexto));

  const std::vector<std::string> ids = orden::ids_de(rafaga);
  const std::string clave = huella_turno(turno.conversacion_id, ids);

  // The turn's own identifiers and the inbox ids go along, so that the censoring has them at hand
  // when it examines the reply.
  persona::ContextoCensura censura{persona->name, {turno.remote_jid, turno.agente_id, turno.conversacion_id, clave}};
  censura.ids.insert(censura.ids.end(), ids.begin(), ids.end());
  persona::ResultadoCensura limpio = persona::censurar_persona(respuesta, censura);
  if (!limpio.clases.empty()) persona::registrar_censura(limpio.clases, entorno.cli);
  if (en_blanco(limpio.texto_limpio)) return fallo(std::string(kTextoSinTexto));

  const GuardaRafaga guarda{turno.remote_jid, ids, vigencia->automatic_seq};
  // The marker is looked for before the validators run, so a handoff reply skips them; the
  // handoff's result becomes the turn's result.
  if (auto resto = handoff::detectar_marcador(limpio.texto_limpio))
    return handoff::derivar_del_agente(bd, turno.agente_id, turno.conversacion_id, *resto, clave, *ahora, guarda,
                                       avisador);

  std::string texto = std::move(limpio.texto_limpio);
  auto ctx = contexto_prompt(bd, turno.agente_id, turno.conversacion_id, rafaga, *contexto);
  // A supplied validar takes the place of the built-in one. A failed contexto_prompt is carried in
  // the same result type, so both kinds of failure meet in the branch below, where texto keeps the
  // censored reply.
  Resultado<validadores::ResultadoValidador> validado =
      ctx ? (validar ? validar(texto, *ctx) : pasar_validadores(texto, *ctx))
          : Resultado<validadores::ResultadoValidador>(fallo(ctx.error()));
  if (!validado) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "validador_no_corrio",
                               {bitacora::texto("motivo", validado.error())});
  } else {
    validadores::registrar_recorte(validado->acciones);
    texto = std::move(validado->texto);
  }
  // texto was not blank before the validators, so a blank here is their doing and the conversation
  // is handed over. A handoff that succeeds still returns a failure text, kTextoHandoff, which
  // makes the turn loop stop quietly instead of covering rows with a key.
  if (en_blanco(texto)) {
    auto h = handoff::derivar_por_validador(bd, turno.agente_id, turno.conversacion_id, *ahora);
    return fallo(h ? std::string(kTextoHandoff) : h.error());
  }

  auto asentado = asentar(bd, turno.agente_id, turno.conversacion_id, texto, clave, *ahora, guarda, avisador);
  if (!asentado) return fallo(asentado.error());
  // Reached once asentar has succeeded, so the caller covers the inbox rows with the key of a
  // settled reply.
  return clave;
}

}  // namespace cola
