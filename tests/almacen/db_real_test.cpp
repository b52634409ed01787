// The shared database over the real encrypted opening and one-time conversion (only
// the key store and the gate are replaced).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>

#include "herramientas/carpeta_temporal.h"
#include "almacen/db.h"

namespace fs = std::filesystem;
using plataforma::Resultado;

using herramientas::CarpetaTemporal;

namespace {

// Both keys are 64 hexadecimal digits and differ, so a refusal comes from the wrong key and not
// from its length.
const std::string kClaveA(64, 'a');
const std::string kClaveB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Real opening; the key comes from `claves` in order (the last one repeats).
db::Servicios servicios(const fs::path& carpeta, std::vector<std::string> claves) {
  db::Servicios s;
  // The counter is shared so that copies of the service still walk one sequence.
  auto n = std::make_shared<std::size_t>(0);
  s.leer_clave = [claves, n]() -> Resultado<reposo::ClaveReposo> {
    // With {kClaveB, kClaveA} the first read takes index 0 and later ones stay at index 1. The
    // list must not be empty, or size() - 1 wraps around.
    return reposo::ClaveReposo(claves[std::min(claves.size() - 1, (*n)++)], reposo::Origen::Recuperada);
  };
  s.carpeta = [carpeta] { return carpeta; };
  s.llavero_ok = [] { return std::optional<bool>(true); };
  return s;
}

std::string cabecera(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::string s(16, '\0');
  f.read(s.data(), 16);
  return s;
}

}  // namespace

TEST(ConexionReal, ClaveEquivocadaYLuegoLaBuena) {
  CarpetaTemporal t;
  const fs::path carpeta = t.ruta() / "datos";
  {
    // The inner scope ends this state before a second one opens the same file.
    db::EstadoDb estado(servicios(carpeta, {kClaveA}));
    ASSERT_TRUE(db::lunvare_db_execute(estado, "CREATE TABLE t (x)", tl_db::Json::array()));
  }
  // The length 16 is given so that the closing zero byte of the plain SQLite header is compared
  // too.
  EXPECT_NE(cabecera(carpeta / "lunvare.db"), std::string("SQLite format 3\0", 16));

  db::EstadoDb estado(servicios(carpeta, {kClaveB, kClaveA}));
  auto mala = db::conexion(estado);
  ASSERT_FALSE(mala);
  EXPECT_EQ(mala.error(), (carpeta / "lunvare.db").string() +
                              " no abre con esta clave (¿base en claro sin migrar, o clave equivocada?)");
  // The same state reads the key again, now kClaveA. Finding table t with no rows shows that the
  // failed attempt left the file usable.
  auto buena = db::lunvare_db_select(estado, "SELECT count(*) AS n FROM t", tl_db::Json::array());
  ASSERT_TRUE(buena) << buena.error();
  EXPECT_EQ(tl_db::Json::parse(buena->json)[0]["n"], 0);
}

TEST(ConexionReal, UnaBaseEnClaroSeConvierteAntesDeAbrir) {
  CarpetaTemporal t;
  const fs::path carpeta = t.ruta() / "datos";
  // sqlite3_open creates a missing file but not its folder.
  fs::create_directories(carpeta);
  sqlite3* c = nullptr;
  ASSERT_EQ(sqlite3_open((carpeta / "lunvare.db").c_str(), &c), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(c, "CREATE TABLE vieja (x); INSERT INTO vieja VALUES ('dato'); PRAGMA user_version = 7;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(c);

  setenv(db::kVariableVec0, (t.ruta() / "no-existe.so").c_str(), 1);
  db::EstadoDb estado(servicios(carpeta, {kClaveA}));
  auto filas = db::lunvare_db_select(estado, "SELECT x FROM vieja", tl_db::Json::array());
  // Cleared before the assertions, since a failed ASSERT leaves the test at once and the variable
  // would reach later tests.
  unsetenv(db::kVariableVec0);
  ASSERT_TRUE(filas) << filas.error();
  EXPECT_EQ(filas->json, R"([{"x":"dato"}])");
  EXPECT_NE(cabecera(carpeta / "lunvare.db"), std::string("SQLite format 3\0", 16));
}
