// The inbox sweep run by every pump cycle, and the per-key log throttle shared with
// the engine probe.
//
// The sweep puts inbox rows left 'processing' (by a dead process or a pass that did
// not finish) back to 'pending', or gives them up as 'failed' once their attempts are
// spent; it prunes finished rows older than 7 days that hold no medium; it warns about
// failed rows; and at start-up it frees the conversation claims an earlier process
// left and turns outbox rows an earlier process left 'sending' into 'ambiguous'. It writes `e3l_barrido.json` in the diagnostics folder.
//
// Mode: the first call of the process is the start-up sweep; the second already runs
// a periodic sweep that prunes; later periodic sweeps follow on every 21st call
// (calls 23, 44, …), pruning again on every 3601st periodic sweep.
//
// Threads: only the pump thread sweeps. The counters are atomics; the throttle map is
// behind its own mutex, held only for the look-up and the store. Each statement is a
// single gated statement as the calling thread's owner.
//
// Failures: `barrer` never fails; the texts of `rescatar_inbox` ("barrido (abandono):
// {}", "barrido (rescate): {}", "barrido (medios conservados): {}", "barrido (poda):
// {}", "barrido (fallidos): {}", "barrido (reloj): {}", "barrido: `{}` no es una fecha
// que la base entienda") go no further, and a failed step counts as zero.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace bombeo {

inline constexpr std::string_view kArchivoBarrido = "e3l_barrido.json";
inline constexpr std::int64_t kEdadPeriodicaS = 20;
inline constexpr std::int64_t kDiasPoda = 7;
inline constexpr std::int64_t kVentanaAvisoS = 300;
// Outbox rows left 'sending' at least this long before the start-up sweep are interrupted sends.
inline constexpr std::int64_t kMargenEnvioS = 3;
inline constexpr std::string_view kUltimoErrorAbandono = "3l: sin intentos restantes tras rescatarlo del pase anterior";
inline constexpr std::string_view kUltimoErrorRescate = "3l: rescatado, el pase que lo tomó no llegó a terminar";

// The per-key log throttle: for each key, the time text of the last line it allowed.
struct UltimosAvisos {
  std::mutex mutex;  // guards por_clave
  std::map<std::string, std::string, std::less<>> por_clave;
};

// The sweep's process-wide state, kept beside the channel service.
struct EstadoBarrido {
  std::atomic<std::uint64_t> barrido_arrancado{0};
  std::atomic<std::uint64_t> ciclos_sin_barrer{20};
  std::atomic<std::uint64_t> barridos_sin_poda{3600};
  UltimosAvisos ultimos_avisos;
};

struct InformeBarrido {
  std::uint64_t rescatados = 0, abandonados = 0, podados = 0, medios_conservados = 0, fallidos = 0;
};

enum class Modo { Arranque, Periodico };

struct Barrido {
  bool corrio = false;
  InformeBarrido informe;
};

// What the sweep writes and which claim token it keeps; tests point them elsewhere.
struct Entorno {
  std::filesystem::path carpeta;  // empty: plataforma::directorio_diagnostico()
  std::string dueno;              // empty: orden::dueno_proceso()
};

Barrido barrer(EstadoBarrido& estado, tl_db::Db& bd, std::string_view agente_id, std::string_view ahora,
               const Entorno& entorno = {});

plataforma::Resultado<InformeBarrido> rescatar_inbox(tl_db::Db& bd, std::string_view agente_id, std::string_view ahora,
                                                     Modo modo, std::int64_t edad_s, bool podar, std::int64_t dias);

plataforma::Resultado<std::string> hora_desplazada(tl_db::Db& bd, std::string_view base, std::int64_t segundos);

plataforma::Resultado<std::uint64_t> contar_fallidos(tl_db::Db& bd, std::string_view agente_id);

// Whether a line for `clave` may be logged now: at most one per window, counted from
// the last line it allowed.
plataforma::Resultado<bool> limitar_aviso(UltimosAvisos& avisos, tl_db::Db& bd, std::string_view clave,
                                          std::string_view ahora, std::int64_t ventana_s);

// Writes `e3l_barrido.json` (when `escribir`); every failure is ignored.
void escribir_barrido(const InformeBarrido& informe, bool escribir, const std::filesystem::path& carpeta = {});

}  // namespace bombeo
