// The burst of a conversation (its customer rows still waiting for an answer), its
// order, and the cover of answered rows by the turn that answered them.
#include <algorithm>
#include <charconv>
#include <limits>

#include "entrada/inbound.h"
#include "plataforma/utf8.h"
#include "turnos/orden.h"

namespace orden {

using plataforma::fallo;

namespace {

// The rows of one agent and customer that no turn covered and intake did not give up
// on; its parameters come from `filtro_rafaga`.
constexpr std::string_view kFiltroRafaga =
    " FROM lunvare_inbox WHERE agente_id = ? AND remote_jid = ? AND from_me = 0 AND covered_by IS NULL "
    "AND estado NOT IN (?, ?) ORDER BY rowid";

Json filtro_rafaga(std::string_view agente_id, std::string_view remote_jid) {
  return Json::array({agente_id, remote_jid, "discarded", "failed"});
}

std::string texto_o_vacio(const Json& fila, const char* clave) {
  auto it = fila.find(clave);
  return it != fila.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::int64_t> marca_del_proveedor(const Json& valor) {
  if (valor.is_number_integer()) {
    // An unsigned value above the signed range is not a 64-bit signed time stamp.
    if (valor.is_number_unsigned() && valor.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
      return std::nullopt;
    return valor.get<std::int64_t>();
  }
  if (!valor.is_string()) return std::nullopt;
  std::string_view s = valor.get_ref<const std::string&>();
  const bool mas = !s.empty() && s.front() == '+';
  if (mas) s.remove_prefix(1);
  // from_chars reads a leading "-" itself; after a "+" only digits may follow.
  if (s.empty() || (mas && s.front() == '-')) return std::nullopt;
  std::int64_t n = 0;
  const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), n, 10);
  if (error != std::errc() || fin != s.data() + s.size()) return std::nullopt;
  return n;
}

EventoRafaga evento_de_fila(const Json& fila) {
  EventoRafaga e;
  if (auto it = fila.find("llegada"); it != fila.end() && it->is_number_integer()) e.llegada = it->get<std::int64_t>();
  e.id = texto_o_vacio(fila, "id");
  e.provider_event_id = texto_o_vacio(fila, "provider_event_id");
  if (auto it = fila.find("provider_timestamp"); it != fila.end()) e.provider_timestamp = marca_del_proveedor(*it);
  if (auto it = fila.find("payload"); it != fila.end() && it->is_string()) {
    Json p = Json::parse(it->get_ref<const std::string&>(), nullptr, /*allow_exceptions=*/false);
    if (!p.is_discarded()) e.payload = std::move(p);
  }
  if (!e.payload.is_null()) e.texto = inbound::leer_evento(e.payload).texto;
  return e;
}

void ordenar_rafaga(std::vector<EventoRafaga>& eventos) {
  std::vector<std::pair<std::int64_t, EventoRafaga>> con_clave;
  con_clave.reserve(eventos.size());
  std::int64_t llevada = std::numeric_limits<std::int64_t>::min();
  for (EventoRafaga& e : eventos) {
    if (e.provider_timestamp) llevada = *e.provider_timestamp;
    con_clave.emplace_back(llevada, std::move(e));
  }
  std::stable_sort(con_clave.begin(), con_clave.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < con_clave.size(); ++i) {
    eventos[i] = std::move(con_clave[i].second);
    eventos[i].posicion = i + 1;
  }
}

plataforma::Resultado<std::vector<EventoRafaga>> cargar_rafaga(tl_db::Db& bd, std::string_view agente_id,
                                                               std::string_view remote_jid) {
  auto filas = bd.consultar_como(
      tl_db::dueno_del_hilo(),
      "SELECT rowid AS llegada, id, provider_event_id, provider_timestamp, payload" + std::string(kFiltroRafaga),
      filtro_rafaga(agente_id, remote_jid));
  if (!filas) return fallo("rafaga: " + filas.error());
  std::vector<EventoRafaga> eventos;
  eventos.reserve(filas->size());
  for (const Json& f : *filas) eventos.push_back(evento_de_fila(f));
  ordenar_rafaga(eventos);
  return eventos;
}

plataforma::Resultado<std::vector<std::string>> ids_rafaga(sqlite3* conn, std::string_view agente_id,
                                                           std::string_view remote_jid) {
  auto filas = tl_db::consultar(conn, "SELECT id" + std::string(kFiltroRafaga), filtro_rafaga(agente_id, remote_jid));
  if (!filas) return fallo("ráfaga pendiente: " + filas.error());
  std::vector<std::string> ids;
  for (const Json& f : *filas)
    if (auto it = f.find("id"); it != f.end() && it->is_string()) ids.push_back(it->get<std::string>());
  return ids;
}

plataforma::Resultado<std::uint64_t> cubrir_tx(sqlite3* conn, const std::vector<std::string>& ids,
                                               std::string_view turno, std::string_view ahora) {
  std::uint64_t cubiertas = 0;
  for (const std::string& id : ids) {
    // `covered_by IS NULL`: a row answered already keeps its turn and its time.
    auto r = tl_db::ejecutar(conn,
                             "UPDATE lunvare_inbox SET covered_by = ?, updated_at = ? WHERE id = ? AND covered_by IS NULL",
                             Json::array({turno, ahora, id}));
    if (!r) return fallo("cubrir: " + r.error());
    cubiertas += r->cambios;
  }
  return cubiertas;
}

plataforma::Resultado<std::uint64_t> cubrir(tl_db::Db& bd, const std::vector<std::string>& ids,
                                            std::string_view turno, std::string_view ahora) {
  if (ids.empty()) return 0;
  if (plataforma::recortar_blancos(plataforma::utf8_reparado(turno)).empty())
    return fallo("cubrir sin turno: el vínculo causal necesita a quién apuntar");
  return bd.transaccion(tl_db::dueno_del_hilo(),
                        [&](sqlite3* conn) { return cubrir_tx(conn, ids, turno, ahora); });
}

std::vector<std::string> ids_de(const std::vector<EventoRafaga>& rafaga) {
  std::vector<std::string> ids;
  ids.reserve(rafaga.size());
  for (const auto& e : rafaga) ids.push_back(e.id);
  return ids;
}

}  // namespace orden
