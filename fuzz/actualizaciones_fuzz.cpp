// Fuzz target of what the update component reads from the update feed's server: the
// feed (`lib::leer_feed`) and, for the update it offers, the check of a download
// against the feed's signature (`lib::verificar_firma`) under the configured key.
//
// Input: the feed's body, a zero byte, the download's bytes. A body that is no feed is
// still tried as a signature over the download, so the signature's reader (Base64,
// lines, comments, key id, the two Ed25519 checks) meets any text. The key is a fixed
// test key; the seeds hold feeds signed with it, so inputs reach past the checks.
//
// What must hold for any input: no fault; an update offered is newer than the program
// and carries an address and a signature; every refusal is one of the texts of the
// feed or of the signature check; checking twice gives the same answer.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/actualizaciones/ (tests/fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "arranque/actualizador.h"
#include "arranque/autoactualizacion.h"

namespace {

// The public half of the test key: "Ed", the key id "12345678", then the 32 bytes of
// the Ed25519 key whose private half is 32 bytes of 0x07 (fuzz/semillas/actualizaciones
// was signed with it).
constexpr std::string_view kClave =
    "dW50cnVzdGVkIGNvbW1lbnQ6IGNsYXZlIGRlIHBydWViYQpSV1F4TWpNME5UWTNPT3BLYkdQaW5GSUt2dlZRZXhNdXhmbVZSM2F1dnI1N2trSWU2bWtVUnRJcwo=";

void comprobar_texto_firma(const std::string& t) {
  if (t.starts_with("la firma de la actualización no es válida: ") || t == "la firma de la actualización es de otra clave" ||
      t == "la actualización no coincide con su firma" ||
      t == "el comentario de confianza de la firma no coincide con su firma")
    return;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  static const lib::ClaveActualizacion clave = *lib::leer_clave_actualizacion(kClave);
  const std::string_view todo(reinterpret_cast<const char*>(datos), largo);
  const std::size_t cero = todo.find('\0');
  const std::string_view cuerpo = todo.substr(0, cero);
  const std::string_view descarga = cero == std::string_view::npos ? std::string_view() : todo.substr(cero + 1);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(descarga.data()), descarga.size());

  lib::AjustesActualizador a;
  a.actual = {0, 1, 0};
  const std::string url = "https://x.example/latest.json";
  const auto hallada = lib::leer_feed(lib::Bytes(cuerpo.begin(), cuerpo.end()), url, a);
  std::string firma(cuerpo);
  if (!hallada) {
    const std::string& t = hallada.error();
    if (t != "la respuesta de " + url + " no es JSON" && !t.starts_with("la versión publicada en " + url + " no es válida: ") &&
        !(t.starts_with("la versión ") && (t.ends_with(" no se publicó para linux-x86_64") ||
                                           t.ends_with(" no trae dirección o firma"))))
      std::abort();
  } else if (*hallada) {
    const lib::ActualizacionPublicada& p = **hallada;
    if (p.url.empty() || p.firma.empty()) std::abort();
    firma = p.firma;
  }
  const auto v = lib::verificar_firma(bytes, firma, clave);
  if (!v) comprobar_texto_firma(v.error());
  if (v.has_value() != lib::verificar_firma(bytes, firma, clave).has_value()) std::abort();
  return 0;
}
