// The pieces a container file crosses the bridge in: a save gathers its pieces in
// order and hands the whole file over with the last one, refusing what does not follow;
// a read holds what its first piece opened; the bounds drop what a page left unfinished.
#include "almacen/tramos.h"

#include <gtest/gtest.h>

#include <string>

#include "almacen/contenedores.h"

namespace {

using tramos::Tramos;

class RelojDePrueba final : public plataforma::Reloj {
 public:
  Punto ahora() const override { return t; }
  bool esperar(int, short, Punto) const override { return false; }
  Punto t{};
};

plataforma::VistaBytes v(const std::string& s) { return plataforma::como_bytes(s); }
std::string texto(plataforma::VistaBytes b) { return {b.begin(), b.end()}; }

class Tramos_ : public ::testing::Test {
 protected:
  RelojDePrueba reloj_;
  Tramos t_{reloj_};
};

TEST_F(Tramos_, UnGuardadoJuntaSusTramosEnOrdenYEntregaElArchivoConElUltimo) {
  auto a = t_.recibir("documentos", "a.pdf", 0, 10, v("0123"));
  ASSERT_TRUE(a && !*a) << (a ? "" : a.error());
  auto b = t_.recibir("documentos", "a.pdf", 4, 10, v("4567"));
  ASSERT_TRUE(b && !*b);
  EXPECT_EQ(t_.abiertos(), 1u);
  auto c = t_.recibir("documentos", "a.pdf", 8, 10, v("89"));
  ASSERT_TRUE(c && *c);
  EXPECT_EQ(texto(**c), "0123456789");
  EXPECT_EQ(t_.abiertos(), 0u);
  // An empty file is whole at its first piece.
  auto vacio = t_.recibir("medios", "v.png", 0, 0, v(""));
  ASSERT_TRUE(vacio && *vacio && (*vacio)->empty());
}

TEST_F(Tramos_, LoQueNoSigueSeRechazaYSeLlevaSuGuardado) {
  struct Caso {
    std::uint64_t desde, total;
    std::string tramo, error;
  } casos[] = {
      {4, 10, "4567", "el tramo de a.pdf desde el byte 4 no sigue a ninguno: la subida empieza en el byte 0"},
      {0, 10, "01", ""},
      {3, 10, "3456", "el tramo de a.pdf empieza en el byte 3, pero lo recibido llega hasta el 2"},
      {0, 10, "01", ""},
      {2, 11, "2345", "el tramo de a.pdf da 11 bytes de total, pero la subida empezó con 10"},
      {0, 10, "01", ""},
      {2, 10, "23456789ab", "el tramo de a.pdf pasa del total de 10 bytes"},
      {0, 3, "0123", "el tramo de a.pdf pasa del total de 3 bytes"},
  };
  for (const auto& c : casos) {
    auto r = t_.recibir("documentos", "a.pdf", c.desde, c.total, v(c.tramo));
    if (c.error.empty()) {
      ASSERT_TRUE(r && !*r) << c.tramo;
      continue;
    }
    ASSERT_FALSE(r) << c.desde << " " << c.tramo;
    EXPECT_EQ(r.error(), c.error);
    // The save is gone: the next piece that would have followed finds nothing.
    EXPECT_EQ(t_.abiertos(), 0u) << c.error;
  }
}

TEST_F(Tramos_, ElPrimerTramoSeRechazaConLosTextosDelGuardado) {
  const auto techo = contenedores::kTechoDocumentosBytes;
  struct Caso {
    std::string contenedor, nombre;
    std::uint64_t total;
    std::string error;
  } casos[] = {
      {"otros", "a.pdf", 1, "contenedor desconocido: otros"},
      {"documentos", "a/b.pdf", 1, "nombre de archivo inválido: a/b.pdf"},
      {"documentos", "..", 1, "nombre de archivo inválido: .."},
      {"documentos", "a.pdf", techo + 1,
       "a.pdf pesa " + std::to_string(techo + 1) + " bytes, más que el techo de " + std::to_string(techo) +
           " del contenedor documentos"},
      {"medios", "a.png", contenedores::kTechoMediosBytes + 1,
       "a.png pesa 5242881 bytes, más que el techo de 5242880 del contenedor medios"},
  };
  for (const auto& c : casos) {
    auto r = t_.recibir(c.contenedor, c.nombre, 0, c.total, v("x"));
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(t_.abiertos(), 0u);
  // The ceiling itself is taken.
  auto r = t_.recibir("medios", "a.png", 0, contenedores::kTechoMediosBytes, v("x"));
  EXPECT_TRUE(r && !*r);
}

TEST_F(Tramos_, UnaLecturaSirveSusTramosDeLoQueAbrioYLoSueltaAlFinal) {
  int aperturas = 0;
  std::string archivo = "abcdefghij";
  auto abrir = [&]() -> plataforma::Resultado<plataforma::Bytes> {
    ++aperturas;
    return plataforma::Bytes(archivo.begin(), archivo.end());
  };
  auto p = t_.servir("documentos", "/d/a.pdf", 0, 4, abrir);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->total, 10u);
  EXPECT_EQ(texto(p->bytes), "abcd");
  archivo = "otra cosa";  // saved again meanwhile: the read goes on with what it opened
  p = t_.servir("documentos", "/d/a.pdf", 4, 4, abrir);
  ASSERT_TRUE(p);
  EXPECT_EQ(texto(p->bytes), "efgh");
  p = t_.servir("documentos", "/d/a.pdf", 8, 4, abrir);
  ASSERT_TRUE(p);
  EXPECT_EQ(texto(p->bytes), "ij");
  EXPECT_EQ(aperturas, 1);
  EXPECT_EQ(t_.abiertos(), 0u);
  // With nothing held a later piece opens the file again; byte 0 always does.
  p = t_.servir("documentos", "/d/a.pdf", 2, 3, abrir);
  ASSERT_TRUE(p);
  EXPECT_EQ(texto(p->bytes), "ra ");
  p = t_.servir("documentos", "/d/a.pdf", 0, 100, abrir);
  ASSERT_TRUE(p);
  EXPECT_EQ(texto(p->bytes), "otra cosa");
  EXPECT_EQ(aperturas, 3);

  // Past the end, and a reader that fails: their texts, nothing held.
  ASSERT_TRUE(t_.servir("documentos", "/d/a.pdf", 0, 1, abrir));
  auto lejos = t_.servir("documentos", "/d/a.pdf", 10, 1, abrir);
  ASSERT_FALSE(lejos);
  EXPECT_EQ(lejos.error(), "el tramo desde el byte 10 pasa del final de /d/a.pdf (9 bytes)");
  auto falla = t_.servir("documentos", "/d/b.pdf", 0, 1,
                         []() -> plataforma::Resultado<plataforma::Bytes> { return plataforma::fallo("sin sobre"); });
  ASSERT_FALSE(falla);
  EXPECT_EQ(falla.error(), "sin sobre");
  EXPECT_EQ(t_.abiertos(), 0u);
  // An empty file is one empty last piece.
  archivo.clear();
  p = t_.servir("documentos", "/d/c.pdf", 0, 4, abrir);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->total, 0u);
  EXPECT_TRUE(p->bytes.empty());
}

TEST_F(Tramos_, LoQueLaPaginaDejaAMediasNoSeAcumula) {
  // One more than the bound: the one used least recently goes.
  for (std::size_t i = 0; i <= tramos::kAbiertos; ++i) {
    ASSERT_TRUE(t_.recibir("documentos", "f" + std::to_string(i), 0, 10, v("0")));
    if (i == 0) reloj_.t += std::chrono::seconds(1);
  }
  EXPECT_EQ(t_.abiertos(), tramos::kAbiertos);
  auto primero = t_.recibir("documentos", "f0", 1, 10, v("1"));
  ASSERT_FALSE(primero);
  EXPECT_EQ(primero.error(), "el tramo de f0 desde el byte 1 no sigue a ninguno: la subida empieza en el byte 0");
  EXPECT_TRUE(t_.recibir("documentos", "f1", 1, 10, v("1")));

  // Untouched for the whole life, a transfer goes at the next call.
  reloj_.t += tramos::kVida;
  EXPECT_TRUE(t_.recibir("documentos", "f1", 2, 10, v("2")));  // exactly the life: still there
  reloj_.t += tramos::kVida + std::chrono::milliseconds(1);
  auto tarde = t_.recibir("documentos", "f1", 3, 10, v("3"));
  ASSERT_FALSE(tarde);
  EXPECT_EQ(t_.abiertos(), 0u);

  // A page that goes takes everything with it.
  ASSERT_TRUE(t_.recibir("documentos", "g", 0, 10, v("0")));
  ASSERT_TRUE(t_.servir("documentos", "/d/g", 0, 1, [] { return plataforma::Resultado<plataforma::Bytes>(plataforma::Bytes(5)); }));
  EXPECT_EQ(t_.abiertos(), 2u);
  t_.olvidar();
  EXPECT_EQ(t_.abiertos(), 0u);
}

}  // namespace
