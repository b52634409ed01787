#include "turnos/orden.h"

#include "plataforma/bytes.h"

namespace orden {

using plataforma::fallo;
using tl_db::Json;

const std::string& dueno_proceso() {
  static const std::string token = plataforma::nuevo_id();
  return token;
}

plataforma::Resultado<std::uint64_t> rescatar(tl_db::Db& db, std::string_view dueno) {
  auto r = db.ejecutar_como(tl_db::dueno_del_hilo(),
                            "UPDATE lunvare_conversaciones SET agent_writing = 0, agent_writing_owner = NULL, "
                            "agent_writing_since = NULL WHERE agent_writing = 1 AND agent_writing_owner IS NOT ?",
                            Json::array({dueno}));
  if (!r) return fallo("rescatar: " + r.error());
  return r->cambios;
}

plataforma::Resultado<Vigencia> vigencia(tl_db::Db& db, std::string_view conversacion_id) {
  auto filas = db.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT automatic, automatic_seq FROM lunvare_conversaciones WHERE id = ?",
                                 Json::array({conversacion_id}));
  if (!filas) return fallo("vigencia: " + filas.error());
  if (filas->empty()) return fallo("vigencia: la conversación " + std::string(conversacion_id) + " ya no existe");
  const Json& f = (*filas)[0];
  Vigencia v;
  v.automatic = f.value("automatic", Json()).is_number_integer() && f["automatic"].get<std::int64_t>() == 1;
  if (f.value("automatic_seq", Json()).is_number_integer()) v.automatic_seq = f["automatic_seq"].get<std::int64_t>();
  return v;
}

}  // namespace orden
