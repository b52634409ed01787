#include "entrada/aterrizaje_diario.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>
#include <variant>

#include "almacen/bitacora.h"
#include "almacen/db.h"
#include "canal/clave_evento.h"
#include "canal/cliente.h"
#include "canal/propiedad.h"
#include "entrada/dedup.h"
#include "entrada/inbound.h"
#include "entrada/salida.h"

namespace aterrizaje {

using plataforma::fallo;
using plataforma::Resultado;
using tl_db::Json;

namespace {

std::string paso(std::string_view palabra, std::uint64_t seq, const std::string& causa) {
  return std::string(palabra) + " " + std::to_string(seq) + ": " + causa;
}

// The same, keeping whether the failure is definitive.
plataforma::Fallo paso(std::string_view palabra, std::uint64_t seq, const plataforma::Fallo& causa) {
  return causa.con_texto(paso(palabra, seq, static_cast<const std::string&>(causa)));
}

// The word a record's failures begin with, by its kind.
std::string_view palabra_de(const std::string& tipo) {
  if (tipo == "update") return "actualizacion";
  if (tipo == "medio") return "medio";
  return "evento";
}

// A record that can never apply: kept whole beside the orphans with the text that
// refused it, and told in the event log the first time (`canal::apartar_registro`).
plataforma::Vacio apartar(tl_db::Db& bd, const std::string& agente, const canal::RegistroDiario& r,
                          const std::string& motivo, std::string_view ahora) {
  auto a = canal::apartar_registro(bd, agente, r.seq, r.tipo, r.record, motivo, ahora);
  if (!a) return fallo(paso(palabra_de(r.tipo), r.seq, a.error()));
  return {};
}

// Where the message of an update that found none stands.
//   - a later record of this batch carries it, or its inbox row waits for landing
//     (received within kEsperaMaximaS): the update waits for it;
//   - its inbox row was given up ('failed'), or waited past the bound: the update is
//     dropped with a log line;
//   - no inbox row (an own send, a message never seen), or one deliberately never
//     landed ('discarded'): counted as without a stored message.
Resultado<actualizacion::SinMensaje> destino_de(tl_db::Db& bd, const std::string& agente, const std::string& id,
                                                const std::vector<std::string>& claves_siguientes,
                                                std::string_view ahora) {
  using actualizacion::SinMensaje;
  for (const auto& c : claves_siguientes)
    if (c == id) return SinMensaje::Esperar;
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT estado, received_at FROM lunvare_inbox WHERE agente_id = ? AND "
                                 "provider_event_id = ?",
                                 Json::array({agente, id}));
  if (!filas) return fallo("inbox de " + id + ": " + filas.error());
  if (filas->empty()) return SinMensaje::Contar;
  const Json& f = (*filas)[0];
  const std::string estado = f.value("estado", "");
  std::string motivo;
  if (estado == "pending" || estado == "processing") {
    auto corte = db::ahora(bd, ahora, -kEsperaMaximaS);
    if (!corte) return fallo(corte.error());
    const Json* recibido = f.contains("received_at") ? &f["received_at"] : nullptr;
    if (recibido != nullptr && recibido->is_string() && recibido->get<std::string>() >= *corte)
      return SinMensaje::Esperar;
    motivo = "su mensaje no aterrizó a tiempo";
  } else if (estado == "failed") {
    motivo = "su mensaje no pudo aterrizar";
  } else {
    return SinMensaje::Contar;
  }
  bitacora::registrar_evento(bitacora::Nivel::AVISO, "actualizacion_sin_mensaje",
                             {bitacora::texto("motivo", motivo), bitacora::texto("estado", estado)});
  return SinMensaje::Contar;
}

// Whether the row filed under a medium's id is its message's: the same sender's (when
// the medium's record names its sender, as its message's key), and a message that
// carries a file. Nothing when it is, else why not.
std::optional<std::string> objecion_a_la_fila(const Json& registro, const medio::FilaMedio& fila) {
  const Json guardado = Json::parse(fila.payload, nullptr, false);
  if (guardado.is_discarded()) return "su fila guarda un mensaje que no se puede leer";
  const Json* clave = inbound::miembro(registro, "key");
  const bool nombra_remitente = clave != nullptr && clave->is_object() &&
                                (clave->contains("remoteJid") || clave->contains("participant") ||
                                 clave->contains("fromMe"));
  if (nombra_remitente && !dedup::mismo_remitente(guardado, registro))
    return std::string("el mensaje guardado con ese id es de otro remitente");
  const std::string tipo = inbound::leer_evento(guardado).tipo;
  if (!inbound::lleva_archivo(tipo)) return "el mensaje es de tipo " + tipo + " y no lleva archivo";
  return std::nullopt;
}

// Applies one record for `agente`; the failure text already names the step and seq.
// `siguientes` are the event keys of the batch's later message records. Sets
// `espera` when an update of the record waits for its message.
plataforma::Vacio aplicar_registro(tl_db::Db& bd, const canal::RegistroDiario& r, const std::string& agente,
                                   std::string_view ahora, const avisos::Notificador& avisador,
                                   const medio::BandejaMedios* bandeja, const std::vector<std::string>& siguientes,
                                   ResumenDiario& resumen, bool& espera) {
  if (r.tipo == "update") {
    const actualizacion::DestinoSinMensaje destino =
        [&](const actualizacion::Actualizacion& a, const Json& u) -> Resultado<actualizacion::SinMensaje> {
      if (a.estado == "failed") {
        const Json* m = u.contains("motivo") ? &u["motivo"] : nullptr;
        const std::string motivo = m != nullptr && m->is_string() ? m->get<std::string>() : "sin motivo";
        auto tardio = salida::marcar_fallo_tardio(bd, agente, *a.id, motivo, ahora);
        if (!tardio) return fallo(tardio.error());
        if (*tardio) {
          avisador.avisar_actualizado((*tardio)->conversacion_id, (*tardio)->mensaje_id);
          return actualizacion::SinMensaje::Atendida;
        }
      }
      return destino_de(bd, agente, *a.id, siguientes, ahora);
    };
    auto cuentas = actualizacion::aplicar_actualizaciones(bd, agente, r.record, ahora, avisador, destino);
    if (!cuentas) return fallo(paso("actualizacion", r.seq, cuentas.error()));
    resumen.actualizaciones += *cuentas;
    espera = cuentas->en_espera > 0;
    return {};
  }
  if (r.tipo == "medio") {
    auto m = canal::leer_medio(r.record);
    if (!m) return fallo(paso("medio", r.seq, m.error()));
    if (bandeja == nullptr) return fallo(paso("medio", r.seq, std::string(kSinBandeja)));  // can pass
    auto guardado = medio::guardar_entrante(*bandeja, bd, agente, *m, ahora, [&](const medio::FilaMedio& f) {
      return objecion_a_la_fila(r.record, f);
    });
    if (!guardado) return fallo(paso("medio", r.seq, guardado.error()));
    ++resumen.medios;
    if (guardado->desenlace == medio::Desenlace::SinFila) ++resumen.medios_sin_fila;
    return {};
  }
  auto registro = dedup::registrar_entrante(bd, agente, r.record, ahora, r.tipo == "append");
  if (!registro) return fallo(paso("evento", r.seq, registro.error()));
  bool eco = false;
  std::string clave;
  std::optional<std::string> ajena;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        clave = v.clave;
        if constexpr (std::is_same_v<T, dedup::Insertada>) {
          ++resumen.insertadas;
        } else if constexpr (std::is_same_v<T, dedup::Descartada>) {
          ++resumen.descartadas;
          eco = v.eco;
        } else if constexpr (std::is_same_v<T, dedup::Duplicada>) {
          ++resumen.duplicadas;
          eco = v.eco;
        } else {
          static_assert(std::is_same_v<T, dedup::Ajena>);
          ajena = v.motivo;
          eco = v.eco;
        }
      },
      *registro);
  // Another sender's message holds the key: this one is set aside where it can be seen,
  // and the first stays as it was.
  if (ajena) {
    if (auto a = apartar(bd, agente, r, paso("evento", r.seq, *ajena), ahora); !a) return fallo(a.error());
    ++resumen.apartados;
  }
  // Only a record with its own WhatsApp id can be the echo of a send; a digest key
  // never confirms anything, and a sender's id is never judged by its first letters.
  if (eco && canal::id_whatsapp(r.record)) {
    auto enviado = salida::marcar_enviado(bd, agente, clave, ahora);
    if (!enviado) return fallo(paso("eco", r.seq, enviado.error()));
    if (*enviado) {
      avisador.avisar_actualizado((*enviado)->conversacion_id, (*enviado)->mensaje_id);
      ++resumen.ecos_confirmados;
    }
  }
  return {};
}

}  // namespace

Resultado<ResumenDiario> aplicar_eventos(tl_db::Db& bd, const canal::DiarioCanal& diario,
                                         std::string_view agente_id, std::string_view ahora,
                                         const avisos::Notificador& avisador,
                                         const medio::BandejaMedios* bandeja) {
  auto lote = diario.leer_eventos();
  if (!lote) return fallo(lote.error());
  std::uint64_t alto = 0;
  for (const auto& r : *lote) alto = std::max(alto, r.seq);
  auto epocas = canal::cargar_epocas(bd, agente_id);
  if (!epocas) return fallo(epocas.error());

  const std::string vinculado(agente_id);
  ResumenDiario resumen;
  resumen.registros = lote->size();
  // The event keys of the batch's message records, for updates that come before (or
  // in the same batch as) their message.
  std::vector<std::string> claves(lote->size());
  for (std::size_t i = 0; i < lote->size(); ++i) {
    const auto& r = (*lote)[i];
    if (r.tipo != "update" && r.tipo != "medio")
      claves[i] = canal::clave_evento(r.record, canal::dueno_de(*epocas, r.seq, vinculado));
  }
  std::optional<std::uint64_t> ultimo_hecho;
  std::optional<std::string> fallo_registro;
  // Once a record waits for its message, the acknowledgement stops before it: the
  // records after it are applied now and again when it comes back (a repeat is
  // harmless), and it is applied once its message has landed.
  bool en_espera = false;
  for (std::size_t i = 0; i < lote->size(); ++i) {
    const auto& r = (*lote)[i];
    const std::string& dueno = canal::dueno_de(*epocas, r.seq, vinculado);
    if (!r.rechazo.empty()) {
      // Refused as it was read: nothing of it can be applied, for any agent.
      if (auto a = apartar(bd, dueno, r, paso(palabra_de(r.tipo), r.seq, r.rechazo), ahora); !a) {
        fallo_registro = a.error();
        break;
      }
      ++resumen.apartados;
      if (!en_espera) ultimo_hecho = r.seq;
      continue;
    }
    if (canal::ausente(*epocas, dueno)) {
      auto q = canal::poner_en_cuarentena(bd, dueno, r.seq, r.tipo, r.record, ahora);
      if (!q) {
        fallo_registro = paso("huérfano", r.seq, q.error());
        break;
      }
      ++resumen.en_cuarentena;
      if (!en_espera) ultimo_hecho = r.seq;
      continue;
    }
    if (dueno != vinculado) ++resumen.de_otro_agente;
    const std::vector<std::string> siguientes(claves.begin() + static_cast<std::ptrdiff_t>(i) + 1, claves.end());
    bool espera = false;
    if (auto hecho = aplicar_registro(bd, r, dueno, ahora, avisador, bandeja, siguientes, resumen, espera); !hecho) {
      if (!hecho.error().definitivo()) {
        fallo_registro = hecho.error();
        break;
      }
      if (auto a = apartar(bd, dueno, r, hecho.error(), ahora); !a) {
        fallo_registro = a.error();
        break;
      }
      ++resumen.apartados;
      if (!en_espera) ultimo_hecho = r.seq;
      continue;
    }
    if (espera) {
      ++resumen.en_espera;
      en_espera = true;
    }
    if (!en_espera) ultimo_hecho = r.seq;
  }

  if (ultimo_hecho) {
    if (auto c = diario.confirmar_hasta(*ultimo_hecho); !c) return fallo(c.error());
    if (auto m = canal::subir_marca(bd, *ultimo_hecho); !m) return fallo(m.error());
    resumen.confirmado_hasta = *ultimo_hecho;
  }
  if (auto s = canal::sellar_epoca(bd, alto, ahora); !s) return fallo(s.error());
  if (fallo_registro) return fallo(*fallo_registro);
  if (auto h = canal::aplicar_relevo(bd, alto, ahora); !h) return fallo(h.error());
  return resumen;
}

}  // namespace aterrizaje
