// generacion: one turn's reply, from a settled burst of customer messages to a settled
// reply, a hand-over or a failure text (`cola::procesar_turno`), and the pieces a
// worker needs around it: the turn key, the validators' context and the agent's engine
// settings.
//
// A generation, in order: one "now" of the shared clock for every time stamp of the
// turn; the engine gate (the CLI's stored probe row must say "disponible" with its
// breaker closed at that "now"); the cancel flag; the conversation's `automatic_seq`;
// the persona; the executable; the context read (which may fold the rolling summary);
// the prompt on the budget ladder; the isolated run, built again one rung lower after a
// context overflow (at most four runs); the vendor-name filter; the hand-over marker;
// the validators; the settle. Nothing is written before the settle or the hand-over
// but log events (`presupuesto_recorte`, `persona_censura`, `validador_no_corrio`,
// `respuesta_recortada`) and the summary the context read folds.
//
// Threads: safe from any thread; a call keeps no state. It blocks for the CLI run (up
// to the settings' limit per run). The caller holds the conversation's claim, so no
// other generation of the conversation runs at once. The cancel flag is read before
// the costly steps and handed to the run, which kills the child when it is raised.
//
// Failures (whole texts): "el motor no puede contestar todavía", "generación
// cancelada: la conversación dejó de ser automática", "no se encontró el ejecutable de
// {cli}", "{cli} no contestó en {ms} ms", "{cli} no se pudo ejecutar: {error}", "{cli}
// salió con Some(n)" (or None), "el proveedor no devolvió texto", "contacto para
// validar: {}", "agente para validar: {}", "config para validar: {}"; the texts of the
// clock, the probe row, the vigencia, the persona, the context read, the isolated run,
// the hand-over and the settle pass through unchanged (the settle's two outcome texts,
// cola::kTextoRafaga and cola::kTextoHandoff, among them). A failing validator is no
// failure: the filtered reply is settled unvalidated.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entrada/avisos.h"
#include "motor/contexto.h"
#include "motor/prompt.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"
#include "turnos/cola.h"
#include "turnos/orden.h"
#include "turnos/validadores.h"

namespace cola {

inline constexpr std::string_view kTextoMotorNoDisponible = "el motor no puede contestar todavía";
inline constexpr std::string_view kTextoCancelada = "generación cancelada: la conversación dejó de ser automática";
inline constexpr std::string_view kTextoSinTexto = "el proveedor no devolvió texto";

// Runs the validators on a reply; `pasar_validadores` is the real one (validar.mjs).
using Validador = std::function<plataforma::Resultado<validadores::ResultadoValidador>(
    std::string_view texto, const validadores::ContextoValidador& ctx)>;

// The query vector of a burst, for the nearest document chunks; none offers the
// agent's chunks in document order. Empty: `vector_del_programa`.
using VectorConsulta =
    std::function<std::optional<std::vector<float>>(const std::vector<orden::EventoRafaga>& rafaga)>;
// The burst's query embedded by the program's embeddings (rag::vector_de_consulta).
std::optional<std::vector<float>> vector_del_programa(const std::vector<orden::EventoRafaga>& rafaga);

// One turn (see the contract). Returns the turn key of the settled reply, or of the
// agent's settled hand-over notice; the settled message is announced to `avisador`
// (may be null).
plataforma::Resultado<std::string> procesar_turno(tl_db::Db& bd, const motor::EntornoMotor& entorno,
                                                  const TurnoEnCola& turno, const Bandera& cancelar,
                                                  const std::vector<orden::EventoRafaga>& rafaga,
                                                  const Validador& validar = {},
                                                  const VectorConsulta& consultar = {},
                                                  const avisos::Notificador* avisador = nullptr);

// "t_" and the first 24 hex digits of SHA-256 over the conversation id and, per inbox
// id in burst order, "|" and the id.
std::string huella_turno(std::string_view conversacion_id, const std::vector<std::string>& ids);

// What the validators are told about the turn: contact, agent, journey, the history of
// the context read, its chunks as the corpus, and the switched-off guards.
plataforma::Resultado<validadores::ContextoValidador> contexto_prompt(tl_db::Db& bd, std::string_view agente_id,
                                                                      std::string_view conversacion_id,
                                                                      const std::vector<orden::EventoRafaga>& rafaga,
                                                                      const motor::ContextoGeneracion& contexto);

// validadores::validar_respuesta, unchanged.
plataforma::Resultado<validadores::ResultadoValidador> pasar_validadores(std::string_view texto,
                                                                       const validadores::ContextoValidador& ctx);

// The agent's CLI and its settings; the CLI look-up's failure text unchanged.
plataforma::Resultado<motor::EntornoMotor> resolver_motor(tl_db::Db& bd, std::string_view agente_id);

}  // namespace cola
