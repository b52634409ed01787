// The application data folder: its path from the environment and its safe creation.
#include "plataforma/directorio.h"
#include "herramientas/carpeta_temporal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets or unsets HOME for one scope.
class ConHome {
 public:
  explicit ConHome(std::optional<std::string> valor) {
    if (const char* v = std::getenv("HOME")) antes_ = v;
    if (valor) setenv("HOME", valor->c_str(), 1);
    else unsetenv("HOME");
  }
  ~ConHome() {
    if (antes_) setenv("HOME", antes_->c_str(), 1);
    else unsetenv("HOME");
  }

 private:
  std::optional<std::string> antes_;
};

// Under /tmp itself: its rules are under test.
class CarpetaTemporal : public herramientas::CarpetaTemporal {
 public:
  CarpetaTemporal() : herramientas::CarpetaTemporal("tl-dir", "/tmp") {}
};

const std::string kRel = "Library/Application Support/com.brenu.tovikLunvare";

}  // namespace

TEST(DirectorioDiagnostico, DeHomeODeTmp) {
  const struct {
    std::optional<std::string> home;
    std::string esperado;
  } casos[] = {
      {"/home/ana", "/home/ana/" + kRel},
      {"/home/ana/", "/home/ana/" + kRel},
      {std::nullopt, "/tmp/" + kRel},
      {"/home/\xff\xfe", "/tmp/" + kRel},  // not valid text
      {"", "/tmp/" + kRel},                // would be relative to the current folder
      {"relativa", "/tmp/" + kRel},
  };
  for (const auto& c : casos) {
    ConHome h(c.home);
    EXPECT_EQ(plataforma::directorio_diagnostico(), fs::path(c.esperado)) << c.home.value_or("(sin HOME)");
  }
}

TEST(DirectorioDiagnostico, NoTocaElDisco) {
  CarpetaTemporal t;
  ConHome h(t.ruta().string());
  EXPECT_EQ(plataforma::directorio_diagnostico(), t.ruta() / kRel);
  EXPECT_TRUE(fs::is_empty(t.ruta()));
}

TEST(CrearDirectorio, CreaLoQueFaltaEn0700) {
  CarpetaTemporal t;
  const fs::path carpeta = t.ruta() / kRel;
  ASSERT_TRUE(plataforma::crear_directorio(carpeta));
  for (fs::path p : {t.ruta() / "Library", t.ruta() / "Library/Application Support", carpeta}) {
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << p;
  }
  EXPECT_TRUE(plataforma::crear_directorio(carpeta));  // already there
}

TEST(CrearDirectorio, RechazaUnArchivoEnElCamino) {
  CarpetaTemporal t;
  fs::path archivo = t.ruta() / "archivo";
  { FILE* f = fopen(archivo.c_str(), "w"); fclose(f); }
  auto r = plataforma::crear_directorio(archivo / "sub");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("no se pudo crear " + (archivo / "sub").string() + ": ", 0), 0u) << r.error();
}

// Under /tmp a step that another user owns, or a link, could redirect the whole folder.
TEST(CrearDirectorio, BajoTmpRechazaPasosAjenosOEnlaces) {
  CarpetaTemporal t;  // under /tmp, ours
  ASSERT_EQ(t.ruta().parent_path(), fs::path("/tmp"));

  const fs::path ajena = t.ruta() / "ajena";
  fs::create_directory(ajena);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(ajena.c_str(), 65534, 65534), 0);
    auto r = plataforma::crear_directorio(ajena / "datos");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no se pudo crear " + (ajena / "datos").string() + ": " + ajena.string() +
                             " pertenece a otro usuario (uid 65534)");
    EXPECT_FALSE(fs::exists(ajena / "datos"));
  }

  const fs::path destino = t.ruta() / "destino";
  fs::create_directory(destino);
  fs::create_directory_symlink(destino, t.ruta() / "enlace");
  auto r = plataforma::crear_directorio(t.ruta() / "enlace" / "datos");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no se pudo crear " + (t.ruta() / "enlace/datos").string() + ": " +
                           (t.ruta() / "enlace").string() + " es un enlace simbólico");
  EXPECT_TRUE(fs::is_empty(destino));

  EXPECT_TRUE(plataforma::crear_directorio(t.ruta() / "propia" / "datos"));
}
