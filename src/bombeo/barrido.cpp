/*
 * Recovers inbox rows stuck in processing, prunes old finished ones and reports the outcome as
 * counts. `barrer` is the entry for a pump cycle: counters in `EstadoBarrido` decide whether a
 * call does the start-up work, a periodic sweep or nothing, and `rescatar_inbox` then runs the
 * SQL. Cut-off times come from `hora_desplazada`, which leaves the date arithmetic to the
 * database; they are compared as text, so stored times must share its format. Errors travel up as
 * texts as far as `barrer`, which replaces them with an empty report.
 */
#include "bombeo/barrido.h"

#include <unistd.h>

#include <cerrno>

#include "almacen/bitacora.h"
#include "entrada/salida.h"
#include "plataforma/archivo.h"
#include "plataforma/directorio.h"
#include "turnos/orden.h"

namespace bombeo {

using plataforma::fallo;
using plataforma::Resultado;
using tl_db::Json;

namespace {

std::int64_t n(std::uint64_t v) { return static_cast<std::int64_t>(v); }

}  // namespace

// The fixed-width result sorts as text in time order, which the cut-offs rely on. Base
// 2024-01-01T00:00:10.000Z with -20 gives 2023-12-31T23:59:50.000Z.
Resultado<std::string> hora_desplazada(tl_db::Db& bd, std::string_view base, std::int64_t segundos) {
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(), "SELECT strftime(?, ?, ?) AS t",
                                 Json::array({"%Y-%m-%dT%H:%M:%fZ", base, std::to_string(segundos) + " seconds"}));
  if (!filas) return fallo("barrido (reloj): " + filas.error());
  // SQLite's strftime yields NULL, not an error, for a date it cannot parse, so a bad base shows
  // up here as a value that is not a string.
  if (filas->empty() || !(*filas)[0].value("t", Json()).is_string())
    return fallo("barrido: `" + std::string(base) + "` no es una fecha que la base entienda");
  return (*filas)[0]["t"].get<std::string>();
}

Resultado<std::uint64_t> contar_fallidos(tl_db::Db& bd, std::string_view agente_id) {
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT COUNT(*) AS n FROM lunvare_inbox WHERE agente_id = ? AND estado = 'failed'",
                                 Json::array({agente_id}));
  if (!filas) return fallo("barrido (fallidos): " + filas.error());
  if (filas->empty()) return 0;
  const Json v = (*filas)[0].value("n", Json());
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return 0;
  return static_cast<std::uint64_t>(v.get<std::int64_t>());
}

// Each error returns at once and drops the counts gathered so far, but nothing here undoes the
// updates that already ran. `edad_s` matters only in periodic mode and `dias` only when `podar` is
// set.
Resultado<InformeBarrido> rescatar_inbox(tl_db::Db& bd, std::string_view agente_id, std::string_view ahora, Modo modo,
                                         std::int64_t edad_s, bool podar, std::int64_t dias) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  InformeBarrido inf;
  // At start-up the cut-off is `ahora` itself, so even a row taken a moment ago counts as stalled;
  // a periodic sweep leaves younger rows alone because a pass may still be working on them.
  std::string corte(ahora);
  if (modo == Modo::Periodico) {
    auto c = hora_desplazada(bd, ahora, -edad_s);
    if (!c) return fallo(c.error());
    corte = *c;
  }
  // The two updates split stalled rows at 5 attempts: a row with 5 becomes 'failed' here, one with
  // 4 goes back to 'pending' below. Keep both limits equal, or rows fall between them or change
  // group.
  auto abandono = bd.ejecutar_como(
      yo,
      "UPDATE lunvare_inbox SET estado = 'failed', last_error = ?, updated_at = ? "
      "WHERE agente_id = ? AND estado = 'processing' AND attempts >= ? AND updated_at <= ?",
      Json::array({kUltimoErrorAbandono, ahora, agente_id, 5, corte}));
  if (!abandono) return fallo("barrido (abandono): " + abandono.error());
  inf.abandonados = abandono->cambios;
  auto rescate = bd.ejecutar_como(
      yo,
      "UPDATE lunvare_inbox SET estado = 'pending', last_error = ?, updated_at = ? "
      "WHERE agente_id = ? AND estado = 'processing' AND attempts < ? AND updated_at <= ?",
      Json::array({kUltimoErrorRescate, ahora, agente_id, 5, corte}));
  if (!rescate) return fallo("barrido (rescate): " + rescate.error());
  inf.rescatados = rescate->cambios;
  if (podar) {
    // With 7 days the shift is -604800 seconds.
    auto corte_poda = hora_desplazada(bd, ahora, -dias * 86400);
    if (!corte_poda) return fallo(corte_poda.error());
    // Rows holding a medium are only counted; this query and the DELETE below differ just in the
    // NULL test on media_sha256, so together they cover the finished rows past the cut-off.
    auto conservados = bd.consultar_como(
        yo,
        "SELECT COUNT(*) AS n FROM lunvare_inbox WHERE agente_id = ? AND estado IN ('done', 'discarded') "
        "AND updated_at <= ? AND media_sha256 IS NOT NULL",
        Json::array({agente_id, *corte_poda}));
    if (!conservados) return fallo("barrido (medios conservados): " + conservados.error());
    if (!conservados->empty() && (*conservados)[0].value("n", Json()).is_number_integer())
      inf.medios_conservados = (*conservados)[0]["n"].get<std::uint64_t>();
    auto poda = bd.ejecutar_como(
        yo,
        "DELETE FROM lunvare_inbox WHERE agente_id = ? AND estado IN ('done', 'discarded') "
        "AND updated_at <= ? AND media_sha256 IS NULL",
        Json::array({agente_id, *corte_poda}));
    if (!poda) return fallo("barrido (poda): " + poda.error());
    inf.podados = poda->cambios;
  }
  // Counted last, so the total includes rows given up above.
  auto fallidos = contar_fallidos(bd, agente_id);
  if (!fallidos) return fallo(fallidos.error());
  inf.fallidos = *fallidos;
  return inf;
}

Resultado<bool> limitar_aviso(UltimosAvisos& avisos, tl_db::Db& bd, std::string_view clave, std::string_view ahora,
                              std::int64_t ventana_s) {
  // The clock query runs before the lock is taken, so the mutex is not held across a database
  // call.
  auto limite = hora_desplazada(bd, ahora, -ventana_s);
  if (!limite) return fallo(limite.error());
  std::lock_guard<std::mutex> c(avisos.mutex);
  auto it = avisos.por_clave.find(clave);
  // With a 300 s window and a line allowed at 12:00:00.000, a call at 12:04:59.000 has the limit
  // 11:59:59.000 and is refused; at 12:05:00.000 the times are equal and it passes. A refusal
  // leaves the stored time alone, so repeated calls do not extend the window.
  if (it != avisos.por_clave.end() && it->second > *limite) return false;
  avisos.por_clave.insert_or_assign(std::string(clave), std::string(ahora));
  return true;
}

void escribir_barrido(const InformeBarrido& inf, bool escribir, const std::filesystem::path& carpeta) {
  if (!escribir) return;
  const std::filesystem::path dir = carpeta.empty() ? plataforma::directorio_diagnostico() : carpeta;
  if (!plataforma::crear_directorio(dir)) return;
  const Json objeto = {{"abandonados", n(inf.abandonados)}, {"fallidos", n(inf.fallidos)},
                       {"medios_conservados", n(inf.medios_conservados)}, {"pid", static_cast<std::int64_t>(::getpid())},
                       {"podados", n(inf.podados)}, {"rescatados", n(inf.rescatados)}};
  const std::string texto = objeto.dump();
  (void)plataforma::escribir_en_sitio(dir / kArchivoBarrido, texto);
}

Barrido barrer(EstadoBarrido& estado, tl_db::Db& bd, std::string_view agente_id, std::string_view ahora,
               const Entorno& entorno) {
  // The exchange marks start-up as done before the work runs, so a failure in it is not retried;
  // inbox rows it missed are left to the periodic sweeps.
  if (estado.barrido_arrancado.exchange(1) == 0) {
    auto r = rescatar_inbox(bd, agente_id, ahora, Modo::Arranque, 0, false, kDiasPoda);
    const InformeBarrido inf = r ? *r : InformeBarrido{};
    const std::string dueno = entorno.dueno.empty() ? orden::dueno_proceso() : entorno.dueno;
    auto claims = orden::rescatar(bd, dueno);
    // Sends an earlier process left half done: their outcome can no longer be learnt
    // here, so they go to 'ambiguous' for the operator. The cut-off keeps a whole
    // exchange (2.4 s) clear of this process's own first send.
    if (auto corte = hora_desplazada(bd, ahora, -kMargenEnvioS)) (void)salida::marcar_interrumpidos(bd, *corte, ahora);
    bitacora::registrar_evento(bitacora::Nivel::INFO, "barrido_arranque",
                               {bitacora::entero("rescatados", n(inf.rescatados)),
                                bitacora::entero("abandonados", n(inf.abandonados)),
                                bitacora::entero("claims", claims ? n(*claims) : 0)});
    escribir_barrido(inf, true, entorno.carpeta);
    return {true, inf};
  }
  // The counter starts at 20, so the call after start-up sweeps and resets it; the next twenty
  // calls raise it from 0 to 20 and return here. Load and add are separate steps, which relies on
  // a single sweeping thread.
  if (estado.ciclos_sin_barrer.load() <= 19) {
    estado.ciclos_sin_barrer.fetch_add(1);
    return {false, {}};
  }
  estado.ciclos_sin_barrer.store(0);
  bool podar = false;
  if (estado.barridos_sin_poda.load() <= 3599) {
    estado.barridos_sin_poda.fetch_add(1);
  } else {
    estado.barridos_sin_poda.store(0);
    podar = true;
  }
  auto r = rescatar_inbox(bd, agente_id, ahora, Modo::Periodico, kEdadPeriodicaS, podar, kDiasPoda);
  // After an error the report is all zeros: no warning, no file, yet `corrio` is still true.
  const InformeBarrido inf = r ? *r : InformeBarrido{};
  if (inf.fallidos != 0) {
    auto permite = limitar_aviso(estado.ultimos_avisos, bd, "inbox_fallidos", ahora, kVentanaAvisoS);
    if (permite && *permite)
      bitacora::registrar_evento(bitacora::Nivel::AVISO, "inbox_fallidos", {bitacora::entero("filas", n(inf.fallidos))});
  }
  // Failed rows and kept media are left out of the sum, since they would make every sweep rewrite
  // the file while they last.
  escribir_barrido(inf, inf.rescatados + inf.abandonados + inf.podados != 0, entorno.carpeta);
  return {true, inf};
}

}  // namespace bombeo
