// handoff: handing a conversation over to a person. A hand-over is a row of
// `lunvare_handoff` (at most one open per conversation, by the schema's partial
// unique index) and the conversation's `automatic` switched to 0, written together in
// one write transaction; the schema's trigger then raises `automatic_seq`, which makes
// any settle still in flight for the conversation fail its check.
//
// The agent asks for a hand-over by starting its reply with the marker
// "[PASAR_A_HUMANO]"; what follows it is an internal note that becomes the motivo and
// is never sent. When the agent has a notice for the customer
// (`send_to_human_message`), it is settled as the turn's reply first.
//
// Threads: safe from any thread; statements and transactions run as the calling
// thread's owner. A notice's settle and the opening are two transactions, in that
// order; the page hears of the notice after both. Logs `handoff_del_agente` (INFO, `con_aviso`).
//
// Failures (whole texts): "sin azar del sistema: el handoff no se abre", "abrir
// handoff: {}", "handoff vivo: {}", "el handoff no quedó abierto tras el INSERT",
// "apagar la IA: {}", "config de derivación: {}", plus the settle's texts and the
// transaction runner's.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"
#include "turnos/asentar.h"

namespace handoff {

inline constexpr std::string_view kMarcador = "[PASAR_A_HUMANO]";
inline constexpr std::size_t kMotivoMaxCaracteres = 500;
inline constexpr std::string_view kOrigenAgente = "agente";
inline constexpr std::string_view kOrigenValidador = "validador";
inline constexpr std::string_view kMotivoAgente = "el agente derivó la conversación a una persona";
inline constexpr std::string_view kMotivoValidador = "el validador dejó la respuesta vacía: la atiende una persona";

// The open hand-over after an opening.
struct Apertura {
  std::string id;      // empty when the stored id is not text
  std::string motivo;  // the stored one when it is text, else the one given
  bool creada = false; // this call created it (false: one was open already)
};

// The text after the marker, trimmed, when the reply starts with it after leading
// Unicode white space; none otherwise (a marker anywhere else does not count).
std::optional<std::string> detectar_marcador(std::string_view respuesta);

// The agent's notice for the customer, trimmed; empty when there is none or it is
// blank. Text: "config de derivación: {}".
plataforma::Resultado<std::string> mensaje_derivacion(tl_db::Db& bd, std::string_view agente_id);

// Opens (or finds open) the conversation's hand-over and switches `automatic` off.
// The motivo is stored cut to its first 500 characters.
plataforma::Resultado<Apertura> abrir_handoff(tl_db::Db& bd, std::string_view agente_id,
                                              std::string_view conversacion_id,
                                              const std::optional<std::string>& mensaje_id, std::string_view origen,
                                              std::string_view motivo, std::string_view ahora);
// The body of `abrir_handoff`'s transaction, with the new hand-over id and the cut motivo.
plataforma::Resultado<Apertura> abrir_handoff_tx(sqlite3* conn, std::string_view handoff_id,
                                                 std::string_view agente_id, std::string_view conversacion_id,
                                                 const std::optional<std::string>& mensaje_id,
                                                 std::string_view origen, std::string_view motivo,
                                                 std::string_view ahora);

// The agent asked for a person (`resto`: what followed the marker). Settles the
// agent's notice, when there is one, as the turn's reply, then opens the hand-over
// whatever the settle gave. The result is the settle's: the turn key when the notice
// was settled, its failure text when it was not, and cola::kTextoHandoff when there
// was no notice. A failing notice lookup or opening ends it with that text. A settled
// notice is announced to `avisador` (may be null) once the opening has committed too
// (or failed), so the page that reads the conversation with it finds it manual.
plataforma::Resultado<std::string> derivar_del_agente(tl_db::Db& bd, std::string_view agente_id,
                                                      std::string_view conversacion_id, std::string_view resto,
                                                      std::string_view turno, std::string_view ahora,
                                                      const cola::GuardaRafaga& guarda,
                                                      const avisos::Notificador* avisador = nullptr);

// The validators left nothing to send: opens the hand-over, sends nothing. Always a
// failure: the opening's text, or cola::kTextoHandoff once it is open.
plataforma::Vacio derivar_por_validador(tl_db::Db& bd, std::string_view agente_id,
                                        std::string_view conversacion_id, std::string_view ahora);

}  // namespace handoff
