// bombeo: the pump thread and its cycle, the pump's process-wide value (the channel
// service `Canal` with the pump's counters and the sweep state), the status file
// `e3j_bombeo.json`, and the bodies of the three channel commands.
//
// Owns: the one `Servicio` of the process, created by the pump thread (or by a test)
// and never dropped; the status file in the diagnostics folder.
//
// Threads: one pump thread runs cycles, never two at once; the command bodies run on
// blocking-pool workers at the same time and only read whether the service exists
// (`servicio()` never creates it). Counters are atomics; the last status signature
// sits behind its own mutex, held only around the compare-and-store.
//
// Failures: a cycle returns the first failure that ends it ("sin estado de base",
// the database and link texts, clock texts, "canal: …", "el canal arrancó y ya no
// está", the journal pass's text, "despacho: …"); landing and seeding failures are
// logged (`aterrizaje_pasada_falla`, `cola_siembra_falla`) and the cycle goes on. The
// command bodies never fail.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "almacen/db.h"
#include "almacen/medio.h"
#include "almacen/reposo.h"
#include "bombeo/aviso.h"
#include "bombeo/barrido.h"
#include "canal/canal.h"
#include "canal/cliente.h"
#include "plataforma/resultado.h"

namespace bombeo {

inline constexpr std::string_view kArchivoEstado = "e3j_bombeo.json";
inline constexpr std::int64_t kIntervaloMs = 1000;
inline constexpr std::chrono::milliseconds kPausa{1000};
inline constexpr std::chrono::milliseconds kPausaTrasFallo{15000};
inline constexpr std::size_t kDespachoPorRonda = 5;

// The pump's bookkeeping, beside the channel service.
struct EstadoBombeo {
  std::atomic<std::uint64_t> vueltas{0};  // journal passes started
  std::atomic<std::uint64_t> avisos{0};   // notices sent to the front end
  std::mutex mutex_firma;                 // guards ultima_firma
  std::string ultima_firma;
  // The generation of the last daemon a cycle found running (0: none yet), so the
  // one-time link request goes once to each daemon started.
  std::atomic<std::uint64_t> generacion_vinculada{0};
  EstadoBarrido barrido;
  std::filesystem::path carpeta;  // diagnostics folder; empty: plataforma::directorio_diagnostico()
};

struct Servicio {
  std::unique_ptr<canal::Canal> canal;
  EstadoBombeo estado;
};

// The process-wide value, or nullptr while nobody created it.
Servicio* servicio();
// Creates it with this script (or an empty path) unless it exists; an existing value
// keeps its own script. `fabrica` builds the channel service (default `canal::nuevo`
// in `canal::carpeta_canal()`).
using FabricaCanal = std::function<std::unique_ptr<canal::Canal>(const std::filesystem::path& script)>;
Servicio& crear_canal(const std::filesystem::path& script, const FabricaCanal& fabrica = {});
Servicio& crear_canal_sin_script(const FabricaCanal& fabrica = {});

// What the pump uses of the application handle (start-up builds it from its own).
struct Manija {
  std::function<db::EstadoDb*()> estado_db;  // the managed EstadoDb, or nullptr
  std::shared_ptr<Emisor> emisor;
};

// The steps of other modules the cycle strings together. The journal pass gets the
// cycle's media tray, or nullptr when none could be built (it then refuses every
// medium).
struct PasosRonda {
  std::function<plataforma::Resultado<std::string>(tl_db::Db&)> resolver_vinculo;
  std::function<plataforma::Vacio(tl_db::Db&, const canal::DiarioCanal&, std::string_view agente,
                                  std::string_view ahora, const Avisador&, const medio::BandejaMedios* bandeja)>
      aplicar_eventos;
  std::function<plataforma::Vacio(tl_db::Db&, std::string_view agente, std::string_view ahora,
                                  const canal::EnvioCanal&, const std::optional<std::string>& clave_maestra,
                                  std::size_t limite)>
      despachar;
  std::function<plataforma::Resultado<reposo::ClaveReposo>()> leer_clave = [] { return reposo::clave_del_proceso().leer(); };
  // Starts the turn workers (once per process: the step runs every cycle that gets as
  // far), handing them a copy of the cycle's notifier for the replies they settle;
  // empty: no workers, and seeded turns wait in the queue.
  std::function<void(std::shared_ptr<tl_db::Db> bd, std::string_view agente,
                     std::shared_ptr<const avisos::Notificador> avisador)>
      arrancar_obreros;
  // Starts the document indexer (once per process, like the workers). It runs as soon
  // as the database is open, before the channel's link is looked at: documents are
  // indexed whether or not a channel is linked. Empty: no indexer.
  std::function<void(std::shared_ptr<tl_db::Db> bd)> arrancar_indexador;
};
PasosRonda pasos_de_la_aplicacion();

// Keeps the running daemon or starts one: "canal: " + the start failure's debug form.
plataforma::Vacio asegurar_canal(canal::Canal& canal);

// The one-time link request, once per daemon started: the first cycle that finds a
// daemon of a new generation running takes that generation and, when a login is
// saved (`canal::hay_sesion`), asks it to connect (`vincular`, its answer discarded).
// A daemon restarted after a crash is thus asked again, in the cycle that started it;
// a login saved only while a daemon runs (the pairing drives that one itself) waits
// for the next.
void vincular_si_es_nuevo(Servicio& servicio);

// Every cycle, before the dispatch: outbox rows 'sending' for longer than the send's
// time limit plus its margin become 'ambiguous' (a late echo still confirms them).
// A failure is logged; the cycle goes on.
void vencer_envios(tl_db::Db& bd, std::string_view ahora);

// One cycle.
plataforma::Vacio ronda(Servicio& servicio, const Manija& manija, const Avisador& avisador, const PasosRonda& pasos);

// Records the status; writes `e3j_bombeo.json` when the text or `avisos` changed.
void informar_estado(Servicio& servicio, std::string_view texto);

void sondear_motor(Servicio& servicio, tl_db::Db& bd, std::string_view agente_id, std::string_view ahora);

// The media tray of this cycle: the channel folder with the session subkey and the
// master key; it wipes both keys when it goes.
using Bandeja = medio::BandejaMedios;
std::optional<Bandeja> preparar_medios(Servicio& servicio, const PasosRonda& pasos);

struct Opciones {
  std::function<std::optional<std::filesystem::path>()> buscar_script = [] { return canal::ruta_sidecar(); };
  FabricaCanal fabrica;
  PasosRonda pasos = pasos_de_la_aplicacion();
  // The pause after a cycle that went through, and after one that failed.
  std::chrono::milliseconds pausa = kPausa;
  std::chrono::milliseconds pausa_tras_fallo = kPausaTrasFallo;
};
// The pump thread's body. Ends only when no script was found ("sin sidecar").
void supervisar(Manija manija, Opciones opciones = {});

// The channel commands.
nlohmann::json qr_a_json(const std::optional<canal::EstadoQr>& estado);
nlohmann::json responder_qr(Servicio* servicio);
nlohmann::json responder_vincular(Servicio* servicio);
nlohmann::json responder_estado(Servicio* servicio);
inline nlohmann::json responder_qr() { return responder_qr(servicio()); }
inline nlohmann::json responder_vincular() { return responder_vincular(servicio()); }
inline nlohmann::json responder_estado() { return responder_estado(servicio()); }

}  // namespace bombeo
