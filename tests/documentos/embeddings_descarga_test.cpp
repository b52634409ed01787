// The model download against a loopback HTTPS server: the table's rows fetched,
// checked and renamed into place, the status file, and each way a file is refused;
// the build's own table end to end; the memory of checked files behind readiness.
#include "documentos/embeddings_descarga.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

ArchivoModelo fila_de(const std::string& nombre, const std::string& datos) {
  return {nombre, "repo/resolve/main/" + nombre, plataforma::sha256_hex(plataforma::como_bytes(datos)), datos.size()};
}

// The real digest of a file, counted; told to, it fails the way a bad disk does.
struct HuellaContada {
  int veces = 0;
  bool falla = false;
  embeddings::MemoriaHuellas::FuncionHuella funcion() {
    return [this](const fs::path& ruta) -> plataforma::Resultado<embeddings::Huella> {
      ++veces;
      if (falla) return plataforma::fallo("leer " + ruta.string() + ": Input/output error");
      return embeddings::huella_archivo(ruta);
    };
  }
};

// A new file put in place of the old one, as a copy or an editor does: another inode.
void reemplazar(const fs::path& ruta, const std::string& datos) {
  escribir_todo(ruta.string() + ".nuevo", datos);
  fs::rename(ruta.string() + ".nuevo", ruta);
}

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
    servir("repo/resolve/main/" + nombre, servido);
    return {nombre, modo + "/repo/resolve/main/" + nombre, plataforma::sha256_hex(plataforma::como_bytes(esperado)),
            esperado.size()};
  }
  // `datos` at `ruta` below the server's folder.
  void servir(const std::string& ruta, const std::string& datos) {
    fs::create_directories((servidor_->carpeta() / ruta).parent_path());
    escribir_todo(servidor_->carpeta() / ruta, datos);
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

// Readiness is asked on every indexer pass and every turn: a file is hashed the first
// time it is met and again only when it changed, whether it passed or not.
TEST(MemoriaHuellas, CadaArchivoSeHasheaUnaVezHastaQueCambia) {
  herramientas::CarpetaTemporal tmp{"tl-memoria-huellas"};
  const fs::path carpeta = tmp.ruta();
  const std::string bueno = contenido(4096, 'b'), malo = contenido(4096, 'm');
  const ArchivoModelo fila = fila_de("modelo.onnx", bueno);
  const fs::path ruta = carpeta / fila.nombre;
  HuellaContada contada;
  embeddings::MemoriaHuellas memoria(contada.funcion());
  auto preguntar = [&](const ArchivoModelo& f) { return memoria.verificado(carpeta, f); };

  // No file, a file of another size, a row without a digest: false, nothing hashed.
  EXPECT_FALSE(preguntar(fila));
  escribir_todo(ruta, bueno + "x");
  EXPECT_FALSE(preguntar(fila));
  reemplazar(ruta, bueno);
  ArchivoModelo sin_huella = fila;
  sin_huella.sha256.clear();
  EXPECT_FALSE(preguntar(sin_huella));
  EXPECT_EQ(contada.veces, 0);

  struct Paso {
    const char* que;
    std::function<void()> antes;
    bool esperado;
    int hashes;  // how many times the file is read over three questions
  };
  const std::vector<Paso> pasos = {
      {"the right file", [] {}, true, 1},
      {"replaced by another of the same size", [&] { reemplazar(ruta, malo); }, false, 1},
      {"the same wrong file", [] {}, false, 0},
      {"replaced by the right one again", [&] { reemplazar(ruta, bueno); }, true, 1},
      {"rewritten in place later, same size",
       [&] {
         const auto cuando = fs::last_write_time(ruta);
         escribir_todo(ruta, malo);
         fs::last_write_time(ruta, cuando + std::chrono::seconds(5));
       },
       false, 1},
      {"only touched", [&] { fs::last_write_time(ruta, fs::last_write_time(ruta) + std::chrono::seconds(5)); }, false, 1},
  };
  for (const auto& p : pasos) {
    SCOPED_TRACE(p.que);
    p.antes();
    const int antes = contada.veces;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(preguntar(fila), p.esperado) << i;
    EXPECT_EQ(contada.veces - antes, p.hashes);
  }

  // A row that now expects other content is asked again, not answered from memory.
  reemplazar(ruta, bueno);
  EXPECT_TRUE(preguntar(fila));
  const int antes = contada.veces;
  EXPECT_FALSE(preguntar(fila_de("modelo.onnx", malo)));
  EXPECT_EQ(contada.veces, antes + 1);

  // A file that could not be read is not an outcome: the next question reads it again.
  reemplazar(ruta, bueno);
  contada.falla = true;
  EXPECT_FALSE(preguntar(fila));
  contada.falla = false;
  EXPECT_TRUE(preguntar(fila));
  EXPECT_TRUE(preguntar(fila));
  EXPECT_EQ(contada.veces, antes + 3);
}

// Files placed by hand beside one the table has no digest for: the readiness test is
// false every time, and the hand-placed files are hashed once, not on every question.
TEST(MemoriaHuellas, UnaFilaQueNuncaPasaNoHaceHashearLasOtrasCadaVez) {
  herramientas::CarpetaTemporal tmp{"tl-memoria-huellas"};
  const std::string a = contenido(3000, 'a'), b = contenido(2000, 'b'), c = contenido(100, 'c');
  std::vector<ArchivoModelo> filas = {fila_de("modelo.onnx", a), fila_de("tokenizer.json", b),
                                      fila_de("tokenizer_config.json", c)};
  escribir_todo(tmp / "modelo.onnx", a);
  escribir_todo(tmp / "tokenizer.json", b);
  escribir_todo(tmp / "tokenizer_config.json", c);
  HuellaContada contada;
  embeddings::MemoriaHuellas memoria(contada.funcion());
  for (const bool sin_huella : {true, false}) {
    SCOPED_TRACE(sin_huella ? "third row without a digest" : "third file corrupted");
    filas[2].sha256 = sin_huella ? "" : plataforma::sha256_hex(plataforma::como_bytes(contenido(100, 'z')));
    const int antes = contada.veces;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(embeddings::modelo_presente(tmp.ruta(), filas, memoria));
    EXPECT_EQ(contada.veces - antes, sin_huella ? 2 : 1) << "each file once";
  }
  filas[2] = fila_de("tokenizer_config.json", c);
  EXPECT_TRUE(embeddings::modelo_presente(tmp.ruta(), filas, memoria));
  EXPECT_TRUE(embeddings::modelo_presente(tmp.ruta(), filas, memoria));
  EXPECT_EQ(contada.veces, 4);
}

// The download of the build's own table, end to end: the hub's paths of the build's
// repository, the system's curl with its fixed arguments, HTTPS to a loopback server
// that trusts only the test's certificate (handed to curl as CURL_CA_BUNDLE). The two
// tokenizer files have the sizes the build pins; the 568 MB model cannot be made
// here, so its row takes the size of the test's file. The digests are the test's
// files'. Once installed, the readiness test answers from what the download checked.
TEST_F(Descarga, LaTablaDeLaCompilacionLlegaPorHttpsConElCurlDelSistema) {
  ASSERT_TRUE(fs::exists("/usr/bin/curl"));
  FuenteModelo f = embeddings::fuente_de_la_compilacion();
  ASSERT_EQ(f.curl, "/usr/bin/curl");
  f.host = servidor_->host() + "/ok";
  std::vector<std::string> datos;
  for (auto& fila : f.filas) {
    datos.push_back(contenido(fila.nombre == "modelo.onnx" ? 3 * 1048576 + 17 : fila.bytes, fila.nombre[0]));
    servir(fila.ruta, datos.back());
    fila.sha256 = plataforma::sha256_hex(plataforma::como_bytes(datos.back()));
    fila.bytes = datos.back().size();
  }
  EXPECT_EQ(f.filas[1].bytes, 17082821u);
  EXPECT_EQ(f.filas[2].bytes, 1173u);
  HuellaContada contada;
  embeddings::MemoriaHuellas memoria(contada.funcion());
  ASSERT_TRUE(embeddings::descargar_modelo(carpeta_, f, memoria)) << estado().dump();
  EXPECT_EQ(estado()["estado"], "listo");
  for (std::size_t i = 0; i < f.filas.size(); ++i) EXPECT_EQ(leer_todo(carpeta_ / f.filas[i].nombre), datos[i]);
  EXPECT_EQ(contada.veces, 0) << "no file was there to check";
  EXPECT_TRUE(embeddings::modelo_presente(carpeta_, f.filas, memoria));
  EXPECT_EQ(contada.veces, 0) << "what the download checked is not hashed again";

  // A file changed after the download is checked again, and refused.
  reemplazar(carpeta_ / "tokenizer.json", contenido(f.filas[1].bytes, 'x'));
  EXPECT_FALSE(embeddings::modelo_presente(carpeta_, f.filas, memoria));
  EXPECT_EQ(contada.veces, 1);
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
