// What the largest replies and a big file save really take in memory, through the
// dispatcher as the shell's bridge hands it a request: the growth of this process's
// peak resident size while the command runs, against what the reply or the file itself
// measures plus a stated margin. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "almacen/db.h"
#include "almacen/reposo.h"
#include "arranque/despachador.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/clave_prueba.h"
#include "herramientas/llavero_aislado.h"
#include "plataforma/bytes.h"
#include "plataforma/directorio.h"
#include "tl_db/tl_db.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
// What a command takes beside its reply or its file: the engine's caches and the row
// being read, the allocator's slack, the blocks a reply is written in.
constexpr std::size_t kMargen = 32 * kMiB;

// A line of /proc/self/status, in bytes.
std::size_t estado_kib(const std::string& campo) {
  std::ifstream f("/proc/self/status");
  for (std::string l; std::getline(f, l);)
    if (l.starts_with(campo + ":")) return std::stoull(l.substr(campo.size() + 1)) * 1024;
  return 0;
}

using Respuesta = plataforma::Resultado<std::string>;

struct Medida {
  Respuesta respuesta;
  std::size_t crecimiento = 0;  // peak resident size during the command, over the one before it
};

// One request through the dispatcher, its peak measured from a reset of the kernel's
// high-water mark.
Medida medir(lib::Aplicacion& app, const std::string& orden, std::string args) {
  auto promesa = std::make_shared<std::promise<Respuesta>>();
  auto futuro = promesa->get_future();
  lib::Respuesta r(orden, [promesa](Respuesta res) { promesa->set_value(std::move(res)); });
  lib::Peticion peticion{orden, std::move(args), "main", true};
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const std::size_t antes = estado_kib("VmRSS");
  EXPECT_TRUE(lib::despachar_comando(app, std::move(peticion), std::move(r), lib::ServiciosComandos::por_defecto()));
  Medida m{futuro.get(), 0};
  const std::size_t pico = estado_kib("VmHWM");
  m.crecimiento = pico > antes ? pico - antes : 0;
  return m;
}

std::string mib(std::size_t n) { return std::to_string(n / kMiB) + " MiB"; }

// The shared database of a data folder of the test's own, with the tool's fixed key.
class MemoriaDeLaRespuesta : public ::testing::Test {
 protected:
  MemoriaDeLaRespuesta() {
    db::Servicios s;
    s.leer_clave = []() -> plataforma::Resultado<reposo::ClaveReposo> {
      return reposo::ClaveReposo(std::string(servidor::kClaveDePrueba), reposo::Origen::Recuperada);
    };
    s.llavero_ok = []() -> std::optional<bool> { return true; };
    s.carpeta = [d = carpeta_.ruta()] { return d; };
    app_.gestionar_en_sitio<db::EstadoDb>(std::move(s));
  }
  // Opens the database and lifts the page's time limit on it: what these tests measure
  // is the reply's size and memory, which a slow machine must not see answered by the
  // statement's time instead. The memory limit stays.
  void abrir() {
    ASSERT_TRUE(seleccionar("SELECT 1", json::array()).respuesta);
    auto bd = db::conexion(*app_.estado<db::EstadoDb>());
    ASSERT_TRUE(bd) << bd.error();
    (*bd)->fijar_limites_pagina({.tiempo = std::chrono::hours(1)});
  }
  Medida seleccionar(const std::string& sql, const json& params) {
    return medir(app_, "lunvare_db_select", json{{"sql", sql}, {"params", params}}.dump());
  }
  herramientas::CarpetaTemporal carpeta_{"tl-memoria"};
  lib::Aplicacion app_;
};

// Rows of 73 characters ({"v":"…64 digits…"} and a comma), as many as the cap lets in:
// millions of small rows.
constexpr std::size_t kFilas = (tl_db::kLargoMaximoRespuesta - 1) / 73;
constexpr const char* kFilasSql =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?) SELECT printf('%064d', x) AS v FROM c";

TEST_F(MemoriaDeLaRespuesta, LaMayorRespuestaDeFilasPequenasTomaSuLargoYUnMargen) {
  ASSERT_NO_FATAL_FAILURE(abrir());
  Medida m = seleccionar(kFilasSql, {kFilas});
  ASSERT_TRUE(m.respuesta) << m.respuesta.error();
  const std::string& texto = *m.respuesta;
  EXPECT_EQ(texto.size(), 73 * kFilas + 1);
  EXPECT_TRUE(texto.starts_with(R"([{"v":")" + std::string(63, '0') + R"(1"},{"v":")")) << texto.substr(0, 100);
  const std::string ultima = std::to_string(kFilas);
  EXPECT_TRUE(texto.ends_with(R"({"v":")" + std::string(64 - ultima.size(), '0') + ultima + R"("}])"));
  EXPECT_LE(m.crecimiento, texto.size() + kMargen) << mib(m.crecimiento) << " for a reply of " << mib(texto.size());
  std::printf("%zu rows, a reply of %s: the peak grew %s\n", kFilas, mib(texto.size()).c_str(), mib(m.crecimiento).c_str());
}

TEST_F(MemoriaDeLaRespuesta, UnaFilaMasSeRechazaSinTomarMasQueElTope) {
  ASSERT_NO_FATAL_FAILURE(abrir());
  Medida m = seleccionar(kFilasSql, {kFilas + 1});
  ASSERT_FALSE(m.respuesta);
  EXPECT_EQ(m.respuesta.error(), tl_db::kRespuestaDemasiadoGrande);
  EXPECT_LE(m.crecimiento, tl_db::kLargoMaximoRespuesta + kMargen) << mib(m.crecimiento);
  std::printf("one row past the cap: refused, the peak grew %s\n", mib(m.crecimiento).c_str());
}

TEST_F(MemoriaDeLaRespuesta, UnBlobGrandeTomaSuTextoYElBlobDelMotor) {
  ASSERT_NO_FATAL_FAILURE(abrir());
  constexpr std::size_t kBytes = 60'000'000;
  Medida m = seleccionar("SELECT zeroblob(?) AS b", {kBytes});
  ASSERT_TRUE(m.respuesta) << m.respuesta.error();
  EXPECT_EQ(m.respuesta->size(), 2 * kBytes + std::string(R"([{"b":[]}])").size() - 1);
  EXPECT_LE(m.crecimiento, m.respuesta->size() + kBytes + kMargen)
      << mib(m.crecimiento) << " for a reply of " << mib(m.respuesta->size());
  std::printf("zeroblob(%zu), a reply of %s: the peak grew %s\n", kBytes, mib(m.respuesta->size()).c_str(),
              mib(m.crecimiento).c_str());
}

// A file of 50 MiB of random bytes, saved and read back through the file commands, with
// the key of a Secret Service of the test's own. Its argument text, three and a half
// times its size, is the request's and comes before the measure; the save itself holds
// the file's bytes and its envelope, the read the envelope, the plain bytes and the
// reply's text.
TEST(MemoriaDeUnArchivo, SeGuardaYSeLeeEnPocasVecesSuTamano) {
  LLAVERO_AISLADO(Propio);
  ASSERT_TRUE(reposo::leer_clave_reposo());
  reposo::fijar_llavero_ok(true);
  lib::Aplicacion app;
  constexpr std::size_t kBytes = 50 * kMiB;
  std::string args = R"({"contenedor":"documentos","nombre":"grande.bin","bytes":)";
  {
    auto archivo = plataforma::bytes_aleatorios(kBytes);
    ASSERT_TRUE(archivo) << archivo.error();
    args.reserve(args.size() + plataforma::largo_arreglo_json(*archivo) + 1);
    plataforma::anadir_arreglo_json(args, *archivo);
  }
  args += "}";

  const std::size_t texto = args.size() - std::string(R"({"contenedor":"documentos","nombre":"grande.bin","bytes":})").size();
  Medida guardar = medir(app, "lunvare_fs_guardar", std::move(args));
  ASSERT_TRUE(guardar.respuesta) << guardar.respuesta.error();
  const fs::path destino = plataforma::directorio_diagnostico() / "documentos/grande.bin";
  EXPECT_EQ(*guardar.respuesta, json(destino.string()).dump());
  EXPECT_LE(guardar.crecimiento, 2 * kBytes + kMargen) << mib(guardar.crecimiento) << " to save " << mib(kBytes);

  Medida leer = medir(app, "lunvare_fs_leer", json{{"contenedor", "documentos"}, {"ruta", destino.string()}}.dump());
  ASSERT_TRUE(leer.respuesta) << leer.respuesta.error();
  EXPECT_EQ(leer.respuesta->size(), texto);
  EXPECT_LE(leer.crecimiento, texto + 2 * kBytes + kMargen) << mib(leer.crecimiento) << " to read " << mib(kBytes);
  std::printf("a file of %s: saving it grew the peak %s, reading it back (a reply of %s) %s\n", mib(kBytes).c_str(),
              mib(guardar.crecimiento).c_str(), mib(texto).c_str(), mib(leer.crecimiento).c_str());
}

}  // namespace
