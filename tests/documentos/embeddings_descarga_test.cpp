// The model download against a loopback HTTPS server: the table's rows fetched,
// checked and renamed into place, the status file, and each way a file is refused.
#include "documentos/embeddings_descarga.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "almacen/bitacora.h"
#include "documentos/embeddings.h"
#include "embeddings_prueba.h"
#include "herramientas/carpeta_temporal.h"
#include "plataforma/bytes.h"
#include "plataforma/directorio.h"

namespace {

namespace fs = std::filesystem;
using embeddings::ArchivoModelo;
using embeddings::FuenteModelo;

using herramientas::leer_todo;

using herramientas::escribir_todo;

// Content of `n` bytes that differs with `semilla`.
std::string contenido(std::size_t n, char semilla) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(semilla + static_cast<char>(i % 251));
  return s;
}

nlohmann::json estado() { return nlohmann::json::parse(leer_todo(plataforma::directorio_diagnostico() / "e4h_modelo.json")); }

// Each test process has a HOME of its own (the suites' entry point), so the data
// folder, the model folder and the status file are this test's alone.
class Descarga : public ::testing::Test {
 protected:
  void SetUp() override {
    TL_REQUIERE(herramientas::hay_node(), "sin Node");
    trabajo_ = plataforma::directorio_diagnostico().parent_path() / "trabajo";
    fs::create_directories(trabajo_);
    servidor_.emplace(trabajo_);
    ASSERT_EQ(servidor_->error(), "");
    carpeta_ = embeddings::carpeta_modelo();
  }

  // A row served as `servido` by the server (in mode `modo`) whose table entry expects
  // `esperado`.
  ArchivoModelo fila(const std::string& nombre, const std::string& modo, const std::string& esperado,
                     const std::string& servido) {
    escribir_todo(servidor_->carpeta() / nombre, servido);
    return {nombre, modo + "/repo/resolve/main/" + nombre, plataforma::sha256_hex(plataforma::como_bytes(esperado)),
            esperado.size()};
  }
  ArchivoModelo fila(const std::string& nombre, const std::string& modo, const std::string& datos) {
    return fila(nombre, modo, datos, datos);
  }
  FuenteModelo fuente(std::vector<ArchivoModelo> filas) {
    FuenteModelo f;
    f.host = servidor_->host();
    f.filas = std::move(filas);
    return f;
  }

  fs::path trabajo_;
  fs::path carpeta_;
  std::optional<prueba_embeddings::ServidorModelo> servidor_;
};

TEST_F(Descarga, TresFilasQuedanEnSuSitioYElEstadoDiceListo) {
  const std::string a = contenido(300000, 'a'), b = contenido(1700, 'b'), c = contenido(117, 'c');
  auto f = fuente({fila("modelo.onnx", "ok", a), fila("tokenizer.json", "ok", b), fila("tokenizer_config.json", "ok", c)});
  ASSERT_TRUE(embeddings::descargar_modelo(carpeta_, f));

  EXPECT_EQ(leer_todo(plataforma::directorio_diagnostico() / "e4h_modelo.json"),
            R"({"detalle":"","estado":"listo","pid":)" + std::to_string(::getpid()) + "}");
  EXPECT_EQ(leer_todo(carpeta_ / "modelo.onnx"), a);
  EXPECT_EQ(leer_todo(carpeta_ / "tokenizer.json"), b);
  EXPECT_EQ(leer_todo(carpeta_ / "tokenizer_config.json"), c);
  for (const auto& e : fs::directory_iterator(carpeta_)) EXPECT_NE(e.path().extension(), ".parcial") << e.path();

  // Presence: hashed until it passes once, sizes only afterwards.
  std::atomic<bool> verificado{false};
  escribir_todo(carpeta_ / "tokenizer.json", contenido(1700, 'z'));  // same size, other bytes
  EXPECT_FALSE(embeddings::modelo_presente(carpeta_, f.filas, verificado));
  EXPECT_FALSE(verificado.load());
  escribir_todo(carpeta_ / "tokenizer.json", b);
  EXPECT_TRUE(embeddings::modelo_presente(carpeta_, f.filas, verificado));
  EXPECT_TRUE(verificado.load());
  escribir_todo(carpeta_ / "tokenizer.json", contenido(1700, 'z'));
  EXPECT_TRUE(embeddings::modelo_presente(carpeta_, f.filas, verificado)) << "after the flag only sizes count";
  escribir_todo(carpeta_ / "tokenizer.json", b + "x");
  EXPECT_FALSE(embeddings::modelo_presente(carpeta_, f.filas, verificado));
  fs::remove(carpeta_ / "tokenizer.json");
  EXPECT_FALSE(embeddings::modelo_presente(carpeta_, f.filas, verificado));
}

TEST_F(Descarga, CadaArchivoRechazadoDejaFalloYNingunParcial) {
  const std::string datos = contenido(5000, 'd');
  const std::string otro = contenido(5000, 'o');
  const std::string otro_hex = plataforma::sha256_hex(plataforma::como_bytes(otro)).substr(0, 16);
  struct Caso {
    const char* que;
    std::string modo;
    std::string servido;
    std::string prefijo;  // of the failure text
    std::string resto;    // what the text goes on with ("" : curl's own message, not empty)
  };
  const std::vector<Caso> casos = {
      {"redirect to plain http", "a-http", datos, "descarga de modelo.onnx falló (curl Some(1)): ", ""},
      {"same size, other bytes", "ok", otro, "modelo.onnx no es el archivo fijado: 5000 bytes / ", otro_hex + "…"},
      {"shorter file", "ok", datos.substr(0, 10), "modelo.onnx no es el archivo fijado: ", "10 bytes, no 5000"},
      {"announced larger than the row", "grande", datos, "descarga de modelo.onnx falló (curl Some(63)): ", ""},
      {"chunked, going on past the row", "trozos", datos,
       "descarga de modelo.onnx falló (curl None): ", "pasó de 5000 bytes y se cortó"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    auto f = fuente({fila("modelo.onnx", caso.modo, datos, caso.servido)});
    auto r = embeddings::descargar_modelo(carpeta_, f);
    ASSERT_FALSE(r);
    ASSERT_EQ(r.error().rfind(caso.prefijo, 0), 0u) << r.error();
    const std::string resto = r.error().substr(caso.prefijo.size());
    if (caso.resto.empty()) {
      EXPECT_FALSE(resto.empty()) << "curl's message";
    } else {
      EXPECT_EQ(resto, caso.resto);
    }
    auto e = estado();
    EXPECT_EQ(e["estado"], "fallo");
    EXPECT_EQ(e["detalle"], r.error());
    EXPECT_FALSE(fs::exists(carpeta_ / "modelo.onnx.parcial"));
    EXPECT_FALSE(fs::exists(carpeta_ / "modelo.onnx"));
  }
}

TEST_F(Descarga, UnFalloEnLaSegundaFilaConservaLaPrimeraYElSiguienteIntentoNoLaTrae) {
  const std::string a = contenido(4000, 'a'), b = contenido(900, 'b');
  auto f = fuente({fila("modelo.onnx", "ok", a), fila("tokenizer.json", "ok", b, contenido(900, 'x'))});
  ASSERT_FALSE(embeddings::descargar_modelo(carpeta_, f));
  EXPECT_EQ(leer_todo(carpeta_ / "modelo.onnx"), a);

  // The next start: the verified first row is hashed and kept; only the second is
  // fetched (here with a curl that cannot start, so the status names the file).
  f.curl = (trabajo_ / "no-hay-curl").string();
  auto r = embeddings::descargar_modelo(carpeta_, f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("curl no arrancó: ", 0), 0u) << r.error();
  EXPECT_EQ(estado()["estado"], "descargando");
  EXPECT_EQ(estado()["detalle"], "tokenizer.json");
  EXPECT_EQ(leer_todo(carpeta_ / "modelo.onnx"), a);
}

TEST_F(Descarga, UnParcialQueQuedoSeBorraAntesDeCurlYUnaFilaCorruptaSeVuelveATraer) {
  const std::string a = contenido(3000, 'a');
  fs::create_directories(carpeta_);
  escribir_todo(carpeta_ / "modelo.onnx.parcial", "de una corrida anterior");
  auto f = fuente({fila("modelo.onnx", "ok", a)});
  f.curl = (trabajo_ / "no-hay-curl").string();
  ASSERT_FALSE(embeddings::descargar_modelo(carpeta_, f));
  EXPECT_FALSE(fs::exists(carpeta_ / "modelo.onnx.parcial"));

  escribir_todo(carpeta_ / "modelo.onnx", contenido(3000, 'q'));  // right size, corrupted
  f.curl = "/usr/bin/curl";
  ASSERT_TRUE(embeddings::descargar_modelo(carpeta_, f));
  EXPECT_EQ(leer_todo(carpeta_ / "modelo.onnx"), a);
}

TEST_F(Descarga, ArchivosYaBuenosNoSeTraenYElEstadoDiceListo) {
  const std::string a = contenido(2000, 'a');
  fs::create_directories(carpeta_);
  escribir_todo(carpeta_ / "modelo.onnx", a);
  auto f = fuente({fila("modelo.onnx", "ok", a)});
  f.curl = (trabajo_ / "no-hay-curl").string();
  ASSERT_TRUE(embeddings::descargar_modelo(carpeta_, f));
  EXPECT_EQ(estado()["estado"], "listo");
}

TEST_F(Descarga, UnaFilaSinHuellaFallaSinTraerNada) {
  auto f = fuente({fila("modelo.onnx", "ok", contenido(100, 'a')), fila("tokenizer_config.json", "ok", "{}")});
  f.filas[1].sha256.clear();
  auto r = embeddings::descargar_modelo(carpeta_, f);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tokenizer_config.json: huella no fijada en esta compilación");
  EXPECT_EQ(estado()["detalle"], r.error());
  EXPECT_EQ(estado()["estado"], "fallo");
  EXPECT_FALSE(fs::exists(carpeta_ / "modelo.onnx"));
}

TEST_F(Descarga, ElHiloRegistraUnFalloUnaVez) {
  const fs::path bitacora = trabajo_ / "bitacora";
  ASSERT_TRUE(bitacora::fijar_carpeta(bitacora));
  auto f = fuente({fila("modelo.onnx", "ok", contenido(100, 'a'), contenido(100, 'b'))});
  embeddings::hilo_descarga(carpeta_, f);
  const std::string log = leer_todo(bitacora / bitacora::kArchivo);
  std::size_t veces = 0;
  for (std::size_t p = log.find("embeddings_descarga_falla"); p != std::string::npos;
       p = log.find("embeddings_descarga_falla", p + 1))
    ++veces;
  EXPECT_EQ(veces, 1u) << log;
  EXPECT_NE(log.find("AVISO"), std::string::npos) << log;
  EXPECT_NE(log.find("no es el archivo fijado"), std::string::npos) << log;
}

TEST_F(Descarga, LaDescargaArrancaUnaVezPorProcesoEnSuHilo) {
  const std::string a = contenido(2500, 'a');
  ASSERT_TRUE(embeddings::iniciar_descarga(fuente({fila("modelo.onnx", "ok", a)}), carpeta_));
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(carpeta_ / "modelo.onnx") && std::chrono::steady_clock::now() < fin)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(leer_todo(carpeta_ / "modelo.onnx"), a);
  // Spent for the process: the program's own start (the build's files from the hub)
  // does nothing now, and neither does another try.
  EXPECT_FALSE(embeddings::servicio_del_programa().iniciar_descarga());
  EXPECT_FALSE(embeddings::iniciar_descarga(fuente({fila("otro", "ok", a)}), carpeta_));
}

TEST(DescargaTabla, LaFilaDelModeloDaLosDieciseisArgumentosDeCurl) {
  const auto& fuente = embeddings::fuente_de_la_compilacion();
  ASSERT_EQ(fuente.filas.size(), 3u);
  const auto& onnx = fuente.filas[0];
  EXPECT_EQ(onnx.nombre, "modelo.onnx");
  const std::string direccion = "https://" + fuente.host + "/" + onnx.ruta;
  const auto args = embeddings::argumentos_curl(direccion, "/m/modelo.onnx.parcial", onnx.bytes);
  const std::vector<std::string> esperados = {
      "--fail", "--silent", "--show-error", "--location", "--proto", "=https", "--proto-redir", "=https", "--tlsv1.2",
      "--max-time", "3600", "--max-filesize", "568599071", "--output", "/m/modelo.onnx.parcial", direccion};
  EXPECT_EQ(args, esperados);
  EXPECT_TRUE(onnx.ruta.ends_with("/resolve/main/onnx/sentence_transformers_int8.onnx")) << onnx.ruta;
  EXPECT_EQ(fuente.filas[1].nombre, "tokenizer.json");
  EXPECT_EQ(fuente.filas[1].bytes, 17082821u);
  EXPECT_EQ(fuente.filas[2].nombre, "tokenizer_config.json");
  EXPECT_EQ(fuente.filas[2].bytes, 1173u);
}

}  // namespace
