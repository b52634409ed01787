// reposo: the at-rest master key and the sealed envelopes built from it.
//
// Owns:
//  * the master key in the Secret Service (libsecret): one item with the attributes
//    service = "com.brenu.tovikLunvare", account = "clave-reposo-v1", whose secret is
//    64 lowercase hex characters (32 bytes). It is created only when the service
//    answers that no such item exists; an existing item is never replaced or deleted.
//    Every `leer_clave_reposo` asks the service.
//  * the key held by the process (`ClaveRetenida`, `clave_del_proceso`): the service is
//    asked once per process, and every later reader gets the held key.
//  * `LLAVERO_OK`, the set-once outcome of the start-up key step (`fijar_llavero_ok`,
//    `llavero_ok`), and the gate over it that the database and the file commands use.
//  * the subkeys (HKDF-SHA256 of the master key, one per purpose), the envelope format
//    (AES-256-GCM, 36 bytes of overhead) and `escribir_atomico`, the durable replace
//    of one file.
//
// Threads: every function is safe from any thread; nothing here holds a lock or
// shared state apart from the set-once flag and the held key (behind its own mutex).
// Two threads must not `escribir_atomico` the same target at once (they would share
// its temporary file).
//
// Failures are values with the Spanish text of each step. For the key store, "not
// found" is only the service's own answer that no item matches: a locked collection,
// an unreachable bus or any other error of the service is a failure, so that a
// transient fault never leads to a second key (which would lose the database).
//
// Key material: decoded master and subkey bytes are overwritten with zeros before
// their memory is released. Key texts handed out (`ClaveReposo`) wipe themselves when
// they go; callers that copy a key or subkey text wipe it with `borrar_texto`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/bytes.h"
#include "plataforma/resultado.h"

namespace reposo {

using plataforma::Resultado;
using plataforma::Vacio;
using plataforma::Bytes;
using plataforma::como_bytes;
using plataforma::VistaBytes;

// Overwrites a text's characters with zeros (the size is kept).
void borrar_texto(std::string& texto);

// ---------------------------------------------------------------------------
// Master key

inline constexpr std::string_view kServicio = "com.brenu.tovikLunvare";
inline constexpr std::string_view kCuenta = "clave-reposo-v1";
inline constexpr std::size_t kLargoClave = 64;  // hex characters of the master key

enum class Origen { Creada, Recuperada };
std::string_view nombre_origen(Origen origen);  // "Creada" / "Recuperada"

struct ClaveReposo {
  std::string texto;  // 64 lowercase hex characters
  Origen origen = Origen::Recuperada;

  ClaveReposo() = default;
  ClaveReposo(std::string t, Origen o) : texto(std::move(t)), origen(o) {}
  ClaveReposo(const ClaveReposo&) = default;
  ClaveReposo(ClaveReposo&&) = default;
  ClaveReposo& operator=(const ClaveReposo&) = default;
  ClaveReposo& operator=(ClaveReposo&&) = default;
  ~ClaveReposo() { borrar_texto(texto); }
};

// The seam to the credential store. `buscar` answers the value, nothing when the
// store reports that no item exists, or a failure with the store's own description.
// `crear` stores a new item and must never replace an existing one. Tests wrap the
// real store to make one call fail.
class Llavero {
 public:
  virtual ~Llavero() = default;
  virtual Resultado<std::optional<std::string>> buscar() = 0;
  virtual Vacio crear(const std::string& valor) = 0;
};

// The Secret Service of the session bus, through libsecret.
Llavero& llavero_del_sistema();

// Reads the master key, creating it when the store has none. Texts:
//   "no se pudo nombrar la credencial del llavero: {}"
//   "no se pudo leer la clave del llavero del escritorio (Secret Service): {}"
//   "la clave del llavero mide {} y debería medir {}"
//   "la clave del llavero no es hexadecimal en minúscula"
//   "el CSPRNG del sistema falló: {}"
//   "no se pudo guardar la clave en el llavero del escritorio (Secret Service): {}"
//   "se guardó la clave y no se pudo releer: {}"
Resultado<ClaveReposo> leer_clave_reposo();
Resultado<ClaveReposo> leer_clave_reposo(Llavero& llavero);

// Exactly 64 characters, each 0-9 or a-f; else the length or the alphabet text above.
Vacio validar_clave_llavero(std::string_view texto);

// The master key held in memory, so that the store is asked once and not by every
// reader (the pump needs the key every second; a keyring that confirms or logs each
// access would otherwise be asked all day). The text lives in a page of its own,
// locked in memory (never written to swap) and left out of core dumps; it is wiped
// when it is dropped, forgotten or closed.
//
// `leer` answers a copy of the held key (origin `Recuperada`); with none held it asks
// the store (`leer_clave_reposo`, texts as there) and holds what the store answers. A
// failed read holds nothing, so the next reader asks again: a keyring locked for a
// moment costs the readers of that moment, never the rest of the process. A key
// already held is answered even while the store is locked or gone.
class ClaveRetenida {
 public:
  explicit ClaveRetenida(Llavero& llavero);
  ~ClaveRetenida();
  ClaveRetenida(const ClaveRetenida&) = delete;
  ClaveRetenida& operator=(const ClaveRetenida&) = delete;

  Resultado<ClaveReposo> leer();
  // Holds this key (already checked), wiping any held one.
  void retener(std::string_view texto);
  // Wipes the held key: the next reader asks the store. For a failure that says the
  // held key may no longer be the store's (the database refusing it).
  void olvidar();
  // Wipes it for good, at exit: from then on `leer` fails with "la clave de reposo ya
  // se borró: el programa está terminando" and asks nothing.
  void cerrar();

 private:
  Llavero& llavero_;
  struct Pagina;
  Pagina* pagina_;
};

// The process's one, over the system's store; start-up hands it the key it read.
// Every process that reaches it wipes it at a normal exit; one that ends with _exit
// closes it itself first.
ClaveRetenida& clave_del_proceso();

// ---------------------------------------------------------------------------
// LLAVERO_OK: set once by start-up right after its key step.

// Records the outcome; only the first call has an effect. Returns whether it did.
bool fijar_llavero_ok(bool ok);
// Nothing while start-up has not recorded it, else the recorded outcome.
std::optional<bool> llavero_ok();

// The gate of the database and the file commands over a recorded state:
//   unset: "7a: se intentó abrir la base sin pasar por el llavero; no se abre"
//   false: "7a: la clave del llavero falló en el arranque; la base no se abre"
Vacio puerta_llavero(std::optional<bool> estado);
inline Vacio puerta_llavero() { return puerta_llavero(llavero_ok()); }

// ---------------------------------------------------------------------------
// Hex

// Lowercase hex to bytes:
//   empty or odd length: "la clave de reposo no tiene forma hexadecimal"
//   other characters:    "la clave de reposo no es hexadecimal en minúscula"
// The caller wipes the result when it holds key material.
Resultado<Bytes> decodificar_hex(std::string_view texto);

// ---------------------------------------------------------------------------
// Subkeys and envelopes

inline constexpr std::string_view kSal = "marbl-quintex/sodavu/k2";
inline constexpr std::string_view kPropositoContenedores = "contenedores-v1";
inline constexpr std::string_view kPropositoSesionCanal = "sesion-canal-v1";

// HKDF-SHA256 (salt kSal, info = purpose) of the decoded master key, 32 bytes, as
// 64 lowercase hex. Decoder texts pass through; "no se pudo derivar la subclave de
// reposo" when the derivation fails.
Resultado<std::string> derivar_subclave(std::string_view clave_maestra, std::string_view proposito);

// Envelope layout: 0x8B "TLRP" 0x00 0x1A 0x01 | nonce (12) | ciphertext (n) | tag (16).
inline constexpr std::size_t kLargoCabecera = 8;
inline constexpr std::size_t kLargoNonce = 12;
inline constexpr std::size_t kLargoTag = 16;
inline constexpr std::size_t kLargoMinimoSobre = kLargoCabecera + kLargoNonce + kLargoTag;  // 36
inline constexpr std::uint8_t kCabecera[kLargoCabecera] = {0x8B, 'T', 'L', 'R', 'P', 0x00, 0x1A, 0x01};

// The GCM associated data: the 8 header bytes, 0x1F, the UTF-8 bytes of the context.
Bytes datos_asociados(VistaBytes cabecera, std::string_view contexto);

// Seals the plaintext under the subkey (64 hex). Texts: the decoder's, "la subclave de
// reposo no mide 32 bytes", "el CSPRNG del sistema falló: {}", "no se pudo cerrar el
// sobre de reposo".
Resultado<Bytes> cerrar_sobre(std::string_view subclave, std::string_view contexto, VistaBytes plano);

// Opens an envelope. Texts: "el archivo no está cifrado en reposo (7b): sin sobre"
// (shorter than 36 bytes or another header), the decoder's, "la subclave de reposo no
// mide 32 bytes", for every authentication failure "el sobre de reposo no abre:
// clave equivocada, alterado o de otro archivo", and "no se pudo preparar el
// descifrado del sobre de reposo" when OpenSSL could not set the cipher up (no memory,
// no cipher). The first and the authentication failure lie in the envelope and are
// definitive (`Fallo::definitivo`); the others are not.
Resultado<Bytes> abrir_sobre(std::string_view subclave, std::string_view contexto, VistaBytes sobre);

// The same with the `contenedores-v1` subkey of the master key, derived on each call
// and wiped afterwards. Context: "{contenedor}/{archivo}".
Resultado<Bytes> cerrar_contenedor(std::string_view clave_maestra, std::string_view contexto, VistaBytes plano);
Resultado<Bytes> abrir_contenedor(std::string_view clave_maestra, std::string_view contexto, VistaBytes sobre);

// ---------------------------------------------------------------------------
// Durable replace of one file

// Writes the bytes to ".{hash}.7b-{pid}" beside the target (16 hex digits of the
// SHA-256 of the target's name, so the temporary fits wherever the target's name
// does; earlier versions used the name itself in place of the hash, and the start-up
// sweep of the containers knows both), fsyncs it, renames it over
// the target and fsyncs the folder, so that after a crash the target holds either the
// old bytes or the new ones, never a mix. The temporary file never outlives a failure.
// Texts: "{} no tiene directorio padre", "no se pudo abrir {}: {}", "no se pudo escribir
// {}: {}", "no se pudo mover {} a {}: {}".
Vacio escribir_atomico(const std::filesystem::path& destino, VistaBytes bytes);

// The temporary name `escribir_atomico` uses for a target in this process.
std::filesystem::path ruta_temporal(const std::filesystem::path& destino);

}  // namespace reposo
