// The file commands' bodies over the real sealed containers (with a fixed key in place
// of the gate): a file's bytes as numbers or as Base64, hostile Base64, the largest file
// each container keeps and one byte more, and a file saved and read in pieces.
#include "arranque/ordenes_archivos.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "almacen/contenedores.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/clave_prueba.h"
#include "plataforma/base64.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class OrdenesArchivos : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("HOME", home_.ruta().c_str(), 1); }

  plataforma::Resultado<std::string> orden(std::string_view nombre, const json& args) {
    texto_ = args.dump();
    mapa_ = lib::MapaArgumentos::leer(texto_);
    return lib::orden_de_archivos(nombre, lib::Argumentos(nombre, mapa_), almacen_, tramos_);
  }
  fs::path carpeta(std::string_view c) const {
    return home_.ruta() / "Library/Application Support/com.brenu.tovikLunvare" / std::string(c);
  }

  herramientas::CarpetaTemporal home_{"tl-ordenes-archivos"};
  lib::AlmacenArchivos almacen_{
      [](std::string_view c, std::string_view n, plataforma::VistaBytes b) {
        return contenedores::guardar(c, n, b, servidor::kClaveDePrueba);
      },
      [](std::string_view c, std::string_view r) { return contenedores::leer(c, r, servidor::kClaveDePrueba); },
      contenedores::lunvare_fs_borrar, contenedores::lunvare_fs_listar};
  tramos::Tramos tramos_;
  std::string texto_;
  lib::MapaArgumentos mapa_ = lib::MapaArgumentos::leer("{}");
};

plataforma::Bytes bytes_de(std::size_t n) {
  plataforma::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + (i >> 12));
  return b;
}

TEST_F(OrdenesArchivos, LosBytesEnBase64SeGuardanComoLosNumerosYLoMalFormadoNoEmpiezaNada) {
  auto numeros = orden("lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "n.txt"}, {"bytes", {104, 111, 108, 97}}});
  ASSERT_TRUE(numeros) << numeros.error();
  auto texto = orden("lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "t.txt"}, {"bytes", "aG9sYQ=="}});
  ASSERT_TRUE(texto) << texto.error();
  EXPECT_EQ(*texto, json((carpeta("documentos") / "t.txt").string()).dump());
  for (const char* nombre : {"n.txt", "t.txt"}) {
    auto leido = orden("lunvare_fs_leer", {{"contenedor", "documentos"}, {"ruta", (carpeta("documentos") / nombre).string()}});
    ASSERT_TRUE(leido) << leido.error();
    EXPECT_EQ(*leido, "[104,111,108,97]") << nombre;
  }
  // An empty text is an empty file.
  ASSERT_TRUE(orden("lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "v.txt"}, {"bytes", ""}}));
  EXPECT_EQ(*orden("lunvare_fs_leer", {{"contenedor", "documentos"}, {"ruta", (carpeta("documentos") / "v.txt").string()}}),
            "[]");

  const std::string prefijo = "argumentos no válidos para lunvare_fs_guardar: `bytes` no es Base64 válido: ";
  const std::string mal = "tiene un carácter fuera de su alfabeto, un blanco o un relleno «=» fuera de lugar";
  struct Caso {
    std::string b64, motivo;
  } casos[] = {
      {"aG9sYQ=", "tiene 7 caracteres, que no son múltiplo de 4"},
      {"aG9s YQ==", "tiene 9 caracteres, que no son múltiplo de 4"},
      {"aG9sYQ==\n", "tiene 9 caracteres, que no son múltiplo de 4"},
      {"aG9s\nYQ=", mal},
      {"aG9s YQ=", mal},
      {"aG9sYQ=*", mal},
      {"aG9s-Q==", mal},
      {"aG9sYQ==aG9s", mal},
      {"aG9sY===", mal},
      {"aG9s\u00e1Q=", mal},
  };
  for (const auto& c : casos) {
    auto r = orden("lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "m.txt"}, {"bytes", c.b64}});
    ASSERT_FALSE(r) << c.b64;
    EXPECT_EQ(r.error(), prefijo + c.motivo) << c.b64;
  }
  auto numero = orden("lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "m.txt"}, {"bytes", 7}});
  ASSERT_FALSE(numero);
  EXPECT_EQ(numero.error(),
            "argumentos no válidos para lunvare_fs_guardar: `bytes` debe ser una lista de enteros de 0 a 255 o su texto en Base64");
  EXPECT_FALSE(fs::exists(carpeta("documentos") / "m.txt"));
}

TEST_F(OrdenesArchivos, CadaContenedorGuardaSuTechoEnBase64YNiUnByteMas) {
  for (const auto& [contenedor, techo] : {std::pair{"medios", contenedores::kTechoMediosBytes},
                                          std::pair{"documentos", contenedores::kTechoDocumentosBytes}}) {
    for (std::uint64_t n : {techo, techo + 1}) {
      auto r = orden("lunvare_fs_guardar", {{"contenedor", contenedor}, {"nombre", "techo.bin"},
                                            {"bytes", plataforma::a_base64(bytes_de(n))}});
      const fs::path archivo = carpeta(contenedor) / "techo.bin";
      if (n == techo) {
        ASSERT_TRUE(r) << contenedor << ": " << r.error();
        EXPECT_EQ(fs::file_size(archivo), techo + 36) << contenedor;
        fs::remove(archivo);
        continue;
      }
      ASSERT_FALSE(r) << contenedor;
      EXPECT_EQ(r.error(), "techo.bin pesa " + std::to_string(n) + " bytes, más que el techo de " + std::to_string(techo) +
                               " del contenedor " + contenedor);
      EXPECT_FALSE(fs::exists(archivo)) << contenedor;
      // In pieces it is refused at the first one, before anything is gathered.
      auto primero = orden("lunvare_fs_guardar", {{"contenedor", contenedor}, {"nombre", "techo.bin"}, {"bytes", "AA=="},
                                                  {"desde", 0}, {"total", n}});
      ASSERT_FALSE(primero);
      EXPECT_EQ(primero.error(), r.error());
      EXPECT_EQ(tramos_.abiertos(), 0u);
    }
  }
}

TEST_F(OrdenesArchivos, UnArchivoVaYVuelveEnTramos) {
  const plataforma::Bytes original = bytes_de(1000);
  const json base = {{"contenedor", "documentos"}, {"nombre", "p.pdf"}};
  for (std::size_t desde = 0; desde < original.size(); desde += 300) {
    const std::size_t largo = std::min<std::size_t>(300, original.size() - desde);
    json args = base;
    args["bytes"] = plataforma::a_base64(plataforma::VistaBytes(original).subspan(desde, largo));
    args["desde"] = desde;
    args["total"] = original.size();
    auto r = orden("lunvare_fs_guardar", args);
    ASSERT_TRUE(r) << r.error();
    const fs::path archivo = carpeta("documentos") / "p.pdf";
    if (desde + largo < original.size()) {
      EXPECT_EQ(*r, "null");
      EXPECT_FALSE(fs::exists(archivo)) << "nothing reaches the disk before the last piece";
    } else {
      EXPECT_EQ(*r, json(archivo.string()).dump());
    }
  }
  const std::string ruta = (carpeta("documentos") / "p.pdf").string();
  plataforma::Bytes leido;
  for (std::size_t desde = 0; desde < original.size();) {
    auto r = orden("lunvare_fs_leer", {{"contenedor", "documentos"}, {"ruta", ruta}, {"desde", desde}, {"largo", 400}});
    ASSERT_TRUE(r) << r.error();
    const auto j = nlohmann::ordered_json::parse(*r);
    ASSERT_EQ(j.begin().key(), "total") << *r;
    EXPECT_EQ(j["total"], original.size());
    auto trozo = plataforma::desde_base64(j["bytes"].get<std::string>());
    ASSERT_TRUE(trozo);
    leido.insert(leido.end(), trozo->begin(), trozo->end());
    desde += trozo->size();
  }
  EXPECT_TRUE(leido == original);
  // The whole read still answers the numbers.
  auto entero = orden("lunvare_fs_leer", {{"contenedor", "documentos"}, {"ruta", ruta}});
  ASSERT_TRUE(entero);
  EXPECT_EQ(json::parse(*entero).get<plataforma::Bytes>(), original);
}

TEST_F(OrdenesArchivos, UnTramoSinSuCompaneroEsUnErrorDeArgumento) {
  struct Caso {
    const char* orden;
    json args;
    std::string error;
  } casos[] = {
      {"lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "a"}, {"bytes", ""}, {"desde", 0}},
       "argumentos no válidos para lunvare_fs_guardar: `total` falta: va junto con `desde`"},
      {"lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "a"}, {"bytes", ""}, {"total", 3}},
       "argumentos no válidos para lunvare_fs_guardar: `desde` falta: va junto con `total`"},
      {"lunvare_fs_guardar", {{"contenedor", "documentos"}, {"nombre", "a"}, {"bytes", ""}, {"desde", -1}, {"total", 3}},
       "argumentos no válidos para lunvare_fs_guardar: `desde` no puede ser negativo"},
      {"lunvare_fs_leer", {{"contenedor", "documentos"}, {"ruta", "/x"}, {"largo", 4}},
       "argumentos no válidos para lunvare_fs_leer: `desde` falta: va junto con `largo`"},
      {"lunvare_fs_leer", {{"contenedor", "documentos"}, {"ruta", "/x"}, {"desde", 1.5}, {"largo", 4}},
       "argumentos no válidos para lunvare_fs_leer: `desde` debe ser un entero, no una fracción"},
      {"lunvare_fs_leer", {{"contenedor", "documentos"}, {"ruta", "/x"}, {"desde", 0}, {"largo", "4"}},
       "argumentos no válidos para lunvare_fs_leer: `largo` debe ser un entero no negativo"},
  };
  for (const auto& c : casos) {
    auto r = orden(c.orden, c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
  }
}

}  // namespace
