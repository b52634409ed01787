#include "entrada/diario.h"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "canal/cliente.h"
#include "canal/propiedad.h"
#include "entrada/dedup.h"
#include "entrada/salida.h"

namespace aterrizaje {

using plataforma::fallo;
using plataforma::Resultado;

namespace {

std::string paso(std::string_view palabra, std::uint64_t seq, const std::string& causa) {
  return std::string(palabra) + " " + std::to_string(seq) + ": " + causa;
}

// Applies one record for `agente`; the failure text already names the step and seq.
plataforma::Vacio aplicar_registro(tl_db::Db& db, const canal::RegistroDiario& r, const std::string& agente,
                                   std::string_view ahora, const avisos::Notificador& avisador,
                                   const medio::BandejaMedios* bandeja, ResumenDiario& resumen) {
  if (r.tipo == "update") {
    auto cuentas = actualizacion::aplicar_actualizaciones(db, agente, r.record, ahora, avisador);
    if (!cuentas) return fallo(paso("actualizacion", r.seq, cuentas.error()));
    resumen.actualizaciones += *cuentas;
    return {};
  }
  if (r.tipo == "medio") {
    auto m = canal::leer_medio(r.record);
    if (!m) return fallo(paso("medio", r.seq, m.error()));
    if (bandeja == nullptr) return fallo(paso("medio", r.seq, std::string(kSinBandeja)));
    auto guardado = medio::guardar_entrante(*bandeja, db, agente, *m, ahora);
    if (!guardado) return fallo(paso("medio", r.seq, guardado.error()));
    ++resumen.medios;
    if (guardado->desenlace == medio::Desenlace::SinFila) ++resumen.medios_sin_fila;
    return {};
  }
  auto registro = dedup::registrar_entrante(db, agente, r.record, ahora, r.tipo == "append");
  if (!registro) return fallo(paso("evento", r.seq, registro.error()));
  bool eco = false;
  std::string clave;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        clave = v.clave;
        if constexpr (std::is_same_v<T, dedup::Insertada>) {
          ++resumen.insertadas;
        } else if constexpr (std::is_same_v<T, dedup::Descartada>) {
          ++resumen.descartadas;
          eco = v.eco;
        } else {
          ++resumen.duplicadas;
          eco = v.eco;
        }
      },
      *registro);
  if (eco && !clave.starts_with("h_")) {
    auto enviado = salida::marcar_enviado(db, agente, clave, ahora);
    if (!enviado) return fallo(paso("eco", r.seq, enviado.error()));
    if (*enviado) ++resumen.ecos_confirmados;
  }
  return {};
}

}  // namespace

Resultado<ResumenDiario> aplicar_eventos(tl_db::Db& db, const canal::DiarioCanal& diario,
                                         std::string_view agente_id, std::string_view ahora,
                                         const avisos::Notificador& avisador,
                                         const medio::BandejaMedios* bandeja) {
  auto lote = diario.leer_eventos();
  if (!lote) return fallo(lote.error());
  std::uint64_t alto = 0;
  for (const auto& r : *lote) alto = std::max(alto, r.seq);
  auto epocas = canal::cargar_epocas(db, agente_id);
  if (!epocas) return fallo(epocas.error());

  const std::string vinculado(agente_id);
  ResumenDiario resumen;
  resumen.registros = lote->size();
  std::optional<std::uint64_t> ultimo_hecho;
  std::optional<std::string> fallo_registro;
  for (const auto& r : *lote) {
    const std::string& dueno = canal::dueno_de(*epocas, r.seq, vinculado);
    if (canal::ausente(*epocas, dueno)) {
      auto q = canal::poner_en_cuarentena(db, dueno, r.seq, r.tipo, r.record, ahora);
      if (!q) {
        fallo_registro = paso("huérfano", r.seq, q.error());
        break;
      }
      ++resumen.en_cuarentena;
      ultimo_hecho = r.seq;
      continue;
    }
    if (dueno != vinculado) ++resumen.de_otro_agente;
    if (auto hecho = aplicar_registro(db, r, dueno, ahora, avisador, bandeja, resumen); !hecho) {
      fallo_registro = hecho.error();
      break;
    }
    ultimo_hecho = r.seq;
  }

  if (ultimo_hecho) {
    if (auto c = diario.confirmar_hasta(*ultimo_hecho); !c) return fallo(c.error());
    if (auto m = canal::subir_marca(db, *ultimo_hecho); !m) return fallo(m.error());
    resumen.confirmado_hasta = *ultimo_hecho;
  }
  if (auto s = canal::sellar_epoca(db, alto, ahora); !s) return fallo(s.error());
  if (fallo_registro) return fallo(*fallo_registro);
  if (auto h = canal::aplicar_relevo(db, alto, ahora); !h) return fallo(h.error());
  return resumen;
}

}  // namespace aterrizaje
