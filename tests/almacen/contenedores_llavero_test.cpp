// The file commands and the start-up pass behind the key-state gate, with the master
// key of a Secret Service of the test's own (never the session's: see
// herramientas/llavero_aislado.h). The tests run in file order: the gate is a set-once
// flag, so the unset state comes first and the false state runs in a child.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "almacen/contenedores.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/llavero_aislado.h"

using herramientas::CarpetaTemporal;
using herramientas::escribir_todo;

namespace {

namespace fs = std::filesystem;

const std::string kSinPasar = "7a: se intentó abrir la base sin pasar por el llavero; no se abre";
const std::string kFallo = "7a: la clave del llavero falló en el arranque; la base no se abre";

class Comandos : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("HOME", home_.ruta().c_str(), 1); }
  fs::path datos() const { return home_ / "Library/Application Support/com.brenu.tovikLunvare"; }
  CarpetaTemporal home_;
};

// What each gated command answers while the flag is in its current state; borrar and
// listar never need the key.
void comprobar_puerta(const std::string& esperado, const fs::path& datos) {
  auto g = contenedores::lunvare_fs_guardar("documentos", "a.pdf", reposo::como_bytes("x"));
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), esperado);
  auto l = contenedores::lunvare_fs_leer("documentos", (datos / "documentos/a.pdf").string());
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error(), esperado);
  auto c = contenedores::cifrar_en_reposo();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), esperado);
  EXPECT_FALSE(fs::exists(datos));
  EXPECT_TRUE(contenedores::lunvare_fs_listar("documentos"));
  EXPECT_TRUE(contenedores::lunvare_fs_borrar("documentos", (datos / "documentos/a.pdf").string()));
}

TEST_F(Comandos, SinPasarPorElLlaveroNadaSeAbre) {
  ASSERT_FALSE(reposo::llavero_ok().has_value()) << "another test set the flag first";
  comprobar_puerta(kSinPasar, datos());
}

TEST_F(Comandos, ConElLlaveroFalladoNadaSeAbre) {
  pid_t hijo = ::fork();
  if (hijo == 0) {
    reposo::fijar_llavero_ok(false);
    comprobar_puerta(kFallo, datos());
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
}

TEST_F(Comandos, ConLaClaveDelLlaveroGuardanLeenYSellan) {
  LLAVERO_AISLADO(Propio)
  reposo::fijar_llavero_ok(true);
  auto ruta = contenedores::lunvare_fs_guardar("documentos", "a.pdf", reposo::como_bytes("hola"));
  ASSERT_TRUE(ruta) << ruta.error();
  EXPECT_EQ(*ruta, (datos() / "documentos/a.pdf").string());
  auto leido = contenedores::lunvare_fs_leer("documentos", *ruta);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(std::string(leido->begin(), leido->end()), "hola");

  escribir_todo(datos() / "documentos/plano.txt", "sin sellar");
  auto pasada = contenedores::cifrar_en_reposo();
  ASSERT_TRUE(pasada) << pasada.error();
  EXPECT_EQ(pasada->revisados, 2u);
  EXPECT_EQ(pasada->convertidos, 1u);
  auto convertido = contenedores::lunvare_fs_leer("documentos", (datos() / "documentos/plano.txt").string());
  ASSERT_TRUE(convertido) << convertido.error();
  EXPECT_EQ(std::string(convertido->begin(), convertido->end()), "sin sellar");
}

}  // namespace
