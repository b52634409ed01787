// prueba: the agent test of the front end's test chat (`lunvare_probar_agente`). It
// answers one customer message the way a real turn would (persona, the agent's
// document chunks, the budget ladder, one isolated run, the vendor-name filter, the
// validators) with the test conversation so far given by the front end, and stores
// nothing: no message, outbox row, hand-over or summary, no probe row, and no log of a
// reduced prompt or of the filter's findings. It runs the tool once, without a rebuild
// after a context overflow and without a cancel flag; its prompt has no summary.
//
// The engine gate trusts the stored probe row of the agent's CLI. When there is no row
// yet (WhatsApp not linked, or an agent that does not own the channel, so the pump has
// never probed it), the probe runs once here, unstored, and its state is the gate's.
//
// Threads: safe from any thread; each call is independent and blocks for the run. It
// shares only the database, through its gate; the context read holds it briefly. It
// takes no conversation claim and does not stop automatic replies.
//
// Failures (whole texts): "no hay nada que probar: el mensaje está vacío", "el motor no
// puede contestar todavía: revisá el estado de {cli} en Administración", "no se
// encontró el ejecutable de {cli}", "{cli} no contestó en 120000 ms", "{cli} no se pudo
// ejecutar: {}", "{cli} salió con Some(n)" (or None), "el proveedor no devolvió
// texto"; the clock's, the agent's CLI look-up's, the probe row's, the persona's, the
// context read's, the isolated run's and the guard read's texts pass through unchanged.
// A failing validator is not a failure: the filtered reply is answered.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace prueba {

// One earlier message of the test conversation.
struct TurnoPrueba {
  bool del_negocio = false;  // the business's (the agent's), else the customer's
  std::string texto;
};

struct ResultadoPrueba {
  std::string texto;
  std::uint64_t prompt_chars = 0;
  std::string peldano;
  std::uint64_t documentos = 0;
  bool rankeado = false;
  std::vector<std::string> recortes;
  bool deriva = false;
};

// {texto, prompt_chars, peldano, documentos, rankeado, recortes, deriva}, in that order.
nlohmann::ordered_json a_json(const ResultadoPrueba& r);

plataforma::Resultado<ResultadoPrueba> probar_agente(tl_db::Db& bd, std::string_view agente_id,
                                                     std::string_view mensaje, const std::vector<TurnoPrueba>& historial);

// The command's work on the pool worker: the test, written as its reply.
plataforma::Resultado<nlohmann::ordered_json> comando_probar_agente(tl_db::Db& bd, std::string_view agente_id,
                                                                    std::string_view mensaje,
                                                                    const std::vector<TurnoPrueba>& historial);

}  // namespace prueba
