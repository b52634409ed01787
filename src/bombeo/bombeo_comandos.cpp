// The bodies of the three channel commands: pairing QR, starting pairing, link state.
#include "bombeo/bombeo.h"
#include "canal/qr.h"

namespace bombeo {

using nlohmann::json;

// An empty `estado` means the daemon gave no usable answer, and the page sees it as "desconocido".
json qr_a_json(const std::optional<canal::EstadoQr>& estado) {
  if (!estado) return {{"estado", "desconocido"}};
  switch (estado->tipo) {
    case canal::EstadoQr::Tipo::Vigente: {
      // The client has already rendered the pairing text.
      const auto& matriz = estado->matriz;
      // Sent as one flat array of booleans in the matrix's own order, with `lado` beside it.
      json modulos = json::array();
      for (bool m : matriz.modulos) modulos.push_back(m);
      return {{"estado", "vigente"},
              {"lado", matriz.lado},
              {"modulos", std::move(modulos)},
              {"n", estado->n},
              {"venceEnMs", estado->vence_en_ms}};
    }
    case canal::EstadoQr::Tipo::Expirado: return {{"estado", "expirado"}, {"n", estado->n}};
    case canal::EstadoQr::Tipo::Vinculado: return {{"estado", "vinculado"}};
    case canal::EstadoQr::Tipo::Ninguno:
      // The key `motivo` is present even without a reason, as null.
      return {{"estado", "ninguno"}, {"motivo", estado->motivo ? json(*estado->motivo) : json(nullptr)}};
    case canal::EstadoQr::Tipo::NoConecta: return {{"estado", "no_conecta"}};
  }
  return {{"estado", "desconocido"}};
}

json responder_qr(Servicio* s) {
  if (s == nullptr || !s->canal) return {{"estado", "ninguno"}, {"motivo", nullptr}};
  return qr_a_json(canal::con_daemon(*s->canal, canal::pedir_qr));
}

// Unlike `responder_qr`, this first tries to start a daemon. A failed start is dropped here, and
// the answer comes from the request that follows.
json responder_vincular(Servicio* s) {
  if (s == nullptr || !s->canal) return {{"estado", "ninguno"}, {"motivo", nullptr}};
  (void)asegurar_canal(*s->canal);
  return qr_a_json(canal::con_daemon(*s->canal, canal::vincular));
}

// `vinculado` has three values: true, false, and null when the link state cannot be told.
json responder_estado(Servicio* s) {
  if (s == nullptr || !s->canal) return {{"vinculado", nullptr}};
  auto r = canal::con_daemon(*s->canal, canal::pedir_qr);
  if (!r) return {{"vinculado", nullptr}};
  switch (r->tipo) {
    case canal::EstadoQr::Tipo::Vinculado: return {{"vinculado", true}};
    case canal::EstadoQr::Tipo::Ninguno:
      // "Ninguno" is ambiguous, so the daemon is checked: a live one means not linked. With none
      // running, a saved session gives null, since nobody can confirm it, and no session gives
      // false.
      if (canal::daemon_vivo(*s->canal)) return {{"vinculado", false}};
      if (canal::hay_sesion(*s->canal)) return {{"vinculado", nullptr}};
      return {{"vinculado", false}};
    default: return {{"vinculado", false}};
  }
}

}  // namespace bombeo
