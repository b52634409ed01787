// Whole files: the reader takes a file to its end whatever its size, and a file that
// cannot be read is a failure with the system's cause. The bounded reader takes only a
// regular file within its bound, and answers anything else at once.
#include "plataforma/archivo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "herramientas/archivos_raros.h"
#include "herramientas/carpeta_temporal.h"

namespace {

using herramientas::CarpetaTemporal;
namespace fs = std::filesystem;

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

using Causa = plataforma::ErrorLectura::Causa;

TEST(LecturaAcotada, UnArchivoRegularSeLeeHastaSuTechoYNiUnByteMas) {
  CarpetaTemporal carpeta("tl-acotada");
  const struct {
    const char* nombre;
    std::size_t largo;
    std::uint64_t techo;
    bool cabe;
  } casos[] = {{"vacio", 0, 0, true}, {"justo", 70000, 70000, true}, {"uno-mas", 70001, 70000, false},
               {"holgado", 17, 4096, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string bytes(c.largo, 'x');
    herramientas::escribir_todo(carpeta / c.nombre, bytes);
    auto leido = plataforma::leer_archivo_acotado(carpeta / c.nombre, c.techo);
    auto texto = plataforma::leer_texto_acotado(carpeta / c.nombre, c.techo);
    const int dir = ::open(carpeta.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto en = plataforma::leer_archivo_en(dir, c.nombre, c.techo);
    ::close(dir);
    if (c.cabe) {
      ASSERT_TRUE(leido) << leido.error().texto;
      EXPECT_EQ(std::string(leido->begin(), leido->end()), bytes);
      ASSERT_TRUE(texto) << texto.error().texto;
      EXPECT_EQ(*texto, bytes);
      ASSERT_TRUE(en) << en.error().texto;
      EXPECT_EQ(en->size(), c.largo);
      continue;
    }
    for (const auto* e : {&leido.error(), &texto.error(), &en.error()}) {
      EXPECT_EQ(e->causa, Causa::PasaElTecho);
      EXPECT_EQ(e->texto, "pesa 70001 bytes, más que el techo de 70000");
      EXPECT_EQ(e->bytes, 70001u);
      EXPECT_TRUE(e->definitivo());
      EXPECT_TRUE(e->como_fallo().definitivo());
    }
  }
}

// Each is answered without reading a byte and without waiting (a FIFO with no writer
// would hold open(2) for good), whatever it points at: /dev/zero would never end, the
// sparse file would be read as 8 GiB of zeros, the file outside is not the program's.
TEST(LecturaAcotada, LoQueNoEsUnArchivoRegularSeRechazaAlInstante) {
  using herramientas::Raro;
  CarpetaTemporal carpeta("tl-acotada");
  herramientas::escribir_todo(carpeta / "de-fuera", "un archivo de otro sitio");
  const struct {
    Raro raro;
    Causa causa;
    std::string texto;
  } casos[] = {
      {Raro::Fifo, Causa::NoEsArchivo, "no es un archivo regular: es una FIFO"},
      {Raro::EnlaceACero, Causa::NoEsArchivo, "es un enlace simbólico: no se sigue"},
      {Raro::Disperso8GiB, Causa::PasaElTecho, "pesa 8589934592 bytes, más que el techo de 5243904"},
      {Raro::EnlaceRoto, Causa::NoEsArchivo, "es un enlace simbólico: no se sigue"},
      {Raro::Carpeta, Causa::NoEsArchivo, "no es un archivo regular: es una carpeta"},
      {Raro::Socket, Causa::NoEsArchivo, "no es un archivo regular: es un socket"},
      {Raro::EnlaceAFuera, Causa::NoEsArchivo, "es un enlace simbólico: no se sigue"},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(herramientas::nombre_de(c.raro));
    const std::string nombre = "raro-" + std::to_string(n++);
    const auto ruta = carpeta / nombre;
    herramientas::poner(c.raro, ruta, carpeta / "de-fuera");
    auto [a_tiempo, leido] =
        herramientas::esperar_sin_colgarse(ruta, [&] { return plataforma::leer_archivo_acotado(ruta, 5243904); });
    EXPECT_TRUE(a_tiempo) << "the read hung";
    ASSERT_FALSE(leido);
    EXPECT_EQ(leido.error().causa, c.causa);
    EXPECT_EQ(leido.error().texto, c.texto);
    EXPECT_TRUE(leido.error().definitivo());
    const int dir = ::open(carpeta.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto [en_tiempo, en] =
        herramientas::esperar_sin_colgarse(ruta, [&] { return plataforma::leer_archivo_en(dir, nombre, 5243904); });
    ::close(dir);
    EXPECT_TRUE(en_tiempo) << "the read hung";
    ASSERT_FALSE(en);
    EXPECT_EQ(en.error().texto, c.texto);
  }
  EXPECT_EQ(herramientas::leer_todo(carpeta / "de-fuera"), "un archivo de otro sitio");
}

TEST(LecturaAcotada, LoQueFaltaYLoQueElSistemaNoDejaPuedenPasar) {
  CarpetaTemporal carpeta("tl-acotada");
  herramientas::escribir_todo(carpeta / "archivo", "x");
  for (const auto& ruta : {carpeta / "no-esta", carpeta / "archivo" / "debajo"}) {
    auto r = plataforma::leer_archivo_acotado(ruta, 10);
    ASSERT_FALSE(r) << ruta;
    EXPECT_EQ(r.error().causa, Causa::NoEsta) << ruta;
    EXPECT_FALSE(r.error().definitivo());
  }
  auto reparar = herramientas::arrendado(carpeta / "archivo");
  auto r = plataforma::leer_archivo_acotado(carpeta / "archivo", 10);
  reparar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().causa, Causa::Sistema);
  EXPECT_EQ(r.error().texto, "Resource temporarily unavailable");
  EXPECT_FALSE(r.error().como_fallo().definitivo());
  EXPECT_TRUE(plataforma::leer_archivo_acotado(carpeta / "archivo", 10));
}

// A file that grows while it is read is read to one byte past the bound and refused,
// never followed: a writer appends to it, up to four times the bound, while it is read.
TEST(LecturaAcotada, UnArchivoQueCreceMientrasSeLeeNoPasaDelTecho) {
  CarpetaTemporal carpeta("tl-acotada");
  const auto ruta = carpeta / "crece";
  constexpr std::uint64_t kTecho = 1 << 20;
  herramientas::escribir_todo(ruta, std::string(kTecho - 1, 'c'));
  std::atomic<bool> listo{false};
  std::thread escritor([&] {
    const int fd = ::open(ruta.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const std::string trozo(4096, 'm');
    for (std::uint64_t escrito = 0; !listo && escrito < 3 * kTecho; escrito += trozo.size())
      (void)!::write(fd, trozo.data(), trozo.size());
    ::close(fd);
  });
  for (int i = 0; i < 50; ++i) {
    auto r = plataforma::leer_archivo_acotado(ruta, kTecho);
    if (r) {
      EXPECT_LE(r->size(), kTecho);
      continue;
    }
    EXPECT_EQ(r.error().causa, Causa::PasaElTecho) << r.error().texto;
    EXPECT_GT(r.error().bytes, kTecho);
    EXPECT_LE(r.error().bytes, std::filesystem::file_size(ruta));
  }
  listo = true;
  escritor.join();
  herramientas::escribir_todo(ruta, std::string(kTecho + 1, 'c'));
  auto r = plataforma::leer_archivo_acotado(ruta, kTecho);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().causa, Causa::PasaElTecho);
}

// A diagnostic file is rewritten in place only when it is a regular file: the writer
// never waits at a FIFO (the pump writes its status file every cycle), never writes
// through a link, and leaves whatever stands there as it was.
TEST(EscribirEnSitio, SoloUnArchivoRegularSeReescribe) {
  using herramientas::Raro;
  CarpetaTemporal carpeta("tl-en-sitio");
  herramientas::escribir_todo(carpeta / "de-fuera", "no me toques");
  int n = 0;
  for (const auto raro : herramientas::todos_los_raros()) {
    SCOPED_TRACE(herramientas::nombre_de(raro));
    const auto ruta = carpeta / ("estado-" + std::to_string(n++) + ".json");
    herramientas::poner(raro, ruta, carpeta / "de-fuera");
    auto [a_tiempo, r] = herramientas::esperar_sin_colgarse(ruta, [&] { return plataforma::escribir_en_sitio(ruta, "{}"); });
    EXPECT_TRUE(a_tiempo) << "the write hung";
    if (raro == Raro::Disperso8GiB) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(herramientas::leer_todo(ruta), "{}");
      continue;
    }
    ASSERT_FALSE(r);
    const std::string esperado = raro == Raro::Carpeta ? "Is a directory"
                                 : raro == Raro::Fifo   ? "no es un archivo regular: es una FIFO"
                                 : raro == Raro::Socket ? "no es un archivo regular: es un socket"
                                                        : "es un enlace simbólico: no se sigue";
    EXPECT_EQ(r.error(), esperado);
    EXPECT_TRUE(fs::exists(fs::symlink_status(ruta)));
  }
  EXPECT_EQ(herramientas::leer_todo(carpeta / "de-fuera"), "no me toques");
  ASSERT_TRUE(plataforma::escribir_en_sitio(carpeta / "nuevo.json", "{\"a\":1}"));
  ASSERT_TRUE(plataforma::escribir_en_sitio(carpeta / "nuevo.json", "{}"));
  EXPECT_EQ(herramientas::leer_todo(carpeta / "nuevo.json"), "{}");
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
