// medio: WhatsApp media between the channel daemon and the application, and the loan
// folder `prestamo`.
//
// Incoming: the daemon seals each downloaded medium under the session key (the
// `sesion-canal-v1` subkey) with the context "medio:{archivo}" and parks it in
// `canal/medios/{archivo}`. `guardar_entrante` checks the parked envelope against its
// journal record (name, declared size, SHA-256), stores the plaintext sealed in the
// `medios` container as "entrada-{32 hex of SHA-256(clave)}{ext}", names the stored
// path on the message's inbox row, and only then deletes the parked file. Every check
// that fails, and a failure to name the row, leaves the parked file in place, so the
// same record can be applied again and then succeeds (storing is idempotent: one
// message id always maps to the same stored name).
//
// The parked file is read without following a link, without waiting at a FIFO and to
// at most its ceiling on disk; anything but such a regular file in its place is refused
// for good. A caller's judge (`JuezFila`) decides first whether the row filed under the
// medium's id is its message's: message ids are chosen by the sending client.
//
// The journal hands a record out again until it is acknowledged, so a record already
// applied is recognised before anything it needs is looked for: a row that already
// names a medium is the outcome itself, and a parked file that is gone because this
// record stored it is found again as its stored copy.
//
// Outgoing: `prestar` opens a stored medium and writes a plaintext copy into
// `prestamo` ("{32 hex of its SHA-256}.bin") for the daemon to send; the dispatcher
// removes it afterwards, and `barrer_prestamo` empties the folder at every start.
//
// Tables: writes `media_path`, `media_mime`, `media_size`, `media_sha256` and
// `updated_at` of `lunvare_inbox`, one guarded statement (only while `media_path` is
// NULL) on the calling thread's owner; reads `lunvare_canal_epoca` when it exists.
//
// Threads: `guardar_entrante` and `prestar` run on the pump thread; `barrer_prestamo`
// at start-up. Nothing here holds a lock; the guarded update settles a race with any
// other writer of the row (the first wins, the other reports already recorded).
//
// Failure texts are listed beside each function; the envelope, container and
// atomic-write texts of `reposo` and `contenedores` pass through unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "almacen/contenedores.h"
#include "almacen/reposo.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace medio {

using plataforma::Resultado;
using reposo::VistaBytes;

// Plaintext ceiling of a medium, and of a parked envelope on disk (5 MiB and 1 KiB).
inline constexpr std::uint64_t kTechoBytes = contenedores::kTechoMediosBytes;
inline constexpr std::uint64_t kTechoDiscoBytes = 5243904;

// The media tray the channel service hands to the pump: fixed for its life. The key
// texts wipe themselves when the tray goes.
struct BandejaMedios {
  std::string carpeta_canal;  // `canal` under the application data folder
  std::string clave_sesion;   // `sesion-canal-v1` subkey, 64 lowercase hex
  std::string clave_maestra;  // at-rest master key, 64 lowercase hex

  BandejaMedios(std::string carpeta, std::string sesion, std::string maestra)
      : carpeta_canal(std::move(carpeta)),
        clave_sesion(std::move(sesion)),
        clave_maestra(std::move(maestra)) {}
  BandejaMedios(const BandejaMedios&) = default;
  BandejaMedios& operator=(const BandejaMedios&) = default;
  ~BandejaMedios() {
    reposo::borrar_texto(clave_sesion);
    reposo::borrar_texto(clave_maestra);
  }
};

// The fields of a journal media record that the store reads.
struct MedioEntrante {
  std::string clave;    // event key: the WhatsApp message id
  std::string archivo;  // parked file name in canal/medios
  std::int64_t bytes = 0;  // declared plaintext length
  std::string sha256;   // declared SHA-256 of the plaintext, 64 lowercase hex
  std::string mime;     // declared media type
};

enum class Desenlace {
  Guardado,      // stored, and the inbox row now names it
  YaRegistrado,  // the row already named a path (given back)
  SinFila,       // stored, but no inbox row claims it
};

struct ResultadoMedio {
  Desenlace desenlace;
  std::string ruta;  // the stored path (Guardado, SinFila) or the row's (YaRegistrado)
};

// The inbox row that owns a medium, as `buscar_fila_medio` finds it.
struct FilaMedio {
  std::string agente_id;
  std::optional<std::string> media_path;
  std::string payload;  // the stored message event, as JSON text
};

// Whether the row found for a medium may take it: nothing when it may, else why not.
// Message ids are chosen by the sending client, so the row filed under the medium's id
// may be another sender's message, or one that carries no file; the caller, who can
// read both events, judges. An empty judge lets every row take its medium.
using JuezFila = std::function<std::optional<std::string>(const FilaMedio& fila)>;

// Stores one parked medium and names it on its inbox row. `ahora` is the caller's
// time in the `db::ahora` form, used as `updated_at`. Texts:
//   "nombre de medio inválido: {}"                    (archivo)
//   "el medio {} declara {} bytes, más que el techo"  (archivo, bytes)
//   "el medio {} no va con el mensaje {}: {}"         (archivo, clave, the judge's
//                                                     reason), before anything is
//                                                     stored or the parked file touched
//   "el medio {} no está estacionado: {}"             (archivo, system error), when
//                                                     no copy of it was stored either,
//                                                     or what stands in its place (a
//                                                     link, FIFO, socket, folder, device)
//   "el medio {} no está estacionado y no se pudo buscar su copia guardada: {}"
//                                                     (archivo, the container's failure)
//   "el medio {} pesa {} bytes en disco"              (archivo, size; also a file
//                                                     that grew past it while read)
//   "el medio {} no se pudo leer: {}"                 (archivo, system error)
//   "el medio {} dice {} bytes y trae {}"             (archivo, bytes, actual)
//   "el medio {} no cierra su huella"                 (archivo)
//   "no se pudo calcular la huella SHA-256 del medio {}"  (archivo)
//   "medio {}: {}"                                    (clave, database error)
//   and those of `buscar_fila_medio`, `reposo::abrir_sobre` and `contenedores::guardar`.
// Definitive (`Fallo::definitivo`), as the record or its parked file can never store:
// the invalid name, the declared size over the ceiling, a row the judge refuses, the
// file absent with no copy of it stored (none in the container, or one that is not this
// record's), anything but a regular file in its place, over its size on disk, an
// envelope that does not open (`reposo::abrir_sobre`'s own), and a length or digest
// that does not match. The parked file is read as `plataforma::leer_archivo_acotado`
// reads (never through a link, never waiting at a FIFO, at most its size on disk). The others can pass: the database, a read that
// failed otherwise, a stored copy that could not be looked at, the container, OpenSSL
// (a digest or a cipher it could not make) and the session key.
Resultado<ResultadoMedio> guardar_entrante(const BandejaMedios& bandeja, tl_db::Db& bd,
                                           std::string_view agente, const MedioEntrante& medio,
                                           std::string_view ahora, const JuezFila& juez = {});

// The inbox row that owns a medium: the pump's agent's row first, then one of an
// epoch agent still without media, then the oldest. Before the epochs table exists,
// only the agent's own row. Texts: "medio {} (fila): {}", "medio {} (sin libro): {}".
Resultado<std::optional<FilaMedio>> buscar_fila_medio(tl_db::Db& bd, std::string_view agente,
                                                      std::string_view clave);

// A plaintext copy of a stored medium in `prestamo`; returns its full path. Texts:
//   "el medio {} está vacío", "el medio {} pesa más que el techo" (stored path),
//   "no se pudo crear {}: {}", and those of `contenedores::leer`.
Resultado<std::string> prestar(std::string_view ruta, std::string_view clave_maestra);

// Deletes every regular file in `prestamo` (sub-folders stay) and returns how many.
// A missing folder gives 0 and creates nothing. Text: "prestamo: {}".
Resultado<std::uint64_t> barrer_prestamo();

// The first 32 characters of the lowercase hex SHA-256.
std::string nombre_por_huella(VistaBytes bytes);

// "entrada-{first 32 hex of SHA-256(clave)}{.jpg|.png|.gif|.webp|.bin}".
std::string nombre_guardado(std::string_view clave, std::string_view mime);

}  // namespace medio
