// Start-up module (namespace `lib`).
// The shell's asset protocol: what one request of the window is answered with.
//
// `servir_activo` takes the request's path and answers the file from the asset table
// with its content type and, for an HTML page, the content-security policy with the
// table's script hashes added to "script-src". It is pure (no GTK) and safe from any
// thread. It fails, with a Spanish text naming the path, only when nothing was found
// after every fallback; the shell then fails the request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arranque/activos.h"
#include "plataforma/resultado.h"

namespace lib {

struct RespuestaActivo {
  std::string clave;                 // the key that was served (after fallbacks)
  Bytes cuerpo;
  std::string tipo;                  // the Content-Type value
  std::optional<std::string> politica;  // the Content-Security-Policy value, HTML only
};

plataforma::Resultado<RespuestaActivo> servir_activo(const TablaActivos& tabla,
                                                     std::string_view politica,
                                                     std::string_view ruta);

// Percent escapes decoded; a malformed escape is kept as written.
std::string decodificar_porcentajes(std::string_view texto);

// The content type for a requested path and its bytes: by file signature unless the
// path ends in ".svg", else by extension.
std::string tipo_contenido(std::string_view ruta, const Bytes& bytes);

// The policy with `fuentes` appended to the sources of `directiva` (the directive is
// added at the end when the policy lacks it).
std::string anadir_fuentes(std::string_view politica, std::string_view directiva,
                           const std::vector<std::string>& fuentes);

}  // namespace lib
