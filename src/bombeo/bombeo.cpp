// The pump: its process-wide value, the cycle, the status file and the thread body.
// The channel commands are in bombeo_comandos.cpp.
#include "bombeo/bombeo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "almacen/bitacora.h"
#include "canal/propiedad.h"
#include "entrada/aterrizaje.h"
#include "entrada/aterrizaje_diario.h"
#include "entrada/salida.h"
#include "motor/motor.h"
#include "motor/sondeo.h"
#include "plataforma/archivo.h"
#include "plataforma/directorio.h"
#include "plataforma/utf8.h"
#include "turnos/cola.h"

namespace bombeo {

using plataforma::fallo;
using plataforma::Resultado;
using plataforma::Vacio;

namespace {

std::mutex mutex_servicio;  // guards the creation of el_servicio
std::atomic<Servicio*> el_servicio{nullptr};

// The first caller fixes the service; later calls get it back with their script and factory
// ignored.
Servicio& crear(const std::filesystem::path& script, const FabricaCanal& fabrica) {
  std::lock_guard<std::mutex> c(mutex_servicio);
  if (Servicio* s = el_servicio.load()) return *s;
  // Never dropped while the process runs: the exit handler and the commands reach it.
  static Servicio valor;
  valor.canal = fabrica ? fabrica(script) : canal::nuevo(canal::carpeta_canal(), script);
  // Published last, because `servicio()` reads the pointer without the mutex and must not see the
  // value before its channel is set.
  el_servicio.store(&valor);
  return valor;
}

}  // namespace

Servicio* servicio() { return el_servicio.load(); }
Servicio& crear_canal(const std::filesystem::path& script, const FabricaCanal& fabrica) { return crear(script, fabrica); }
Servicio& crear_canal_sin_script(const FabricaCanal& fabrica) { return crear({}, fabrica); }

// The adapters drop the success values of the landing and dispatch calls and keep only their
// errors. `arrancar_obreros` and `arrancar_indexador` stay empty here, so `ronda` skips them
// unless the caller sets them.
PasosRonda pasos_de_la_aplicacion() {
  PasosRonda p;
  p.resolver_vinculo = [](tl_db::Db& bd) { return canal::resolver_vinculo(bd); };
  p.aplicar_eventos = [](tl_db::Db& bd, const canal::DiarioCanal& diario, std::string_view agente,
                         std::string_view ahora, const Avisador& avisador, const medio::BandejaMedios* bandeja) -> Vacio {
    auto r = aterrizaje::aplicar_eventos(bd, diario, agente, ahora, avisador, bandeja);
    if (!r) return fallo(r.error());
    return {};
  };
  p.despachar = [](tl_db::Db& bd, std::string_view agente, std::string_view ahora, const canal::EnvioCanal& envio,
                   const std::optional<std::string>& clave, std::size_t limite) -> Vacio {
    auto r = salida::despachar(bd, agente, ahora, envio, clave, limite);
    if (!r) return fallo(r.error());
    return {};
  };
  return p;
}

Vacio asegurar_canal(canal::Canal& c) {
  if (canal::daemon_vivo(c)) return {};
  auto r = canal::arrancar_canal(c);
  if (!r) return fallo("canal: " + canal::forma_depuracion(r.error()));
  return {};
}

// `vueltas` is written to the file but kept out of the signature; it grows with the cycles and
// would force a write each time. The count in the file can therefore lag behind the real one.
void informar_estado(Servicio& s, std::string_view texto) {
  const std::uint64_t vueltas = s.estado.vueltas.load();
  const std::uint64_t avisos = s.estado.avisos.load();
  const std::string firma = std::string(texto) + "|" + std::to_string(avisos);
  {
    std::lock_guard<std::mutex> c(s.estado.mutex_firma);
    if (s.estado.ultima_firma == firma) return;
    // Stored before the write, so a write that fails is not tried again until the text or the
    // notice count changes.
    s.estado.ultima_firma = firma;
  }
  const std::filesystem::path carpeta = s.estado.carpeta.empty() ? plataforma::directorio_diagnostico() : s.estado.carpeta;
  if (!plataforma::crear_directorio(carpeta)) return;
  // The text may carry error messages from elsewhere; it is repaired first because `dump()` throws
  // on invalid UTF-8.
  const nlohmann::json objeto = {{"avisos", static_cast<std::int64_t>(avisos)},
                                 {"estado", plataforma::utf8_reparado(texto)},
                                 {"evento", kEventoTransporte},
                                 {"intervalo_ms", kIntervaloMs},
                                 {"pid", static_cast<std::int64_t>(::getpid())},
                                 {"vueltas", static_cast<std::int64_t>(vueltas)}};
  (void)plataforma::escribir_en_sitio(carpeta / kArchivoEstado, objeto.dump());
}

// A failed probe is logged and never ends the cycle.
void sondear_motor(Servicio& s, tl_db::Db& bd, std::string_view agente_id, std::string_view ahora) {
  auto cli = motor::cli_del_agente(bd, agente_id);
  if (!cli) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "motor_sin_cli", {bitacora::texto("motivo", cli.error())});
    return;
  }
  const std::string home = plataforma::variable_texto("HOME").value_or(""),
                    path = plataforma::variable_texto("PATH").value_or("");
  auto sondeo = motor::sondear_cli(bd, *cli, *cli, home, path, ahora);
  if (!sondeo) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "motor_sondeo_falla",
                               {bitacora::texto("cli", *cli), bitacora::texto("motivo", sondeo.error())});
    return;
  }
  // Only a change to a state other than available gets past this point, and the shared throttle
  // then limits it to one line per 300 s under its own key.
  if (sondeo->estado == motor::EstadoCli::disponible || !sondeo->cambio) return;
  auto permite = limitar_aviso(s.estado.barrido.ultimos_avisos, bd, "motor_no_disponible", ahora, 300);
  if (permite && *permite)
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "motor_no_disponible",
                               {bitacora::texto("cli", *cli), bitacora::texto("estado", motor::texto(sondeo->estado))});
}

// An empty result does not stop the cycle: the journal pass then gets a null tray and the dispatch
// gets no master key.
std::optional<Bandeja> preparar_medios(Servicio& s, const PasosRonda& pasos) {
  if (!s.canal || !pasos.leer_clave) return std::nullopt;
  auto clave = pasos.leer_clave();
  if (!clave) return std::nullopt;
  return canal::bandeja_medios(*s.canal, clave->texto);
}

void vencer_envios(tl_db::Db& bd, std::string_view ahora) {
  const std::int64_t segundos = salida::segundos_para_vencer(salida::limite_envio_ms(std::getenv("TL_CANAL_ENVIO_MS")));
  // `ahora` serves as the base of the shift, so the cut-off is measured from the caller's clock
  // reading. If it cannot be computed, expiry is left to the next cycle without a log line.
  auto corte = db::ahora(bd, ahora, -segundos);
  if (!corte) return;
  auto vencidos = salida::marcar_interrumpidos(bd, *corte, ahora, salida::kMotivoEnvioVencido);
  if (!vencidos) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "envios_vencidos_falla",
                               {bitacora::texto("motivo", vencidos.error())});
  } else if (*vencidos > 0) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "envios_vencidos",
                               {bitacora::entero("filas", static_cast<std::int64_t>(*vencidos))});
  }
}

// Needs a non-null channel, which `ronda` checks before calling.
void vincular_si_es_nuevo(Servicio& s) {
  const auto vivo = canal::daemon_vivo(*s.canal);
  if (!vivo) return;
  // The exchange must stay on the left of the test, so that the generation is recorded even with
  // no login saved. From 0, a daemon of generation 7 stores 7 and may be asked to link; the next
  // cycle finds 7 again and does nothing.
  if (s.estado.generacion_vinculada.exchange(vivo->gen) != vivo->gen && canal::hay_sesion(*s.canal))
    (void)canal::con_daemon(*s.canal, canal::vincular);
}

// Runs the stages in a fixed order: database, link, sweep and engine probe, channel, journal,
// landing, dispatch, workers and seeding. The sweep and the probe come before the channel checks,
// so they run even when the channel cannot start. Most early returns make `supervisar` take its
// longer pause.
Vacio ronda(Servicio& s, const Manija& manija, const Avisador& avisador, const PasosRonda& pasos) {
  db::EstadoDb* estado_db = manija.estado_db ? manija.estado_db() : nullptr;
  if (estado_db == nullptr) return fallo("sin estado de base");
  auto base = db::conexion(*estado_db);
  if (!base) return fallo(base.error());
  tl_db::Db& bd = **base;
  if (pasos.arrancar_indexador) pasos.arrancar_indexador(*base);
  if (!pasos.resolver_vinculo) return fallo("vínculo: sin lector del vínculo");
  auto agente = pasos.resolver_vinculo(bd);
  if (!agente) return fallo(agente.error());

  // The clock is read again before each later stage, since the work in between can take long
  // enough to make an earlier reading stale.
  auto ahora = db::ahora(bd, "now", 0);
  if (!ahora) return fallo(ahora.error());
  (void)barrer(s.estado.barrido, bd, *agente, *ahora, {s.estado.carpeta, {}});
  sondear_motor(s, bd, *agente, *ahora);

  if (!s.canal) return fallo("canal: sin servicio de canal");
  if (auto a = asegurar_canal(*s.canal); !a) return a;
  vincular_si_es_nuevo(s);
  // Checked again although `asegurar_canal` succeeded, because the daemon can exit in between.
  auto cliente = canal::diario(*s.canal);
  if (!cliente) return fallo("el canal arrancó y ya no está");
  // Must live until the end of the dispatch: the journal pass borrows a pointer to it and the
  // master key is copied from it below.
  const std::optional<Bandeja> bandeja = preparar_medios(s, pasos);

  // Counted before the pass, so passes that then fail are included.
  s.estado.vueltas.fetch_add(1);
  auto ahora_diario = db::ahora(bd, "now", 0);
  if (!ahora_diario) return fallo(ahora_diario.error());
  if (!pasos.aplicar_eventos) return fallo("el diario no tiene quién lo aplique");
  if (auto r = pasos.aplicar_eventos(bd, *cliente, *agente, *ahora_diario, avisador, bandeja ? &*bandeja : nullptr); !r)
    return r;

  auto ahora_lote = db::ahora(bd, "now", 0);
  if (!ahora_lote) return fallo(ahora_lote.error());
  // A failure here is only logged, so replies already waiting are still dispatched.
  if (auto r = aterrizaje::aterrizar_lote(bd, *agente, *ahora_lote, avisador); !r)
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "aterrizaje_pasada_falla", {bitacora::texto("motivo", r.error())});

  auto ahora_despacho = db::ahora(bd, "now", 0);
  if (!ahora_despacho) return fallo(ahora_despacho.error());
  // Runs ahead of the dispatch, so rows this cycle starts sending are not yet there to be expired.
  vencer_envios(bd, *ahora_despacho);
  if (pasos.despachar) {
    std::optional<std::string> clave;
    if (bandeja) clave = bandeja->clave_maestra;
    if (auto r = pasos.despachar(bd, *agente, *ahora_despacho, *cliente, clave, kDespachoPorRonda); !r)
      return fallo("despacho: " + r.error());
  }

  // The workers get their own shared copy of the notifier because they outlive the cycle. The
  // counter it refers to sits in the `Servicio`, which is never dropped.
  if (pasos.arrancar_obreros) pasos.arrancar_obreros(*base, *agente, std::make_shared<const Avisador>(avisador));
  auto sembrado = cola::sembrar(bd, *agente, cola::estado_del_proceso());
  if (!sembrado)
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "cola_siembra_falla",
                               {bitacora::texto("motivo", sembrado.error())});
  return {};
}

// The script is looked for once, before the loop. Without one the service is still created with an
// empty path, so the commands find a value, and the thread ends after recording the status.
void supervisar(Manija manija, Opciones opciones) {
  const std::optional<std::filesystem::path> script =
      opciones.buscar_script ? opciones.buscar_script() : std::nullopt;
  if (!script) {
    Servicio& s = crear_canal_sin_script(opciones.fabrica);
    informar_estado(s, "sin sidecar");
    return;
  }
  Servicio& s = crear_canal(*script, opciones.fabrica);
  const Avisador avisador(manija.emisor, s.estado.avisos);
  for (;;) {
    Vacio r = ronda(s, manija, avisador, opciones.pasos);
    // The view of the error text stays valid because `r` lives until the end of the iteration.
    informar_estado(s, r ? std::string_view("bombeando") : std::string_view(r.error()));
    // By default 1000 ms after a good cycle and 15000 ms after a failed one.
    std::this_thread::sleep_for(r ? opciones.pausa : opciones.pausa_tras_fallo);
  }
}

}  // namespace bombeo
