// Inside tl_db: private handles through the codec VFS and one-value queries on them.
// Error texts are the engine's bare message (callers add their step).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/resultado.h"

namespace tl_db::detalle {

struct Cerrar {
  void operator()(sqlite3* c) const;
};
using Manija = std::unique_ptr<sqlite3, Cerrar>;

// Opens through the codec VFS, without the per-handle mutex, with extended result codes
// and the default busy timeout. The failure text is the engine's; with `nombrar_ruta`,
// ": {ruta}" follows it when the engine could not open the file.
plataforma::Resultado<Manija> abrir_manija(const std::string& ruta, int flags,
                                           bool nombrar_ruta = false);
plataforma::Vacio exec(sqlite3* c, const std::string& sql);
// First column of the first row as text; nothing when there is no row.
plataforma::Resultado<std::optional<std::string>> primer_texto(sqlite3* c, const std::string& sql);
plataforma::Resultado<std::int64_t> entero(sqlite3* c, const std::string& sql);
// "PRAGMA key = '…'" and the 80 reserved bytes a new file needs.
plataforma::Vacio poner_clave(sqlite3* c, std::string_view clave);

}  // namespace tl_db::detalle
