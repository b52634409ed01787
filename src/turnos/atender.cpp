/*
 * Answers a contact's pending messages in passes, each of which claims the conversation, waits for
 * the burst to settle, has `generar` produce the reply and marks the answered rows as covered.
 * `Atencion` holds the arguments and the running summary, and `correr` repeats `pasada` until one
 * ends in success or failure. Once a pass holds the claim, each of its exits must go through one
 * of the release helpers. The conversation's state is read before the wait, after it and after
 * generation, so a change of mode or sequence ends the work without covering rows.
 */
#include "turnos/atender.h"

#include <algorithm>

#include "turnos/asentar.h"

namespace orden {

using plataforma::fallo;
using plataforma::Resultado;

namespace {

// One pass over a claimed conversation: what a pass ends with and what the call then
// does.
struct Salida {
  // `exito` ends the call with the summary, even if no turn was run; `otra_pasada` starts again
  // from the claim.
  enum Tipo { exito, falla, otra_pasada } tipo = exito;
  std::string texto;  // the failure, for `falla`
};

class Atencion {
 public:
  Atencion(tl_db::Db& bd, cola::Reloj& reloj, motor::Cancelaciones& registro, std::string_view agente_id,
           std::string_view conversacion_id, std::string_view remote_jid, std::string_view owner,
           std::string_view since, const Generar& generar)
      : bd_(bd),
        reloj_(reloj),
        registro_(registro),
        agente_(agente_id),
        conversacion_(conversacion_id),
        jid_(remote_jid),
        owner_(owner),
        since_(since),
        generar_(generar) {}

  // The summary adds up over the passes and is dropped when one fails.
  Resultado<ResumenAtencion> correr() {
    for (;;) {
      Salida s = pasada();
      if (s.tipo == Salida::exito) return resumen_;
      if (s.tipo == Salida::falla) return fallo(std::move(s.texto));
    }
  }

 private:
  Salida exito() { return {Salida::exito, {}}; }
  Salida falla(std::string texto) { return {Salida::falla, std::move(texto)}; }

  // Releases the claim after a failure. The release's own failure wins only where the
  // first failure came from a reload of the settle wait or was a generation failure
  // the loop does not know.
  Salida soltar_tras(std::string primera, bool gana_liberar = false) {
    auto l = liberar(bd_, conversacion_, owner_);
    if (!l && gana_liberar) return falla(l.error());
    return falla(std::move(primera));
  }
  // Releases the claim; the release's failure is the outcome when it fails.
  Salida soltar_y(Salida siguiente) {
    auto l = liberar(bd_, conversacion_, owner_);
    if (!l) return falla(l.error());
    return siguiente;
  }
  Salida olvidar_y_soltar(Salida siguiente) {
    // The mark is cleared while the claim is still held; clearing it after the release could wipe
    // a mark meant for the next holder.
    registro_.olvidar_cancelada(conversacion_);
    return soltar_y(std::move(siguiente));
  }
  Salida rehacer() {
    ++resumen_.rehechos;
    return olvidar_y_soltar({Salida::otra_pasada, {}});
  }
  bool vigente(const Vigencia& v, std::int64_t seq0) const { return v.automatic && v.automatic_seq == seq0; }

  Salida pasada() {
    auto c = claim(bd_, conversacion_, owner_, since_);
    if (!c) return falla(c.error());
    // Without the claim this call does no work. It leaves a mark instead, which makes a pass that
    // finds it after generating compare its burst with the stored one.
    if (!*c) {
      registro_.marcar_cancelada(conversacion_);
      return exito();
    }

    auto inicial = cargar_rafaga(bd_, agente_, jid_);
    if (!inicial) return soltar_tras(inicial.error());
    if (inicial->empty()) return soltar_y(exito());

    auto v0 = vigencia(bd_, conversacion_);
    if (!v0) return soltar_tras(v0.error());
    // Only the sequence is kept here; `automatic` is first tested after the wait, by `vigente`.
    const std::int64_t seq0 = v0->automatic_seq;

    // The settle wait.
    const std::uint64_t inicio = cola::reloj_ahora_ms(reloj_);
    std::uint64_t ultimo_crecimiento = inicio;
    std::size_t ultimo_largo = inicial->size();
    // Stays true unless the loop breaks on quiet, and so records that the wait ended at its limit.
    bool al_limite = true;
    while (cola::transcurrido_ms(inicio, cola::reloj_ahora_ms(reloj_)) <= kLimiteEsperaMs) {
      cola::reloj_dormir_ms(reloj_, kPasoEsperaMs);
      auto r = cargar_rafaga(bd_, agente_, jid_);
      if (!r) return soltar_tras(r.error(), true);
      const std::uint64_t t = cola::reloj_ahora_ms(reloj_);
      // Only growth beyond the largest size seen restarts the quiet period. Going from 2 rows to 3
      // does; falling to 1 and returning to 3 does not.
      if (r->size() > ultimo_largo) {
        ultimo_largo = r->size();
        ultimo_crecimiento = t;
      } else if (cola::transcurrido_ms(ultimo_crecimiento, t) > kQuietudMs) {
        al_limite = false;
        break;
      }
    }

    // Loaded afresh, as rows may have changed since the last look. This burst is the one answered,
    // and its ids are the ones covered below.
    auto rafaga = cargar_rafaga(bd_, agente_, jid_);
    if (!rafaga) return soltar_tras(rafaga.error());
    resumen_.esperas.push_back({al_limite, rafaga->size()});

    auto v1 = vigencia(bd_, conversacion_);
    if (!v1) return soltar_tras(v1.error());
    if (!vigente(*v1, seq0)) return olvidar_y_soltar(exito());

    auto generado = generar_(*rafaga);
    if (!generado) {
      // These texts are compared whole, so `generar` must pass them on without a prefix. A changed
      // burst is redone; a handoff ends the call as a success.
      if (generado.error() == cola::kTextoRafaga) return rehacer();
      if (generado.error() == cola::kTextoHandoff) return olvidar_y_soltar(exito());
      return soltar_tras(generado.error(), true);
    }
    const std::string& turno = *generado;

    auto v2 = vigencia(bd_, conversacion_);
    if (!v2) return soltar_tras(v2.error());
    if (!vigente(*v2, seq0)) return olvidar_y_soltar(exito());

    const std::vector<std::string> ids = ids_de(*rafaga);
    // A mark alone does not discard the reply. The pass is redone only if the ids now differ, such
    // as {a, b} against {a, b, c}; otherwise it goes on to cover them.
    if (registro_.cancelada(conversacion_)) {
      auto otra = cargar_rafaga(bd_, agente_, jid_);
      if (!otra) return soltar_tras(otra.error());
      if (ids_de(*otra) != ids) return rehacer();
    }

    ++resumen_.turnos;
    // Covers just the ids that were answered, so rows that arrived during generation stay pending
    // and turn up in `resto`.
    auto cubiertas = cubrir(bd_, ids, turno, since_);
    if (!cubiertas) return soltar_tras(cubiertas.error());
    resumen_.cubiertas += *cubiertas;
    // The claim is given up here, which is why the failures below return directly without
    // releasing.
    if (Salida s = olvidar_y_soltar(exito()); s.tipo == Salida::falla) return s;

    // A count of 2 for 3 ids means one row was not covered by this call, so it is reported as a
    // failure although the claim is already released.
    if (*cubiertas != ids.size())
      return falla("cobertura parcial: " + std::to_string(*cubiertas) + " de " + std::to_string(ids.size()) +
                   " eventos; alguien más se hizo cargo");

    auto resto = cargar_rafaga(bd_, agente_, jid_);
    if (!resto) return falla(resto.error());
    if (resto->empty()) return exito();
    // Rows with new ids justify another pass. An id just covered that is still listed would bring
    // the same burst back without end, so it stops the call.
    for (const EventoRafaga& e : *resto)
      if (std::find(ids.begin(), ids.end(), e.id) != ids.end())
        return falla("el drenaje no avanza: el evento " + e.provider_event_id +
                     " ya fue cubierto y sigue en la ráfaga");
    return {Salida::otra_pasada, {}};
  }

  tl_db::Db& bd_;
  cola::Reloj& reloj_;
  motor::Cancelaciones& registro_;
  std::string agente_, conversacion_, jid_, owner_, since_;
  // Held by reference, unlike the copied strings, so the callable must outlive the object;
  // `atender_conversacion` meets this by running it within one expression.
  const Generar& generar_;
  ResumenAtencion resumen_;
};

}  // namespace

Resultado<ResumenAtencion> atender_conversacion(tl_db::Db& bd, cola::Reloj& reloj, motor::Cancelaciones& registro,
                                                std::string_view agente_id, std::string_view conversacion_id,
                                                std::string_view remote_jid, std::string_view owner,
                                                std::string_view since, const Generar& generar) {
  return Atencion(bd, reloj, registro, agente_id, conversacion_id, remote_jid, owner, since, generar).correr();
}

}  // namespace orden
