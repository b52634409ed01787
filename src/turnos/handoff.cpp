/*
 * Hands a conversation to a person by opening a row in `lunvare_handoff` and switching `automatic`
 * off. It is reached two ways: `detectar_marcador` pulls the internal note out of a reply and
 * `derivar_del_agente` acts on it, or `derivar_por_validador` acts when nothing is left to send.
 * Both end in `abrir_handoff`, which prepares the id and the motivo and leaves the writes to
 * `abrir_handoff_tx`. The agent's path also settles a customer notice, and must do so before the
 * opening.
 */
#include "turnos/handoff.h"

#include <string>
#include <utility>
#include <vector>

#include "almacen/bitacora.h"
#include "plataforma/bytes.h"
#include "plataforma/utf8.h"

namespace handoff {

using plataforma::fallo;
using tl_db::Json;

namespace {

// Repairs before trimming, so the trim walks well-formed UTF-8, and returns an owned copy that
// outlives the local `valido`.
std::string recortado(std::string_view texto) {
  const std::string valido = plataforma::utf8_reparado(texto);
  return std::string(plataforma::recortar_blancos(valido));
}

// Keeps the notices of a settle until the hand-over that follows it has committed as
// well: the page reads the conversation's list row when it hears of the notice
// message, and that row must already say the conversation is manual.
class AvisosRetenidos final : public avisos::Notificador {
 public:
  // The ids arrive as views, so they are copied: they are used again only in `soltar`, after the
  // settle has returned.
  void avisar_actualizado(std::string_view conversacion_id, std::string_view mensaje_id) const override {
    retenidos_.push_back({true, std::string(conversacion_id), std::string(mensaje_id)});
  }
  void avisar_mensaje(std::string_view conversacion_id, std::string_view mensaje_id) const override {
    retenidos_.push_back({false, std::string(conversacion_id), std::string(mensaje_id)});
  }
  // Hands what was kept, in its order, to `destino` (may be null).
  void soltar(const avisos::Notificador* destino) const {
    if (destino != nullptr) {
      // Replayed in arrival order. With a null `destino` the notices are dropped, and the list is
      // emptied either way, so a second call announces nothing twice.
      for (const Retenido& r : retenidos_) {
        if (r.actualizado) {
          destino->avisar_actualizado(r.conversacion_id, r.mensaje_id);
        } else {
          destino->avisar_mensaje(r.conversacion_id, r.mensaje_id);
        }
      }
    }
    retenidos_.clear();
  }

 private:
  struct Retenido {
    bool actualizado;
    std::string conversacion_id, mensaje_id;
  };
  // Mutable because the notifier's methods are const. There is no lock: one object serves one
  // `derivar_del_agente` call.
  mutable std::vector<Retenido> retenidos_;
};

}  // namespace

// Skips leading blanks one code point at a time: `siguiente` runs ahead and `pos` follows only
// past a blank, so it stops on the first visible character. For "  [PASAR_A_HUMANO] pide factura"
// `pos` is 2, the 16-byte marker matches there and "pide factura" is returned. A bare marker gives
// an empty string, which is still a hand-over, unlike nullopt.
std::optional<std::string> detectar_marcador(std::string_view respuesta) {
  const std::string texto = plataforma::utf8_reparado(respuesta);
  std::size_t pos = 0;
  while (pos < texto.size()) {
    std::size_t siguiente = pos;
    if (!plataforma::es_blanco_unicode(plataforma::utf8_siguiente(texto, siguiente))) break;
    pos = siguiente;
  }
  // `pos` never passes the end, so the subtraction cannot wrap; an all-blank reply leaves 0 bytes
  // and stops here. The match is exact, case included.
  if (texto.size() - pos < kMarcador.size() || texto.compare(pos, kMarcador.size(), kMarcador) != 0) {
    return std::nullopt;
  }
  return std::string(plataforma::recortar_blancos(std::string_view(texto).substr(pos + kMarcador.size())));
}

plataforma::Resultado<std::string> mensaje_derivacion(tl_db::Db& bd, std::string_view agente_id) {
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT send_to_human_message FROM lunvare_agente_config WHERE agente_id = ?",
                                 Json::array({agente_id}));
  if (!filas) return fallo("config de derivación: " + filas.error());
  // No config row, a NULL and a non-text value all mean "no notice"; only a failed query is a
  // failure.
  if (filas->empty()) return std::string();
  const Json v = (*filas)[0].value("send_to_human_message", Json());
  return v.is_string() ? recortado(v.get<std::string>()) : std::string();
}

plataforma::Resultado<Apertura> abrir_handoff(tl_db::Db& bd, std::string_view agente_id,
                                              std::string_view conversacion_id,
                                              const std::optional<std::string>& mensaje_id, std::string_view origen,
                                              std::string_view motivo, std::string_view ahora) {
  const std::string azar = plataforma::nuevo_id();
  // A short id is refused, not used, so each id handed to the transaction is "ho_" plus 24
  // characters.
  if (azar.size() < 24) return fallo("sin azar del sistema: el handoff no se abre");
  const std::string id = "ho_" + azar.substr(0, 24);
  const std::string valido = plataforma::utf8_reparado(motivo);
  // The cut counts characters, not bytes, so an accented letter is never split; 500 of them may
  // take more than 500 bytes.
  const std::string cortado(plataforma::utf8_prefijo(valido, kMotivoMaxCaracteres));
  return bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* conn) {
    return abrir_handoff_tx(conn, id, agente_id, conversacion_id, mensaje_id, origen, cortado, ahora);
  });
}

plataforma::Resultado<Apertura> abrir_handoff_tx(sqlite3* conn, std::string_view handoff_id,
                                                 std::string_view agente_id, std::string_view conversacion_id,
                                                 const std::optional<std::string>& mensaje_id,
                                                 std::string_view origen, std::string_view motivo,
                                                 std::string_view ahora) {
  // The conflict target covers open rows only: a resolved hand-over does not stop a new one, while
  // an open one turns the INSERT into a no-op and keeps its own origen and motivo.
  auto insertado = tl_db::ejecutar(
      conn,
      "INSERT INTO lunvare_handoff (id, conversacion_id, agente_id, origen, motivo, mensaje_id, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (conversacion_id) WHERE resolved_at IS NULL DO NOTHING",
      Json::array({handoff_id, conversacion_id, agente_id, origen, motivo, mensaje_id ? Json(*mensaje_id) : Json(),
                   ahora, ahora}));
  if (!insertado) return fallo("abrir handoff: " + insertado.error());

  // DO NOTHING is not an error, so the open row is read back to learn whether it is the new one or
  // an earlier one.
  auto vivo = tl_db::consultar(conn,
                               "SELECT id, motivo FROM lunvare_handoff WHERE conversacion_id = ? AND resolved_at IS NULL",
                               Json::array({conversacion_id}));
  if (!vivo) return fallo("handoff vivo: " + vivo.error());
  if (vivo->empty()) return fallo("el handoff no quedó abierto tras el INSERT");

  // A conversation that is already manual matches no row and keeps its `updated_at`; zero changed
  // rows is not a failure.
  auto apagado = tl_db::ejecutar(conn,
                                 "UPDATE lunvare_conversaciones SET automatic = 0, updated_at = ? "
                                 "WHERE id = ? AND agente_id = ? AND automatic = 1",
                                 Json::array({ahora, conversacion_id, agente_id}));
  if (!apagado) return fallo("apagar la IA: " + apagado.error());

  const Json& fila = (*vivo)[0];
  const Json id = fila.value("id", Json());
  const Json guardado = fila.value("motivo", Json());
  Apertura a;
  a.id = id.is_string() ? id.get<std::string>() : std::string();
  a.motivo = guardado.is_string() ? guardado.get<std::string>() : std::string(motivo);
  // Only this call knows `handoff_id`, so finding it in the open row proves the INSERT took
  // effect.
  a.creada = a.id == handoff_id;
  return a;
}

plataforma::Resultado<std::string> derivar_del_agente(tl_db::Db& bd, std::string_view agente_id,
                                                      std::string_view conversacion_id, std::string_view resto,
                                                      std::string_view turno, std::string_view ahora,
                                                      const cola::GuardaRafaga& guarda,
                                                      const avisos::Notificador* avisador) {
  const std::string motivo = resto.empty() ? std::string(kMotivoAgente) : std::string(resto);
  // A failed lookup leaves before anything is settled or opened.
  auto aviso = mensaje_derivacion(bd, agente_id);
  if (!aviso) return fallo(aviso.error());

  // Stands as the result when there is no notice; a settle, good or bad, replaces it.
  plataforma::Resultado<std::string> resultado = fallo(std::string(cola::kTextoHandoff));
  const AvisosRetenidos retenidos;
  if (!aviso->empty()) {
    // Settled before the opening because switching `automatic` off raises `automatic_seq`, which
    // would make this settle fail its check. It gets `retenidos`, not `avisador`, so nothing is
    // announced yet.
    auto asentado = cola::asentar(bd, agente_id, conversacion_id, *aviso, turno, ahora, guarda, &retenidos);
    if (asentado) {
      resultado = std::string(turno);
    } else {
      resultado = fallo(asentado.error());
    }
  }
  // Runs even after a failed settle: the agent asked for a person whether or not the customer got
  // the notice.
  auto abierto = abrir_handoff(bd, agente_id, conversacion_id, std::nullopt, kOrigenAgente, motivo, ahora);
  // The settled notice is committed whatever the opening gave: it is announced either way.
  retenidos.soltar(avisador);
  // A failed opening outranks the settle's result, even a turn key.
  if (!abierto) return fallo(abierto.error());
  // `con_aviso` says that a notice was configured, not that it was settled.
  bitacora::registrar_evento(bitacora::Nivel::INFO, "handoff_del_agente", {bitacora::booleano("con_aviso", !aviso->empty())});
  return resultado;
}

plataforma::Vacio derivar_por_validador(tl_db::Db& bd, std::string_view agente_id, std::string_view conversacion_id,
                                        std::string_view ahora) {
  auto abierto = abrir_handoff(bd, agente_id, conversacion_id, std::nullopt, kOrigenValidador, kMotivoValidador, ahora);
  if (!abierto) return fallo(abierto.error());
  // Success is reported as a failure text too, so the caller cannot take the turn for a settled
  // reply.
  return fallo(std::string(cola::kTextoHandoff));
}

}  // namespace handoff
