// Fuzz target of the sealed envelope reader (`reposo::abrir_sobre`, and
// `reposo::abrir_contenedor` with its derived subkey), over the bytes of a file found at
// rest: a parked medium, a container file, or anything put in their place.
//
// Input: byte 0 picks the context, the rest is the file. Beside opening the input as
// it is, the target seals the input itself and opens that envelope, as it is, with one
// byte altered (where byte 0 says), and under another context.
//
// What must hold for any input: no fault; a file shorter than the envelope's 36 bytes
// or without its header is "sin sobre", any other file that does not open is refused
// with the one authentication text; an envelope opens to exactly what was sealed in
// it, and to nothing once altered or read under another context.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/sobre/ (tests/fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "almacen/reposo.h"

namespace {

const std::string kMaestra = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr std::string_view kSinSobre = "el archivo no está cifrado en reposo (7b): sin sobre";
constexpr std::string_view kNoAbre = "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo";

bool tiene_cabecera(reposo::VistaBytes b) {
  return b.size() >= reposo::kLargoMinimoSobre && std::memcmp(b.data(), reposo::kCabecera, 7) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  static const std::string subclave = *reposo::derivar_subclave(kMaestra, reposo::kPropositoSesionCanal);
  if (largo < 1) return 0;
  static const char* const kContextos[] = {"medio:3EB0AAA3-7d1e2c3b.jpg", "medios/entrada-7d1e.jpg", "", "medio:"};
  const std::string contexto = kContextos[datos[0] % 4];
  const reposo::VistaBytes archivo(datos + 1, largo - 1);

  for (const auto& r : {reposo::abrir_sobre(subclave, contexto, archivo),
                        reposo::abrir_contenedor(kMaestra, contexto, archivo)}) {
    if (r) {
      if (r->size() + reposo::kLargoMinimoSobre != archivo.size()) std::abort();
    } else if (r.error() != (tiene_cabecera(archivo) ? kNoAbre : kSinSobre)) {
      std::abort();
    }
  }

  auto sobre = reposo::cerrar_sobre(subclave, contexto, archivo);
  if (!sobre || sobre->size() != archivo.size() + reposo::kLargoMinimoSobre) std::abort();
  auto abierto = reposo::abrir_sobre(subclave, contexto, *sobre);
  if (!abierto || abierto->size() != archivo.size() ||
      (!archivo.empty() && std::memcmp(abierto->data(), archivo.data(), archivo.size()) != 0))
    std::abort();
  if (reposo::abrir_sobre(subclave, contexto + "x", *sobre)) std::abort();
  reposo::Bytes alterado = *sobre;
  alterado[datos[0] % alterado.size()] ^= 0x01;
  // The eighth header byte (the format's version) is not compared, but it is
  // authenticated like the rest.
  auto r = reposo::abrir_sobre(subclave, contexto, alterado);
  if (r || r.error() != (tiene_cabecera(alterado) ? kNoAbre : kSinSobre)) std::abort();
  return 0;
}
