/*
 * Builds throwaway databases at a chosen schema version from a JSON list of migrations. The list
 * is read and checked first, then a database is opened in its own temporary folder, and migrations
 * are run up or down on it one at a time. A version is the id of the last migration applied, with
 * 0 for an empty schema. Failures come back as results that name the migration.
 */
#include "herramientas/base_migrada.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "tl_db/abrir.h"

namespace base_migrada {
namespace {

using plataforma::fallo;
using plataforma::Resultado;
using plataforma::Vacio;
using tl_db::Json;

// Any passphrase will do: the suites only need the file to go through the codec.
constexpr std::string_view kClavePrueba = "clave de las pruebas del esquema";

// One migration's statements inside one write transaction, rolled back on a failure.
Vacio paso(tl_db::Db& bd, const Migracion& m, const std::vector<std::string>& sentencias,
           const char* sentido) {
  // Each migration has its own transaction, so when the third of five fails, the first two stay
  // applied.
  return bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* h) -> Vacio {
    for (std::size_t i = 0; i < sentencias.size(); ++i) {
      const std::string& sql = sentencias[i];
      // Each entry must hold a single statement; one that fails this check is never executed, and
      // both kinds of failure share the message below, which counts statements from 1.
      Vacio r = tl_db::exigir_una_sentencia(sql);
      if (r) {
        if (auto e = tl_db::ejecutar(h, sql); !e) r = fallo(e.error());
      }
      if (!r)
        return fallo(m.nombre + " (" + sentido + ", sentencia " + std::to_string(i + 1) +
                     "): " + r.error());
    }
    return {};
  });
}

}  // namespace

Resultado<std::vector<Migracion>> leer_migraciones() {
  const char* ruta = std::getenv("TL_MIGRACIONES");
  if (ruta == nullptr || *ruta == '\0') return fallo("TL_MIGRACIONES no está definida");
  std::ifstream entrada(ruta);
  if (!entrada) return fallo(std::string("no se pudo abrir ") + ruta);
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // check turns into an error.
  Json doc = Json::parse(entrada, nullptr, false);
  if (doc.is_discarded() || !doc.is_array())
    return fallo(std::string(ruta) + ": no es un arreglo JSON");
  std::vector<Migracion> lista;
  for (const Json& e : doc) {
    // The object test must come first, because `value` throws on anything else. A missing key
    // reads as null and so fails its type test.
    if (!e.is_object() || !e.value("id", Json()).is_number_integer() ||
        !e.value("name", Json()).is_string() || !e.value("sube", Json()).is_array() ||
        !e.value("baja", Json()).is_array())
      return fallo(std::string(ruta) + ": migración mal formada: " + e.dump());
    Migracion m;
    m.id = e["id"].get<int>();
    m.nombre = e["name"].get<std::string>();
    for (const Json& s : e["sube"]) m.sube.push_back(s.get<std::string>());
    for (const Json& s : e["baja"]) m.baja.push_back(s.get<std::string>());
    // Ids must run 1, 2, 3 in file order, since `subir` and `bajar` find migration `id` at index
    // `id - 1`.
    if (m.id != static_cast<int>(lista.size()) + 1)
      return fallo(std::string(ruta) + ": ids no contiguos en " + m.nombre);
    lista.push_back(std::move(m));
  }
  return lista;
}

Resultado<BaseTemporal> BaseTemporal::crear(Motor motor) {
  BaseTemporal base;
  try {
    base.carpeta_ = std::make_unique<herramientas::CarpetaTemporal>("tl-esquema");
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
  base.ruta_ = *base.carpeta_ / "lunvare.db";
  // Left empty for any engine but the encrypted one, so the database is then opened without a key.
  std::optional<std::string_view> clave;
  if (motor == Motor::Cifrada) clave = kClavePrueba;
  auto bd = tl_db::abrir(base.ruta_.string(), clave);
  if (!bd) return fallo(bd.error());
  base.bd_ = std::move(*bd);
  return base;
}

// The source gives up its folder and path, so destroying it leaves the new owner's files in place.
BaseTemporal::BaseTemporal(BaseTemporal&& otra) noexcept
    : carpeta_(std::move(otra.carpeta_)),
      ruta_(std::exchange(otra.ruta_, {})),
      bd_(std::move(otra.bd_)) {}

// The database closes before its folder goes.
BaseTemporal::~BaseTemporal() { bd_.reset(); }

// Applies the migrations after `desde` up to and including `hasta`: from 2 to 4 runs 3 and 4.
// Equal bounds run nothing.
Vacio subir(tl_db::Db& bd, const std::vector<Migracion>& lista, int desde, int hasta) {
  if (desde < 0 || hasta > static_cast<int>(lista.size()))
    return fallo("subir: la lista tiene " + std::to_string(lista.size()) + " migraciones");
  for (int id = desde + 1; id <= hasta; ++id) {
    const Migracion& m = lista.at(static_cast<std::size_t>(id - 1));
    if (auto r = paso(bd, m, m.sube, "up"); !r) return r;
  }
  return {};
}

// Undoes from `desde` down to, but not including, `hasta`: from 3 to 1 undoes 3, then 2, and
// leaves 1 applied.
Vacio bajar(tl_db::Db& bd, const std::vector<Migracion>& lista, int desde, int hasta) {
  if (hasta < 0 || desde > static_cast<int>(lista.size()))
    return fallo("bajar: la lista tiene " + std::to_string(lista.size()) + " migraciones");
  for (int id = desde; id > hasta; --id) {
    const Migracion& m = lista.at(static_cast<std::size_t>(id - 1));
    if (auto r = paso(bd, m, m.baja, "down"); !r) return r;
  }
  return {};
}

Resultado<BaseTemporal> base_completa(const std::vector<Migracion>& lista, Motor motor) {
  auto base = BaseTemporal::crear(motor);
  if (!base) return base;
  // On failure the local `base` is destroyed on return, so no half-migrated database reaches the
  // caller.
  if (auto r = subir(base->bd(), lista, 0, static_cast<int>(lista.size())); !r)
    return fallo(r.error());
  return base;
}

}  // namespace base_migrada
