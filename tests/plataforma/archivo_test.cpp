// Whole files: the reader takes a file to its end whatever its size, and a file that
// cannot be read is a failure with the system's cause.
#include "plataforma/archivo.h"

#include <gtest/gtest.h>

#include <string>

#include "herramientas/carpeta_temporal.h"

namespace {

using herramientas::CarpetaTemporal;

TEST(LeerArchivo, LeeElArchivoEnteroComoBytesYComoTexto) {
  CarpetaTemporal carpeta("tl-archivo");
  // Several read blocks and a ragged end; a NUL and bytes that are not UTF-8 are data.
  std::string grande(3 * 65536 + 17, 'a');
  grande[5] = '\0';
  grande[70000] = '\xff';
  const struct {
    const char* nombre;
    std::string bytes;
  } casos[] = {{"vacio", ""}, {"uno", "x"}, {"grande", grande}};
  for (const auto& c : casos) {
    const auto ruta = carpeta / c.nombre;
    herramientas::escribir_todo(ruta, c.bytes);
    auto texto = plataforma::leer_archivo_texto(ruta);
    ASSERT_TRUE(texto) << c.nombre << ": " << texto.error();
    EXPECT_EQ(*texto, c.bytes) << c.nombre;
    auto bytes = plataforma::leer_archivo(ruta);
    ASSERT_TRUE(bytes) << c.nombre << ": " << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes) << c.nombre;
  }
}

TEST(LeerArchivo, LoQueNoSeLeeEsUnaFallaConLaCausa) {
  CarpetaTemporal carpeta("tl-archivo");
  const struct {
    std::filesystem::path ruta;
    const char* causa;
  } casos[] = {
      {carpeta / "no-esta", "No such file or directory"},
      {carpeta.ruta(), "Is a directory"},
  };
  for (const auto& c : casos) {
    auto r = plataforma::leer_archivo_texto(c.ruta);
    ASSERT_FALSE(r) << c.ruta;
    EXPECT_EQ(std::string(r.error()), c.causa) << c.ruta;
  }
}

TEST(ReemplazoDurable, SincronizarFallaSoloPorElArchivo) {
  CarpetaTemporal carpeta("tl-archivo");
  herramientas::escribir_todo(carpeta / "esta", "x");
  EXPECT_TRUE(plataforma::sincronizar_archivo(carpeta / "esta"));
  auto falta = plataforma::sincronizar_archivo(carpeta / "no-esta");
  ASSERT_FALSE(falta);
  EXPECT_EQ(std::string(falta.error()), "No such file or directory");
  // The folder's flush follows a rename that is already done: a folder that cannot be
  // opened leaves the replace as it is.
  EXPECT_TRUE(plataforma::sincronizar_carpeta_de(carpeta / "esta"));
  EXPECT_TRUE(plataforma::sincronizar_carpeta_de(carpeta / "no-hay" / "esta"));
}

}  // namespace
