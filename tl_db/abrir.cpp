// Opening the encrypted database (interface first; the body follows).
#include "tl_db/abrir.h"

namespace tl_db {

using plataforma::fallo;

std::string citar_literal(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + 2);
  for (char c : texto) {
    r.push_back(c);
    if (c == '\'') r.push_back('\'');
  }
  return r;
}

std::string con_contexto(std::string_view paso, std::string_view error) {
  std::string r(paso);
  r += ": ";
  r += error;
  return r;
}

Resultado<std::shared_ptr<Db>> abrir(const std::string&, std::optional<std::string_view>,
                                     std::optional<std::string>, std::uint32_t) {
  return fallo("open: todavía no disponible");
}

Resultado<std::optional<Lectura>> migrar_a_cifrada(const std::string&, std::string_view) {
  return fallo("migración: todavía no disponible");
}

Resultado<Lectura> releer_cifrada(const std::string&, std::string_view) {
  return fallo("migración: todavía no disponible");
}

Resultado<std::int64_t> contar_tablas(sqlite3*) { return fallo("todavía no disponible"); }

std::string ruta_temporal(const std::string& ruta) { return ruta + ".db.cifrando"; }

}  // namespace tl_db
