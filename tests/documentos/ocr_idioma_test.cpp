// The OCR language data: the installed file's check, the system package's copy, the
// download through a stand-in curl (and through the real one against a loopback HTTPS
// server), the checks of size, digest, gzip and the 32 MiB cap, and the atomic store.
// Languages are made by the test, except the published files themselves, which the
// sidecar's npm packages bring; no test leaves the machine.
#include "documentos/ocr_idioma.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "embeddings_prueba.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/requisitos.h"
#include "plataforma/bytes.h"
#include "plataforma/directorio.h"

namespace {

namespace fs = std::filesystem;
using herramientas::escribir_todo;
using herramientas::leer_todo;
using ocr::ErrorOcr;

// `n` bytes that differ with `semilla` and compress only somewhat (like a real model).
std::string contenido(std::size_t n, std::uint32_t semilla) {
  // The bytes depend on `n` and `semilla` alone, so a digest taken from one call holds for a later
  // call with the same arguments. Unsigned arithmetic wraps without undefined behaviour.
  std::string s(n, '\0');
  std::uint32_t x = semilla * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // The low bits of a generator modulo 2^32 repeat after short periods, so the value is taken
    // from bit 16 upwards. The remainder keeps each byte between 0 and 39, which leaves deflate
    // something to save.
    s[i] = static_cast<char>((x >> 16) % 40);
  }
  return s;
}

// One gzip member of `datos`, made with zlib.
std::string gzip(const std::string& datos) {
  // Zeroed allocator fields make zlib use its default allocator; left uninitialised, they would be
  // called as functions.
  z_stream z{};
  // 15 is a 32 KiB window, and adding 16 asks zlib for a gzip header and trailer in place of its
  // own zlib wrapper.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // With room for the worst case, a single `deflate` call with `Z_FINISH` can end the stream,
  // which is what the `Z_STREAM_END` check below relies on.
  std::string salida(deflateBound(&z, datos.size()) + 64, '\0');
  // zlib declares its input pointer without const by default, though `deflate` does not write
  // through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data());
  z.avail_out = static_cast<uInt>(salida.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the buffer from its worst-case size to the bytes really written; trailing padding would
  // count as garbage after the member and would also change the digest.
  salida.resize(z.total_out);
  deflateEnd(&z);
  return salida;
}

// Digest as hexadecimal text, the form in which the download rows hold their digests and the
// errors report them.
std::string huella(const std::string& s) { return plataforma::sha256_hex(plataforma::como_bytes(s)); }

// Sorted names of what a folder holds, dot files included, so a leftover `.spa.traineddata.gz`
// shows up. With the error code overload a folder that cannot be opened gives an empty list rather
// than an exception. The sort is needed because directory order is unspecified.
std::vector<std::string> nombres(const fs::path& carpeta) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(carpeta, ec)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

fs::path guion(const char* nombre) { return prueba_embeddings::fuentes() / nombre; }

class Idioma : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is set but the folder is not created, so tests that begin with an install also
    // cover its creation.
    carpeta_ = tmp_ / "modelos" / "tessdata";
    registro_ = tmp_ / "curl.registro";
    servido_ = tmp_ / "servido.gz";
    fs::create_directories(tmp_ / "sistema");
    ::setenv("TL_CURL_REGISTRO", registro_.c_str(), 1);
    ::setenv("TL_CURL_ARCHIVO", servido_.c_str(), 1);
    ::setenv("TL_CURL_MODO", "servir", 1);
    fuente_.host = "127.0.0.1:9";
    fuente_.curl = guion("ocr_curl_falso.sh").string();
    // Has to come before the "eng" row is added: on an empty table `fijar_spa` appends, which is
    // what puts "spa" at index 0.
    fijar_spa(datos_);
    // A filler row that makes index 1 valid. Nothing is served that matches it, so it cannot be
    // installed by download.
    fuente_.descarga.push_back({"eng", 10, 20, std::string(64, 'a'), std::string(64, 'b')});
    // Both paths lie in the test's own folder and have no file yet, so an installation goes on to
    // the download unless a test writes one.
    fuente_.sistema = {{"spa", tmp_ / "sistema" / "spa.traineddata", 0, ""},
                       {"eng", tmp_ / "sistema" / "eng.traineddata", 0, ""}};
  }

  // The "spa" row for `datos` served as its gzip, which curl will hand over.
  void fijar_spa(const std::string& datos) {
    // The served file and the row are made from the same compressed bytes, so the sizes and
    // digests of both forms agree. A test that wants a mismatch changes one side afterwards.
    const std::string gz = gzip(datos);
    escribir_todo(servido_, gz);
    ocr::FilaDescarga fila{"spa", gz.size(), datos.size(), huella(gz), huella(datos)};
    // A later call replaces row 0 instead of appending, which keeps "eng" at index 1.
    if (fuente_.descarga.empty())
      fuente_.descarga.push_back(fila);
    else
      fuente_.descarga[0] = fila;
  }

  bool curl_corrio() const { return fs::exists(registro_); }
  fs::path instalado() const { return carpeta_ / "spa.traineddata"; }

  herramientas::CarpetaTemporal tmp_{"tl-ocr-idioma"};
  fs::path carpeta_, registro_, servido_;
  ocr::FuenteIdiomas fuente_;
  const std::string datos_ = contenido(300'000, 1);
};

TEST_F(Idioma, UnArchivoVerificadoNoTocaNadaNiCorreCurl) {
  fs::create_directories(carpeta_);
  escribir_todo(instalado(), datos_);
  // The modification time catches a rewrite with identical bytes, which comparing contents would
  // miss.
  const auto antes = fs::last_write_time(instalado());
  auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, instalado());
  EXPECT_FALSE(curl_corrio());
  EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{"spa.traineddata"});
  EXPECT_EQ(fs::last_write_time(instalado()), antes);
  EXPECT_EQ(ocr::idioma_instalado(carpeta_, 0, fuente_), instalado());
  // Index 1 is "eng", whose file is not in the folder: the verified "spa" file must not answer for
  // it.
  EXPECT_EQ(ocr::idioma_instalado(carpeta_, 1, fuente_), std::nullopt);
}

TEST_F(Idioma, SeDescargaConSusTreceArgumentosYQuedaSoloElInstalado) {
  auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(leer_todo(instalado()), datos_);
  EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{"spa.traineddata"});
  // One argument per line, thirteen in all. The size limit given to curl is the row's own
  // compressed length, and the output is a dot file in the destination folder, which the listing
  // above shows is gone after a successful install.
  const std::string esperados =
      "--fail\n--silent\n--show-error\n--proto\n=https\n--tlsv1.2\n--max-time\n600\n"
      "--max-filesize\n" +
      std::to_string(fuente_.descarga[0].comprimido) + "\n--output\n" + (carpeta_ / ".spa.traineddata.gz").string() +
      "\nhttps://127.0.0.1:9/4.0.0/spa.traineddata.gz\n";
  EXPECT_EQ(leer_todo(registro_), esperados);
  // The install had to create the folder here, so its mode is the one the code chose: access for
  // the owner alone.
  struct stat st {};
  ASSERT_EQ(::stat(carpeta_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Idioma, UnInstaladoConUnByteCambiadoSeDescargaDeNuevoYSeReemplaza) {
  fs::create_directories(carpeta_);
  std::string alterado = datos_;
  // Flipping one bit keeps the length equal, so the size cannot give the change away and the
  // digest has to.
  alterado[1234] ^= 1;
  escribir_todo(instalado(), alterado);
  EXPECT_EQ(ocr::idioma_instalado(carpeta_, 0, fuente_), std::nullopt);
  ASSERT_TRUE(ocr::instalar_idioma(carpeta_, 0, fuente_).has_value());
  EXPECT_TRUE(curl_corrio());
  EXPECT_EQ(leer_todo(instalado()), datos_);
  EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{"spa.traineddata"});
}

// Each refused download: the error, and nothing left in the folder.
TEST_F(Idioma, CadaDescargaRechazadaDejaLaCarpetaVacia) {
  const std::string gz = gzip(datos_);
  std::string otro_gz = gz;
  // Same length, different content: the file passes the size check and stops at the digest of the
  // compressed file.
  otro_gz[otro_gz.size() / 2] ^= 0x55;
  std::string roto = gz;
  // The damage starts past the 10-byte gzip header, so the file still looks like gzip and fails
  // inside the deflate data. Its row carries the damaged file's own size and digest, so the
  // earlier checks pass.
  for (std::size_t i = 20; i < 60; ++i) roto[i] = static_cast<char>(0xff);
  // 33,554,433 zero bytes, one over the cap, which shrink to a small download. Its row declares
  // that unpacked length, so the cap itself must do the refusing.
  const std::string bomba = gzip(std::string(ocr::kMaximoIdiomaBytes + 1, '\0'));
  // A reference to row 0, which the loop below overwrites. The cases copy what they need from it
  // before the loop starts; reading it inside the loop would give the current case's row.
  const auto& fila = fuente_.descarga[0];

  struct Caso {
    const char* nombre;
    std::string servido;
    const char* modo;
    ocr::FilaDescarga fila;
    ErrorOcr esperado;
    bool texto_de_zlib = false;  // `llegado` is zlib's own words, whatever they are
  };
  // The cases follow the order of the checks: curl's exit, compressed size, compressed digest,
  // unpacking under the cap, then the unpacked content. Where two checks would fail, the earlier
  // one is reported: the file one byte short also has another digest, yet the error speaks of its
  // size.
  const std::vector<Caso> casos = {
      {"error HTTP", gz, "404", fila,
       ocr::DescargaIdioma{"curl salió con Some(22): curl: (22) The requested URL returned error: 404", "spa"}},
      {"un byte menos", gz.substr(0, gz.size() - 1), "servir", fila,
       ocr::IdiomaIncorrecto{std::to_string(gz.size()), std::to_string(gz.size() - 1),
                             "tamaño del archivo descargado"}},
      {"otra huella", otro_gz, "servir", fila,
       ocr::IdiomaIncorrecto{fila.huella_comprimido, huella(otro_gz), "huella del archivo descargado"}},
      {"gzip roto",
       roto,
       "servir",
       {"spa", roto.size(), datos_.size(), huella(roto), fila.huella_descomprimido},
       ocr::IdiomaIncorrecto{"gzip válido", "", "el archivo comprimido no se pudo abrir"},
       true},
      {"más de 32 MiB",
       bomba,
       "servir",
       {"spa", bomba.size(), ocr::kMaximoIdiomaBytes + 1, huella(bomba), fila.huella_descomprimido},
       ocr::IdiomaGrande{33'554'432}},
      // The unpacked length differs: reported with the digests.
      {"otro tamaño descomprimido",
       gz,
       "servir",
       {"spa", gz.size(), datos_.size() + 1, fila.huella_comprimido, fila.huella_descomprimido},
       ocr::IdiomaIncorrecto{fila.huella_descomprimido, fila.huella_descomprimido, "huella del modelo descomprimido"}},
      {"otra huella descomprimida",
       gz,
       "servir",
       {"spa", gz.size(), datos_.size(), fila.huella_comprimido, huella("otro")},
       ocr::IdiomaIncorrecto{huella("otro"), fila.huella_descomprimido, "huella del modelo descomprimido"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir_todo(servido_, c.servido);
    ::setenv("TL_CURL_MODO", c.modo, 1);
    fuente_.descarga[0] = c.fila;
    auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
    ASSERT_FALSE(r.has_value());
    // zlib's wording may differ between releases, so the fields are compared one by one and its
    // text need only be present.
    if (c.texto_de_zlib) {
      auto* e = std::get_if<ocr::IdiomaIncorrecto>(&r.error());
      ASSERT_NE(e, nullptr) << ocr::mensaje_error_ocr(r.error());
      EXPECT_EQ(e->que, "el archivo comprimido no se pudo abrir");
      EXPECT_EQ(e->esperado, "gzip válido");
      EXPECT_FALSE(e->llegado.empty());
    } else {
      EXPECT_EQ(r.error(), c.esperado) << ocr::mensaje_error_ocr(r.error());
    }
    // Neither the compressed download nor a partial model may stay behind. It also means each case
    // starts from an empty folder, so no result comes from the one before.
    EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{});
  }
}

TEST_F(Idioma, ExactamenteTreintaYDosMiBPasanElTope) {
  // The accepted side of the limit: 33,554,432 bytes pass, while the case above with one byte more
  // is refused. The row is rebuilt for this content, so sizes and digests agree and the cap is the
  // one thing in question.
  fijar_spa(std::string(ocr::kMaximoIdiomaBytes, 'x'));
  auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(fs::file_size(instalado()), ocr::kMaximoIdiomaBytes);
}

TEST_F(Idioma, SinCurlFallaConElTextoDelSistemaYNoDejaNada) {
  // Nothing exists at this path, so the process cannot start. The error must carry the system's
  // text for that, not a curl exit code.
  fuente_.curl = (tmp_ / "no-hay-curl").string();
  auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_FALSE(r.has_value());
  const auto* e = std::get_if<ocr::DescargaIdioma>(&r.error());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->idioma, "spa");
  EXPECT_NE(e->detalle.find("No such file or directory"), std::string::npos) << e->detalle;
  EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{});
}

TEST_F(Idioma, UnaHuellaSinFijarRechazaAntesDeCorrerCurl) {
  // Each pass spoils a different digest in a fresh copy of the table, so either one on its own
  // must be enough to refuse. The message is the same for both.
  for (int cual = 0; cual < 2; ++cual) {
    SCOPED_TRACE(cual);
    ocr::FuenteIdiomas f = fuente_;
    (cual == 0 ? f.descarga[0].huella_comprimido : f.descarga[0].huella_descomprimido) = "";
    auto r = ocr::instalar_idioma(carpeta_, 0, f);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              ErrorOcr(ocr::DescargaIdioma{"spa.traineddata.gz: huella no fijada en esta compilación", "spa"}));
    // The log is never created in either pass, so the refusal happens before any process is
    // started.
    EXPECT_FALSE(curl_corrio());
  }
}

TEST_F(Idioma, LaCopiaDelSistemaSeUsaSoloSiVerifica) {
  // Length and seed differ from `datos_`, so the installed content tells whether it came from the
  // system copy or from the download.
  const std::string del_sistema = contenido(50'000, 7);
  escribir_todo(fuente_.sistema[0].ruta, del_sistema);
  // A wrong size: the download goes on.
  fuente_.sistema[0].bytes = del_sistema.size() + 1;
  // The digest is right and the size is one too high, so the size alone must disqualify the copy.
  fuente_.sistema[0].huella = huella(del_sistema);
  ASSERT_TRUE(ocr::instalar_idioma(carpeta_, 0, fuente_).has_value());
  EXPECT_TRUE(curl_corrio());
  EXPECT_EQ(leer_todo(instalado()), datos_);

  // Right: copied in place of the download, even with no digests for the download.
  fs::remove(instalado());
  // Without this the log of the first install would make `curl_corrio` true whatever the second
  // one does.
  fs::remove(registro_);
  fuente_.sistema[0].bytes = del_sistema.size();
  fuente_.descarga[0].huella_comprimido = "";
  auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_FALSE(curl_corrio());
  EXPECT_EQ(leer_todo(instalado()), del_sistema);
  EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{"spa.traineddata"});
  // The copy verifies on later runs without touching anything.
  EXPECT_EQ(ocr::idioma_instalado(carpeta_, 0, fuente_), instalado());
}

TEST_F(Idioma, UnRenombradoFallidoBorraElParcialYGuardaLaDescarga) {
  // A file cannot be renamed over a directory, so the last step fails after the download and its
  // checks have passed. Creating the nested folder also creates `carpeta_`.
  fs::create_directories(instalado() / "ocupado");
  auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_FALSE(r.has_value());
  const auto* e = std::get_if<ocr::GuardarIdioma>(&r.error());
  ASSERT_NE(e, nullptr) << ocr::mensaje_error_ocr(r.error());
  EXPECT_FALSE(e->detalle.empty());
  // The compressed download stays, and "spa.traineddata" is the blocking directory itself. A
  // partial model would appear as a third name.
  EXPECT_EQ(nombres(carpeta_), (std::vector<std::string>{".spa.traineddata.gz", "spa.traineddata"}));
  // Once the way is clear, the next attempt fetches again and installs.
  fs::remove_all(instalado());
  ASSERT_TRUE(ocr::instalar_idioma(carpeta_, 0, fuente_).has_value());
  EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{"spa.traineddata"});
}

TEST_F(Idioma, UnaCarpetaQueNoSePuedeCrearEsGuardadoFallido) {
  // A regular file in the middle of the path makes folder creation fail even for root, which a
  // permission bit would not.
  escribir_todo(tmp_ / "archivo", "x");
  auto r = ocr::instalar_idioma(tmp_ / "archivo" / "tessdata", 0, fuente_);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(std::holds_alternative<ocr::GuardarIdioma>(r.error())) << ocr::mensaje_error_ocr(r.error());
  // The destination folder is prepared before the download, so this failure costs no network use.
  EXPECT_FALSE(curl_corrio());
}

TEST(IdiomaGzip, MiembrosSeguidosCortesYOtrosFormatos) {
  const std::string a = contenido(70'000, 3), b = contenido(1'000, 4);
  auto bytes = [](const std::string& s) { return plataforma::como_bytes(s); };
  // `std::get` throws if the result is an overflow or an error text, so an unexpected outcome
  // fails the test instead of being compared.
  auto texto = [](const ocr::Descompresion& d) {
    const auto& v = std::get<plataforma::Bytes>(d);
    return std::string(v.begin(), v.end());
  };
  // A gzip file may hold several members one after another, and their contents are joined: 70,000
  // and 1,000 bytes give 71,000. Stopping at the first member would lose the rest without an
  // error.
  EXPECT_EQ(texto(ocr::descomprimir_gzip(bytes(gzip(a) + gzip(b)), 1 << 20)), a + b);
  // A member with no content is a success of zero bytes, unlike input of zero bytes, which is
  // among the bad cases below.
  EXPECT_EQ(texto(ocr::descomprimir_gzip(bytes(gzip("")), 10)), "");
  // The limit is inclusive: 70,000 bytes fit a limit of 70,000, and on the next line a limit of
  // 69,999 gives `Desbordado`.
  EXPECT_EQ(texto(ocr::descomprimir_gzip(bytes(gzip(a)), a.size())), a);
  EXPECT_TRUE(std::holds_alternative<ocr::Desbordado>(ocr::descomprimir_gzip(bytes(gzip(a)), a.size() - 1)));

  const std::string gz = gzip(a);
  std::string zlib_sin_gzip(compressBound(a.size()), '\0');
  // Goes in as the capacity of the buffer and comes back as the length written, hence the `resize`
  // afterwards.
  uLongf largo = zlib_sin_gzip.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(zlib_sin_gzip.data()), &largo, reinterpret_cast<const Bytef*>(a.data()),
                     a.size()),
            Z_OK);
  zlib_sin_gzip.resize(largo);
  // Inputs that must end in an error text. The zlib stream holds the same data and is intact, but
  // lacks the gzip header, so automatic format detection would wrongly accept it. Bytes after a
  // complete member are refused too, although the first member unpacks.
  const std::map<std::string, std::string> malos = {
      {"cortado", gz.substr(0, gz.size() / 2)},
      {"vacío", ""},
      {"zlib sin gzip", zlib_sin_gzip},
      {"basura detrás", gz + "basura"},
  };
  for (const auto& [nombre, datos] : malos) {
    SCOPED_TRACE(nombre);
    // The limit is far above the 70,000 bytes of content, so none of these failures can be an
    // overflow.
    const auto d = ocr::descomprimir_gzip(bytes(datos), 1 << 20);
    ASSERT_TRUE(std::holds_alternative<std::string>(d));
    EXPECT_FALSE(std::get<std::string>(d).empty());
  }
}

// Pins the table built into the program, so a changed size, path or digest has to be changed here
// as well. Both unpacked sizes, 18,256,019 and 23,466,654, stay under the cap of 33,554,432; a
// larger model could not be installed without raising it.
TEST(IdiomaCompilacion, LaTablaDeLaCompilacion) {
  const auto& f = ocr::fuente_de_la_compilacion();
  ASSERT_EQ(f.descarga.size(), 2u);
  ASSERT_EQ(f.sistema.size(), 2u);
  EXPECT_EQ(f.curl, "/usr/bin/curl");
  EXPECT_EQ(f.descarga[0].codigo, "spa");
  EXPECT_EQ(f.descarga[0].comprimido, 8'362'819u);
  EXPECT_EQ(f.descarga[0].descomprimido, 18'256'019u);
  EXPECT_EQ(f.descarga[1].codigo, "eng");
  EXPECT_EQ(f.descarga[1].comprimido, 10'923'060u);
  EXPECT_EQ(f.descarga[1].descomprimido, 23'466'654u);
  EXPECT_EQ(f.sistema[0].ruta, "/usr/share/tesseract-ocr/5/tessdata/spa.traineddata");
  EXPECT_EQ(f.sistema[0].bytes, 2'294'433u);
  EXPECT_EQ(f.sistema[0].huella, "6f2e04d02774a18f01bed44b1111f2cd7f3ba7ac9dc4373cd3f898a40ea6b464");
  EXPECT_EQ(f.sistema[1].ruta, "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata");
  EXPECT_EQ(f.sistema[1].bytes, 4'113'088u);
  EXPECT_EQ(f.sistema[1].huella, "7d4322bd2a7749724879683fc3912cb542f19906c83bcc1a52132556427170b2");
  EXPECT_STREQ(ocr::codigo_idioma(0), "spa");
  EXPECT_STREQ(ocr::codigo_idioma(1), "eng");
  // An index outside the table falls back to "eng" instead of failing.
  EXPECT_STREQ(ocr::codigo_idioma(200), "eng");
  EXPECT_EQ(ocr::carpeta_tessdata(), plataforma::directorio_diagnostico() / "modelos" / "tessdata");
}

// The machine's own Debian files, through the build's table, into the data folder.
TEST(IdiomaCompilacion, LosArchivosDeDebianSeCopianALaCarpetaDeDatos) {
  const auto& f = ocr::fuente_de_la_compilacion();
  TL_REQUIERE(fs::exists(f.sistema[0].ruta) && fs::exists(f.sistema[1].ruta),
              "sin tesseract-ocr-spa y tesseract-ocr-eng");
  // This is the program's own data folder, not one made by this test, so the listing at the end
  // also fails if something else leaves a file there.
  const fs::path carpeta = ocr::carpeta_tessdata();
  for (std::uint8_t indice : {std::uint8_t{0}, std::uint8_t{1}}) {
    // No source is passed here or to `idioma_instalado` below, so both calls use their default
    // one.
    auto r = ocr::instalar_idioma(carpeta, indice);
    ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
    EXPECT_EQ(leer_todo(*r), leer_todo(f.sistema[indice].ruta));
    EXPECT_EQ(ocr::idioma_instalado(carpeta, indice), *r);
  }
  EXPECT_EQ(nombres(carpeta), (std::vector<std::string>{"eng.traineddata", "spa.traineddata"}));
}

// The real curl against a loopback HTTPS server: a served file is installed; a missing
// one is curl's own HTTP error.
TEST_F(Idioma, ElCurlDeVerdadContraUnServidorLocal) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  TL_REQUIERE(fs::exists("/usr/bin/curl"), "sin curl");
  prueba_embeddings::ServidorModelo servidor(tmp_.ruta());
  ASSERT_EQ(servidor.error(), "");
  fs::create_directories(servidor.carpeta() / "4.0.0");
  // `servido_` was written in `SetUp` together with row 0, so the file on the server matches the
  // row's sizes and digests.
  fs::copy_file(servido_, servidor.carpeta() / "4.0.0" / "spa.traineddata.gz");
  fuente_.curl = "/usr/bin/curl";
  // The host is placed as it stands between the scheme and the version path, so the address
  // becomes https, the server's host, then /ok/4.0.0/spa.traineddata.gz.
  fuente_.host = servidor.host() + "/ok";
  auto r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(leer_todo(instalado()), datos_);

  // With a verified file still in place the second install would return at once and never ask the
  // server.
  fs::remove(instalado());
  fs::remove(servidor.carpeta() / "4.0.0" / "spa.traineddata.gz");
  r = ocr::instalar_idioma(carpeta_, 0, fuente_);
  ASSERT_FALSE(r.has_value());
  const auto* e = std::get_if<ocr::DescargaIdioma>(&r.error());
  ASSERT_NE(e, nullptr) << ocr::mensaje_error_ocr(r.error());
  // Exit code 22 is what curl gives for an HTTP error under `--fail`. Just the beginning is
  // compared, since the rest is curl's own wording.
  EXPECT_TRUE(e->detalle.starts_with("curl salió con Some(22): curl: (22)")) << e->detalle;
  EXPECT_EQ(nombres(carpeta_), std::vector<std::string>{});
}

// The published language files, as the npm packages @tesseract.js-data/spa and
// /eng 1.0.0 carry them, served over HTTPS on the loopback to the system's curl with
// its fixed arguments, through the build's own table: its sizes, its digests, its
// path. Debian's files, installed on this machine, would be copied in place of the
// download, so this run's table has no system rows.
TEST(IdiomaCompilacion, LosArchivosPublicadosLleganPorHttpsConElCurlDelSistema) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  ASSERT_TRUE(fs::exists("/usr/bin/curl"));
  // The variable is tested first because building a path from a null pointer is undefined
  // behaviour.
  const fs::path paquetes = fs::path(std::getenv("TL_SIDECAR") ? std::getenv("TL_SIDECAR") : "") / "node_modules" /
                            "@tesseract.js-data";
  TL_REQUIERE(fs::exists(paquetes / "spa") && fs::exists(paquetes / "eng"), "sidecar packages not installed");
  herramientas::CarpetaTemporal tmp{"tl-ocr-publicados"};
  prueba_embeddings::ServidorModelo servidor(tmp.ruta());
  ASSERT_EQ(servidor.error(), "");
  fs::create_directories(servidor.carpeta() / "4.0.0");
  for (const char* codigo : {"spa", "eng"}) {
    const std::string nombre = std::string(codigo) + ".traineddata.gz";
    fs::create_symlink(paquetes / codigo / "4.0.0" / nombre, servidor.carpeta() / "4.0.0" / nombre);
  }
  // A copy: changing the host and the system rows here leaves the build's table as it was for
  // other tests.
  ocr::FuenteIdiomas fuente = ocr::fuente_de_la_compilacion();
  ASSERT_EQ(fuente.curl, "/usr/bin/curl");
  // The server's first path segment picks how it answers; then the host's own path.
  fuente.host = servidor.host() + "/ok";
  fuente.sistema = {{"spa", "", 0, ""}, {"eng", "", 0, ""}};
  const fs::path carpeta = tmp / "tessdata";

  std::expected<fs::path, ErrorOcr> r;
  for (std::uint8_t indice : {std::uint8_t{0}, std::uint8_t{1}}) {
    const auto& fila = fuente.descarga[indice];
    SCOPED_TRACE(fila.codigo);
    r = ocr::instalar_idioma(carpeta, indice, fuente);
    ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
    EXPECT_EQ(*r, carpeta / (fila.codigo + ".traineddata"));
    EXPECT_EQ(fs::file_size(*r), fila.descomprimido);
    EXPECT_EQ(huella(leer_todo(*r)), fila.huella_descomprimido);
    EXPECT_EQ(ocr::idioma_instalado(carpeta, indice, fuente), *r);
  }
  EXPECT_EQ(nombres(carpeta), (std::vector<std::string>{"eng.traineddata", "spa.traineddata"}));

  // Installed, they serve every later run without the network.
  fuente.host = "127.0.0.1:9";
  // Compared after the next install to show that the file was not written again.
  const auto antes = fs::last_write_time(carpeta / "spa.traineddata");
  r = ocr::instalar_idioma(carpeta, 0, fuente);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(fs::last_write_time(*r), antes);

  // One language's file served for the other's name: refused by its size, nothing kept.
  fs::remove(carpeta / "eng.traineddata");
  // The old link has to go first, since creating a link over an existing name fails.
  fs::remove(servidor.carpeta() / "4.0.0" / "eng.traineddata.gz");
  fs::create_symlink(paquetes / "spa" / "4.0.0" / "spa.traineddata.gz", servidor.carpeta() / "4.0.0" / "eng.traineddata.gz");
  fuente.host = servidor.host() + "/ok";
  r = ocr::instalar_idioma(carpeta, 1, fuente);
  ASSERT_FALSE(r.has_value());
  // The "eng" row expects 10,923,060 bytes and the "spa" file has 8,362,819. Being smaller, it
  // passes the size limit given to curl, so the exact size check after the download is what
  // catches it.
  EXPECT_EQ(r.error(), ErrorOcr(ocr::IdiomaIncorrecto{"10923060", "8362819", "tamaño del archivo descargado"}))
      << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(nombres(carpeta), std::vector<std::string>{"spa.traineddata"});
}

}  // namespace
