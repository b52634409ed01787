// A private database on a temporary file for the suites, opened the way the
// application opens its database (`tl_db::abrir`: the encrypting engine, foreign keys
// on, temporary storage in memory, WAL), or as a plain file, and the schema's
// migrations as the build exports them from the front end's list (the JSON file named
// by TL_MIGRACIONES).
//
// Every migration statement goes through the one-statement guard and then runs alone
// through `tl_db::ejecutar`; each migration runs inside its own write transaction
// (`Db::transaccion`) and is rolled back whole when a statement fails, as the front
// end's runner does. A `BaseTemporal` belongs to one test; failures are values whose
// text names the migration and the statement.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "herramientas/carpeta_temporal.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace base_migrada {

struct Migracion {
  int id = 0;
  std::string nombre;
  std::vector<std::string> sube;
  std::vector<std::string> baja;
};

// The list from the file named by TL_MIGRACIONES: ids 1, 2, 3, … in order.
plataforma::Resultado<std::vector<Migracion>> leer_migraciones();

// How the file is opened: through the encrypting engine with a test key (as the
// application runs it), or plain.
enum class Motor { Cifrada, Plana };

class BaseTemporal {
 public:
  // A new empty database in a fresh temporary folder.
  static plataforma::Resultado<BaseTemporal> crear(Motor motor = Motor::Cifrada);
  // The moved-from object no longer owns the folder.
  BaseTemporal(BaseTemporal&& otra) noexcept;
  BaseTemporal& operator=(BaseTemporal&&) = delete;
  ~BaseTemporal();

  tl_db::Db& bd() const { return *bd_; }
  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  BaseTemporal() = default;
  std::unique_ptr<herramientas::CarpetaTemporal> carpeta_;
  std::filesystem::path ruta_;
  std::shared_ptr<tl_db::Db> bd_;
};

// Applies the up steps of the migrations with ids desde+1 … hasta, in order.
plataforma::Vacio subir(tl_db::Db& bd, const std::vector<Migracion>& lista, int desde, int hasta);
// Applies the down steps of the migrations with ids desde … hasta+1, in that order.
plataforma::Vacio bajar(tl_db::Db& bd, const std::vector<Migracion>& lista, int desde, int hasta);

// A fresh database with every migration of the list applied.
plataforma::Resultado<BaseTemporal> base_completa(const std::vector<Migracion>& lista,
                                                  Motor motor = Motor::Cifrada);

}  // namespace base_migrada
