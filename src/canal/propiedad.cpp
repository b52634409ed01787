/*
 * Answers who owns the channel now and who owned it at an earlier journal sequence, and moves
 * ownership forward with single SQL statements. `cargar_epocas` loads the history into an
 * `EpocasCanal`, which `dueno_de` and `ausente` then consult without touching the database.
 * `aplicar_relevo` and `sellar_epoca` close epochs through the same statement, differing only in
 * the state they select. The two operations that set records aside share one insert and differ in
 * the key and reason they give it.
 */
#include "canal/propiedad.h"

#include <sqlite3.h>

#include <algorithm>

#include "almacen/bitacora.h"
#include "canal/clave_evento.h"

namespace canal {

using plataforma::fallo;
using plataforma::Resultado;
using tl_db::Json;

namespace {

// The agent is active and not in the trash: one row from the availability query.
Resultado<bool> disponible(tl_db::Db& bd, const std::string& agente) {
  auto r =
      bd.consultar("SELECT id FROM lunvare_agentes WHERE id = ? AND is_active = 1 AND deleted_at IS NULL",
                   Json::array({agente}));
  if (!r) return fallo(r.error());
  // No matching row is an answer (`false`), not a failure; only a database error gives a text.
  return r->size() == 1;
}

// A missing, NULL or non-text column reads as empty, so comparing it with a fixed text simply does
// not match.
std::string texto_o_vacio(const Json& fila, const char* clave) {
  auto it = fila.find(clave);
  return it != fila.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Stops at `estado = ` so that each caller appends its own quoted state, and takes `seq` and the
// time in that order. With several arguments SQLite's MAX gives NULL if one is NULL, hence the
// IFNULL around each aggregate, which is NULL over an empty table. With `seq` 40, a watermark of
// 55 and a highest bound of 50, the new bound is 55.
constexpr std::string_view kSellar =
    "UPDATE lunvare_canal_epoca SET seq_hasta = MAX(?, (SELECT IFNULL(MAX(seq_confirmado), 0) FROM "
    "lunvare_canal), (SELECT IFNULL(MAX(seq_hasta), 0) FROM lunvare_canal_epoca)), estado = 'cerrada', "
    "cerrada_en = ? WHERE estado = ";

}  // namespace

// With closed bounds 10 and 25, sequence 10 goes to the first epoch, 11 to the second and 26 to
// `actual`. The result refers into `epocas` or to `actual` itself, so both must outlive it.
const std::string& dueno_de(const EpocasCanal& epocas, std::uint64_t seq, const std::string& actual) {
  for (const auto& e : epocas.cerradas)
    if (!e.seq_hasta || *e.seq_hasta >= seq) return e.agente_id;
  return actual;
}

// The binary search relies on the byte order in which `cargar_epocas` fills the list.
bool ausente(const EpocasCanal& epocas, std::string_view agente) {
  return std::binary_search(epocas.agentes_ausentes.begin(), epocas.agentes_ausentes.end(), agente);
}

Resultado<std::string> resolver_vinculo(tl_db::Db& bd) {
  auto filas = bd.consultar("SELECT agente_id FROM lunvare_canal");
  if (!filas) {
    // A table that does not exist yet gets its own text, so the caller can tell a schema still to
    // be created from a real database error.
    if (tl_db::falta_tabla(bd, filas.error(), "lunvare_canal")) return fallo("sin esquema todavía");
    return fallo("vínculo: " + filas.error());
  }
  std::vector<std::string> agentes;
  for (const auto& f : *filas) {
    auto it = f.find("agente_id");
    // A row without a text agent is skipped: it counts neither as a link nor towards the ambiguity
    // check below.
    if (it != f.end() && it->is_string()) agentes.push_back(it->get<std::string>());
  }
  if (agentes.empty()) return fallo("sin canal vinculado");
  if (agentes.size() > 1)
    return fallo("vínculo de canal ambiguo: " + std::to_string(agentes.size()) + " filas");
  auto ok = disponible(bd, agentes[0]);
  if (!ok) return fallo("agente: " + ok.error());
  if (!*ok) return fallo("el agente vinculado no está disponible: " + agentes[0]);
  return agentes[0];
}

// Works in two passes: the rows are split into open and closed epochs and the open one is checked
// against the linked agent, then one query finds which agents of closed epochs still have a row.
Resultado<EpocasCanal> cargar_epocas(tl_db::Db& bd, std::string_view agente_actual) {
  EpocasCanal epocas;
  auto filas =
      bd.consultar("SELECT agente_id, seq_hasta, estado FROM lunvare_canal_epoca ORDER BY epoca ASC");
  if (!filas) {
    if (tl_db::falta_tabla(bd, filas.error(), "lunvare_canal_epoca")) return epocas;
    return fallo("épocas: " + filas.error());
  }
  std::vector<std::string> abiertas;
  for (const auto& f : *filas) {
    auto agente = f.find("agente_id");
    if (agente == f.end() || !agente->is_string()) return fallo("una época sin agente");
    // Any other state, `por_cerrar` included, goes into the closed list. While such an epoch has
    // no bound, `dueno_de` credits it with every sequence that no earlier epoch takes.
    if (texto_o_vacio(f, "estado") == "abierta") {
      abiertas.push_back(agente->get<std::string>());
      continue;
    }
    EpocaCerrada e{std::nullopt, agente->get<std::string>()};
    auto hasta = f.find("seq_hasta");
    // A NULL, negative or non-integer bound stays absent, which `dueno_de` reads as unlimited.
    if (hasta != f.end()) {
      if (hasta->is_number_unsigned())
        e.seq_hasta = hasta->get<std::uint64_t>();
      else if (hasta->is_number_integer() && hasta->get<std::int64_t>() >= 0)
        e.seq_hasta = static_cast<std::uint64_t>(hasta->get<std::int64_t>());
    }
    epocas.cerradas.push_back(std::move(e));
  }
  // Having no open epoch at all passes both checks; only a different owner or a second open epoch
  // is refused.
  if (abiertas.size() == 1 && abiertas[0] != agente_actual)
    return fallo("el dueño corriente no es el de la época abierta: " + std::string(agente_actual) + " vs. " +
                 abiertas[0]);
  if (abiertas.size() > 1)
    return fallo("el diario del canal tiene más de una época abierta: " + std::to_string(abiertas.size()) +
                 " filas");
  if (epocas.cerradas.empty()) return epocas;

  std::vector<std::string> ids;
  for (const auto& e : epocas.cerradas) ids.push_back(e.agente_id);
  // `std::unique` drops only adjacent repeats, so the sort must come first; it also gives
  // `agentes_ausentes` its order.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Unlike `disponible`, this query ignores `is_active` and `deleted_at`: an agent in the trash
  // still counts as existing. Three distinct ids give the placeholders `?, ?, ?`.
  std::string sql = "SELECT id FROM lunvare_agentes WHERE id IN (";
  Json params = Json::array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    params.push_back(ids[i]);
  }
  sql += ")";
  auto existentes = bd.consultar(sql, params);
  if (!existentes) return fallo("agentes de época: " + existentes.error());
  for (const auto& id : ids) {
    bool visto = std::any_of(existentes->begin(), existentes->end(),
                             [&](const Json& f) { return texto_o_vacio(f, "id") == id; });
    if (!visto) epocas.agentes_ausentes.push_back(id);
  }
  return epocas;
}

namespace {

// Returns true only for a new row: a repeated (agent, key) pair hits the conflict clause, changes
// nothing and gives false. An empty `tipo` is stored as `notify`. The `replace` handler matters
// because `dump` would otherwise throw on invalid UTF-8.
Resultado<bool> guardar_aparte(tl_db::Db& bd, std::string_view agente, std::uint64_t seq, std::string_view clave,
                               std::string_view tipo, const Json& record, std::string_view motivo,
                               std::string_view ahora) {
  auto r = bd.ejecutar(
      "INSERT INTO lunvare_inbox_huerfano (agente_id, seq, clave, tipo, payload, motivo, recibido_en) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (agente_id, clave) DO NOTHING",
      Json::array({agente, seq, clave, tipo.empty() ? std::string_view("notify") : tipo,
                   record.dump(-1, ' ', false, Json::error_handler_t::replace), motivo, ahora}));
  if (!r) return fallo(r.error());
  return r->cambios == 1;
}

}  // namespace

Resultado<bool> poner_en_cuarentena(tl_db::Db& bd, std::string_view agente, std::uint64_t seq,
                                    std::string_view tipo, const Json& record, std::string_view ahora) {
  // Every kind is keyed within the epoch's agent, as the journal pass keys its records.
  auto r = guardar_aparte(bd, agente, seq, clave_evento(record, agente), tipo, record, kMotivoHuerfano, ahora);
  if (!r)
    return fallo("cuarentena de " + std::string(agente) + " en " + std::to_string(seq) + ": " + r.error());
  return r;
}

Resultado<bool> apartar_registro(tl_db::Db& bd, std::string_view agente, std::uint64_t seq, std::string_view tipo,
                                 const Json& record, std::string_view motivo, std::string_view ahora) {
  const std::string clave = std::to_string(seq) + ":" + clave_evento(record, agente);
  auto r = guardar_aparte(bd, agente, seq, clave, tipo, record, motivo, ahora);
  if (!r) return fallo("apartar " + std::to_string(seq) + " de " + std::string(agente) + ": " + r.error());
  // Logging only when a row was added keeps a record read again from being told twice. A `seq`
  // above INT64_MAX is logged as text, since the signed cast would turn it negative.
  if (*r)
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "registro_apartado",
                               {seq <= static_cast<std::uint64_t>(INT64_MAX)
                                    ? bitacora::entero("seq", static_cast<std::int64_t>(seq))
                                    : bitacora::texto("seq", std::to_string(seq)),
                                bitacora::texto("tipo", std::string(tipo)), bitacora::texto("motivo", std::string(motivo))});
  return r;
}

Resultado<std::optional<Relevo>> leer_relevo(tl_db::Db& bd) {
  auto filas = bd.consultar(
      "SELECT agente_id, agente_pendiente FROM lunvare_canal WHERE agente_pendiente IS NOT NULL AND "
      "agente_pendiente <> agente_id");
  if (!filas) {
    // The statement is fixed: the engine refuses it (SQLITE_ERROR) only while the table
    // or its hand-over column is not there yet.
    if (filas.error().codigo() == SQLITE_ERROR) return std::optional<Relevo>();
    return fallo("relevo: " + filas.error());
  }
  if (filas->empty()) return std::optional<Relevo>();
  const Json& f = (*filas)[0];
  return std::optional<Relevo>(Relevo{texto_o_vacio(f, "agente_id"), texto_o_vacio(f, "agente_pendiente")});
}

Resultado<std::optional<Relevo>> aplicar_relevo(tl_db::Db& bd, std::uint64_t seq, std::string_view ahora) {
  auto pedido = leer_relevo(bd);
  if (!pedido) return fallo(pedido.error());
  if (!*pedido) return std::optional<Relevo>();
  const auto& [anterior, nuevo] = **pedido;
  // Checked before anything is written, so an unavailable target leaves the epoch open and the
  // request pending for a later call.
  auto ok = disponible(bd, nuevo);
  if (!ok) return fallo("relevo: " + ok.error());
  if (!*ok) return std::optional<Relevo>();
  // The statement selects epochs by state, not by agent, so it must run before the link changes:
  // an epoch already opened for the new agent would match `abierta` as well.
  auto cierre = bd.ejecutar(std::string(kSellar) + "'abierta'", Json::array({seq, ahora}));
  if (!cierre) return fallo("cerrar la época del relevo: " + cierre.error());
  // SQL evaluates the right-hand sides on the old row, so `agente_id` receives the pending agent
  // even though the same statement clears it.
  auto cambio = bd.ejecutar(
      "UPDATE lunvare_canal SET agente_id = agente_pendiente, agente_pendiente = NULL, relevo_pedido_en = "
      "NULL, "
      "updated_at = ? WHERE agente_pendiente IS NOT NULL AND agente_pendiente <> agente_id",
      Json::array({ahora}));
  if (!cambio) return fallo("aplicar el relevo: " + cambio.error());
  // No row changed means the request was withdrawn after it was read, and no hand-over is
  // reported.
  if (cambio->cambios != 1) return std::optional<Relevo>();
  return std::optional<Relevo>(Relevo{anterior, nuevo});
}

Resultado<std::uint64_t> sellar_epoca(tl_db::Db& bd, std::uint64_t seq, std::string_view ahora) {
  // Having no epoch waiting is a success with a count of 0.
  auto r = bd.ejecutar(std::string(kSellar) + "'por_cerrar'", Json::array({seq, ahora}));
  if (!r) return fallo("sellar época: " + r.error());
  return r->cambios;
}

plataforma::Vacio subir_marca(tl_db::Db& bd, std::uint64_t seq) {
  if (seq == 0) return {};
  // The condition keeps the mark from going down: with 55 stored, a `seq` of 40 changes no row and
  // still succeeds.
  auto r = bd.ejecutar("UPDATE lunvare_canal SET seq_confirmado = ? WHERE seq_confirmado < ?",
                       Json::array({seq, seq}));
  if (!r) return fallo("marca de agua: " + r.error());
  return {};
}

}  // namespace canal
