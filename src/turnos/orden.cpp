/*
 * Lets one writer at a time answer a conversation, using columns of its row as the lock. `claim`,
 * `liberar` and `rescatar` are each decided by one conditional UPDATE, whose count of changed rows
 * tells the outcome. `vigencia` reads the switch and sequence that show whether automatic replies
 * still apply.
 */
#include "turnos/orden.h"

#include "plataforma/bytes.h"

namespace orden {

using plataforma::fallo;

namespace {

// Has no WHERE of its own: each use must append one, or every conversation would be released.
constexpr std::string_view kSoltar =
    "UPDATE lunvare_conversaciones SET agent_writing = 0, agent_writing_owner = NULL, agent_writing_since = NULL ";

}  // namespace

const std::string& dueno_proceso() {
  // Made on first use, once even if threads race for it, so all threads of the process share one
  // token.
  static const std::string token = plataforma::nuevo_id();
  return token;
}

plataforma::Resultado<std::optional<Claim>> claim(tl_db::Db& bd, std::string_view conversacion_id,
                                                  std::string_view owner, std::string_view since) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  // Test and set are one statement: of two callers competing for a free row, one changes it and
  // the other changes none.
  auto r = bd.ejecutar_como(yo,
                            "UPDATE lunvare_conversaciones SET agent_writing = 1, agent_writing_owner = ?, "
                            "agent_writing_since = ? WHERE id = ? AND agent_writing = 0",
                            Json::array({owner, since, conversacion_id}));
  if (!r) return fallo("claim: " + r.error());
  if (r->cambios == 1) return Claim{std::string(conversacion_id), std::string(owner), std::string(since)};
  // Nobody took it: either it is held, or there is no such conversation. Checked after
  // the update and outside any transaction, so a row deleted meanwhile reads as missing.
  auto existe = bd.consultar_como(yo, "SELECT 1 FROM lunvare_conversaciones WHERE id = ?",
                                  Json::array({conversacion_id}));
  if (!existe) return fallo("claim (existencia): " + existe.error());
  if (existe->empty()) return fallo("claim sobre una conversación inexistente: " + std::string(conversacion_id));
  return std::optional<Claim>();
}

plataforma::Resultado<bool> liberar(tl_db::Db& bd, std::string_view conversacion_id, std::string_view owner) {
  // The owner is part of the match, so a late release cannot drop a claim that has passed to
  // someone else; it returns false.
  auto r = bd.ejecutar_como(tl_db::dueno_del_hilo(),
                            std::string(kSoltar) + "WHERE id = ? AND agent_writing = 1 AND agent_writing_owner = ?",
                            Json::array({conversacion_id, owner}));
  if (!r) return fallo("liberar: " + r.error());
  return r->cambios == 1;
}

plataforma::Resultado<std::uint64_t> rescatar(tl_db::Db& bd, std::string_view owner) {
  // IS NOT also matches a NULL owner, which <> would skip. The claim's age is not checked: every
  // claim under another token is released.
  auto r = bd.ejecutar_como(tl_db::dueno_del_hilo(),
                            std::string(kSoltar) + "WHERE agent_writing = 1 AND agent_writing_owner IS NOT ?",
                            Json::array({owner}));
  if (!r) return fallo("rescatar: " + r.error());
  return r->cambios;
}

plataforma::Resultado<Vigencia> vigencia(tl_db::Db& bd, std::string_view conversacion_id) {
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT automatic, automatic_seq FROM lunvare_conversaciones WHERE id = ?",
                                 Json::array({conversacion_id}));
  if (!filas) return fallo("vigencia: " + filas.error());
  if (filas->empty()) return fallo("vigencia de una conversación inexistente: " + std::string(conversacion_id));
  const Json& f = (*filas)[0];
  const Json automatic = f.value("automatic", Json()), seq = f.value("automatic_seq", Json());
  Vigencia v;
  // Only the integer 1 counts as automatic; NULL or text reads as manual.
  v.automatic = automatic.is_number_integer() && automatic.get<std::int64_t>() == 1;
  if (seq.is_number_integer()) v.automatic_seq = seq.get<std::int64_t>();
  return v;
}

}  // namespace orden
