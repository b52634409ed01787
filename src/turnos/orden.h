// orden: the causal order between customer messages and the agent's replies, as far
// as the pump needs it today: the process owner token of conversation claims, the
// start-up rescue of claims left by earlier processes, and the read of whether a
// conversation is still automatic.
//
// Owns: the claim columns of `lunvare_conversaciones` (`agent_writing`,
// `agent_writing_owner`, `agent_writing_since`).
//
// Threads: everything is safe from any thread; the token is made once per process.
// Statements go through the database gate as the calling thread's owner.
//
// Failures: "rescatar: {}" and "vigencia: {}" with the database text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace orden {

// The process's owner token for conversation claims: 32 lowercase hex digits made on
// first use (the empty text when the random source failed), the same for the life of
// the process.
const std::string& dueno_proceso();

// Frees every claim whose owner is not `dueno`; returns how many conversations changed.
plataforma::Resultado<std::uint64_t> rescatar(tl_db::Db& db, std::string_view dueno);

struct Vigencia {
  bool automatic = false;
  std::int64_t automatic_seq = 0;
};
// Whether the conversation is still automatic. A conversation that no longer exists
// fails with "vigencia: la conversación {} ya no existe".
plataforma::Resultado<Vigencia> vigencia(tl_db::Db& db, std::string_view conversacion_id);

}  // namespace orden
