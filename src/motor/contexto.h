// contexto: what a reply's prompt reads from the database, and the rolling summary.
//
// `leer_contexto` reads a conversation's stored messages, folds every message older
// than the newest `turnos` into the rolling summary, and picks the document chunks to
// offer (the nearest to the query vector when there is one and the agent has vectors,
// else every chunk of the agent's live documents). It is one write transaction: the
// fold may upsert the summary, and a later failure of the read rolls it back.
//
// Owns: the rows of `lunvare_contexto_resumen` (one per conversation and agent). The
// summary is a rolling transcript of one line per message ("- {speaker}: {text}", the
// text cut to 160 characters), whose oldest lines fall out to keep it within the
// budget's `resumen` characters. `hasta_mensaje_id` marks the last message folded; when
// that message is gone, everything outside the window is folded again.
//
// Threads: safe from any thread. The read holds the database gate for the calling
// thread's owner from BEGIN IMMEDIATE to its end; the `_tx` steps run on the handle of
// that transaction. Two reads of one conversation never race in practice: turns hold
// the conversation's claim.
//
// Failures: "historial: {}", "resumen acumulativo: {}", "plegar resumen: {}",
// "documentos del agente: {}", "vectores del agente: {}" with the database's text, and
// the transaction runner's texts.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/rag_consulta.h"
#include "motor/prompt.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace motor {

// How the engine tool is run.
struct EntornoMotor {
  std::string cli;   // "claude" or "codex": the program and the name in every run's texts
  std::string home;  // the process's HOME, empty when unset or not valid UTF-8
  std::string path;  // the process's PATH, likewise
  std::int64_t limite_ms = 120000;
};

inline constexpr std::int64_t kLimiteRunMs = 120000;
// A folded message's text is cut to this many characters.
inline constexpr std::uint64_t kCorteLineaResumen = 160;

EntornoMotor entorno_motor(std::string_view cli);

// The chunks' texts joined by line feeds, in order: what the reply validators check
// a reply against.
std::string corpus_de(const std::vector<rag::Fragmento>& fragmentos);

struct ContextoGeneracion {
  std::vector<MensajePrevio> mensajes;  // every stored message, in `orden` order
  std::vector<rag::Fragmento> fragmentos;
  std::optional<Resumen> resumen;  // after folding
};

// The whole read, in one write transaction as the calling thread's owner.
// `nombre_agente` speaks the business's lines of the summary; only `turnos` and
// `resumen` of the budget are used; `ahora` stamps an upserted summary.
plataforma::Resultado<ContextoGeneracion> leer_contexto(tl_db::Db& bd, std::string_view agente_id,
                                                        std::string_view conversacion_id,
                                                        std::string_view nombre_agente, const Presupuesto& presupuesto,
                                                        std::string_view ahora,
                                                        const std::optional<std::vector<float>>& consulta);

// The steps of the read, on the handle of the caller's transaction.
plataforma::Resultado<std::vector<MensajePrevio>> leer_mensajes(sqlite3* conn, std::string_view agente_id,
                                                               std::string_view conversacion_id);
plataforma::Resultado<std::optional<Resumen>> leer_resumen(sqlite3* conn, std::string_view agente_id,
                                                          std::string_view conversacion_id);
plataforma::Resultado<std::optional<Resumen>> plegar_resumen(sqlite3* conn, std::string_view agente_id,
                                                            std::string_view conversacion_id,
                                                            const std::vector<MensajePrevio>& mensajes,
                                                            std::string_view nombre_agente,
                                                            const Presupuesto& presupuesto, std::string_view ahora);
plataforma::Resultado<std::vector<rag::Fragmento>> leer_fragmentos(sqlite3* conn, std::string_view agente_id);

// The new summary text: the old text's lines, then one line per new message with text;
// the newest lines that fit `limite` characters (counting a line feed after each), or
// the last line cut to `limite` when not even it fits. Pure.
std::string componer_resumen(const std::optional<Resumen>& viejo, std::span<const MensajePrevio> nuevos,
                             std::string_view nombre_agente, std::uint64_t limite);

}  // namespace motor
