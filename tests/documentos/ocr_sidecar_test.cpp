// The OCR sidecar run: the request, the deadline, the answer's rules, and runs of a
// stand-in script (ocr_falso.mjs) for progress lines, two answers, a blocked network
// attempt, a failed child, one that never ends, one that floods its error output and
// one that never reads its input.
#include "documentos/ocr_sidecar.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "embeddings_prueba.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/requisitos.h"
#include "plataforma/bytes.h"

namespace {

namespace fs = std::filesystem;
using extraccion::ImagenPagina;
using ocr::ErrorOcr;

// The bytes are a plain fill, not a real picture, whatever the "jpeg" label says. The default 0x41
// makes a one-byte image encode as "QQ==".
ImagenPagina imagen(std::size_t bytes, std::uint64_t pagina, std::uint8_t relleno = 0x41) {
  return {plataforma::Bytes(bytes, relleno), "jpeg", pagina};
}

// Reading `error()` from a result that holds a value is undefined behaviour, so an unexpected
// success is recorded as a failure and a placeholder error is returned for the caller's
// comparison.
ErrorOcr error_de(const ocr::Ocr& r) {
  EXPECT_FALSE(r.has_value());
  return r ? ErrorOcr(ocr::SinPaginas{}) : r.error();
}

TEST(PedidoOcr, ElTextoExactoDelPedido) {
  const std::vector<ImagenPagina> dos = {{{0x00, 0x01, 0x02}, "jpeg", 1}, {{0xff}, "bmp", 3}};
  // The whole text is compared, so key order and spacing count. Bytes 00 01 02 become "AAEC" and
  // the single ff becomes "/w==". The image format is not sent: "bmp" and "jpeg" leave no trace.
  EXPECT_EQ(ocr::armar_pedido("/datos/modelos/tessdata", 0, dos).value(),
            R"({"idioma":"spa","imagenes":[{"b64":"AAEC","pagina":1},{"b64":"/w==","pagina":3}],)"
            R"("modelos":"/datos/modelos/tessdata"})");
  // Index 9 is outside the table and becomes "eng". The page number is the largest 64-bit value
  // and must keep all its digits, which it would lose if it passed through a double.
  EXPECT_EQ(ocr::armar_pedido("/m", 9, {imagen(1, 18446744073709551615u)}).value(),
            R"({"idioma":"eng","imagenes":[{"b64":"QQ==","pagina":18446744073709551615}],"modelos":"/m"})");
  // A path that is not valid UTF-8 is sent with U+FFFD in place of the bad byte.
  EXPECT_EQ(ocr::armar_pedido("/a\xff/b", 0, {imagen(1, 1)}).value(),
            R"({"idioma":"spa","imagenes":[{"b64":"QQ==","pagina":1}],"modelos":"/a)"
            "\xEF\xBF\xBD"
            R"(/b"})");
}

TEST(PedidoOcr, SinPaginasYElTopeDeBytes) {
  EXPECT_EQ(ocr::armar_pedido("/m", 0, {}).error(), ErrorOcr(ocr::SinPaginas{}));
  // Half the cap is 16,777,216 bytes. Two such images reach the cap exactly and pass; one more
  // byte gives 33,554,433 and is refused. The limit is on the sum of the raw image bytes, not on
  // each image or on the longer base64 text.
  const std::size_t mitad = ocr::kMaximoImagenesBytes / 2;
  EXPECT_TRUE(ocr::armar_pedido("/m", 0, {imagen(mitad, 1), imagen(mitad, 2)}).has_value());
  EXPECT_EQ(ocr::armar_pedido("/m", 0, {imagen(mitad, 1), imagen(mitad + 1, 2)}).error(),
            ErrorOcr(ocr::PaginasGrandes{33'554'433, 33'554'432}));
}

TEST(PedidoOcr, PlazoYBase64) {
  // 30 seconds for each page, up to a ceiling of 300 seconds: 2 pages give 60,000 ms, 10 give
  // 300,000, and from there more pages add nothing.
  for (const auto& [paginas, ms] : std::vector<std::pair<std::size_t, std::uint64_t>>{
           {1, 30'000}, {2, 60'000}, {10, 300'000}, {11, 300'000}, {1000, 300'000}}) {
    EXPECT_EQ(ocr::plazo_ms(paginas), ms) << paginas;
  }
  // Covers two, one and no padding signs. The last pair reaches the two symbols outside letters
  // and digits: fb ff splits into 62, 63 and 60, which are "+", "/" and "8".
  const std::vector<std::pair<std::string, std::string>> base64 = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xfb\xff", "+/8="}};
  for (const auto& [claro, codificado] : base64)
    EXPECT_EQ(ocr::codificar_base64(plataforma::como_bytes(claro)), codificado);
  for (std::size_t n = 0; n < 40; ++n) {
    // Each group of up to three bytes gives four characters, padding included: 3 bytes give 4 and
    // 4 bytes give 8.
    EXPECT_EQ(ocr::codificar_base64(plataforma::Bytes(n, 7)).size(), 4 * ((n + 2) / 3));
  }
}

TEST(RespuestaOcr, DetalleDeLaSalidaDeErrores) {
  const std::string enie400 = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "ñ";
    return s;
  }();
  // "ñ" takes two bytes in UTF-8, so 600 bytes are 300 letters. The detail is therefore limited to
  // 300 characters, not bytes, and a cut cannot split a letter.
  const std::string enie300 = enie400.substr(0, 600);
  // The detail is the first line that is not blank, with the space around it removed, or a fixed
  // text when there is none.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"", "(sin detalle)"},
      {" \n\t\r\n  \n", "(sin detalle)"},
      {"\n  primera de verdad \r\nsegunda", "primera de verdad"},
      {enie400 + "\nfin", enie300},
      {"sin salto al final", "sin salto al final"},
  };
  for (const auto& [errores, detalle] : casos) EXPECT_EQ(ocr::detalle_stderr(errores), detalle) << errores;
}

// Values are inserted as they come, without escaping, so the numbers are passed as text and cases
// such as -1 or 1.5 can be written. `texto` must already be valid inside a JSON string.
std::string pagina_json(std::string_view pagina, std::string_view texto, std::string_view confianza) {
  return std::string(R"({"pagina":)") + std::string(pagina) + R"(,"texto":")" + std::string(texto) +
         R"(","confianza":)" + std::string(confianza) + "}";
}

TEST(RespuestaOcr, CadaRespuestaYSuResultado) {
  const std::string largo = "Un texto de página con bastante más de cincuenta letras visibles aquí.";
  const std::string ok = R"({"ok":true,"idioma":"spa","paginas":[)" + pagina_json("1", largo, "88") + "]}";
  // One short of the fifty letters below which a result counts as illegible.
  const std::string letras49(49, 'a');
  // What a finished child left behind and how it must be read. A `codigo` without a value stands
  // for a child that ended by a signal, reported as "None".
  struct Caso {
    const char* nombre;
    std::optional<int> codigo;
    std::string salida, errores;
    std::optional<ErrorOcr> error;  // none: success
  };
  // A valid answer counts even when the exit code is 1, but a network mark in the error output
  // beats a valid answer. The detail is then the first line of that output, "algo", not the line
  // with the mark. In the illegible case, 20 and 29 letters are added across pages to 49, and the
  // confidence is the plain mean of 80 and 40, which is 60; weighting by letters would give about
  // 56.
  const std::vector<Caso> casos = {
      {"éxito tras salir con 1", 1, ok + "\n", "", std::nullopt},
      {"red en stderr gana", 0, ok + "\n", "algo\nun RED_PROHIBIDA: net.connect\n", ocr::RedProhibida{"algo"}},
      {"sin línea JSON", 1, "hola\n", "  motor roto  \n",
       ocr::Inesperado{"sin línea JSON (código Some(1)); stderr: motor roto"}},
      {"sin línea JSON por una señal", std::nullopt, "", "",
       ocr::Inesperado{"sin línea JSON (código None); stderr: (sin detalle)"}},
      {"idioma en mayúsculas", 0, R"({"ok":true,"idioma":"SPA","paginas":[]})", "",
       ocr::Inesperado{"el sidecar no declaró un idioma conocido"}},
      {"idioma fra", 0, R"({"ok":true,"idioma":"fra","paginas":[]})", "",
       ocr::Inesperado{"el sidecar no declaró un idioma conocido"}},
      {"idioma que no es texto", 0, R"({"ok":true,"idioma":0,"paginas":[]})", "",
       ocr::Inesperado{"el sidecar no declaró un idioma conocido"}},
      {"sin paginas", 0, R"({"ok":true,"idioma":"eng"})", "", ocr::Inesperado{"falta `paginas`"}},
      {"cero páginas", 0, R"({"ok":true,"idioma":"eng","paginas":[]})", "",
       ocr::Inesperado{"cero páginas reconocidas"}},
      {"página -1", 0, R"({"ok":true,"idioma":"eng","paginas":[)" + pagina_json("-1", largo, "1") + "]}", "",
       ocr::Inesperado{"una página sin número"}},
      {"página 1.5", 0, R"({"ok":true,"idioma":"eng","paginas":[)" + pagina_json("1.5", largo, "1") + "]}", "",
       ocr::Inesperado{"una página sin número"}},
      {"página sin número", 0, R"({"ok":true,"idioma":"eng","paginas":[{"texto":"x"}]})", "",
       ocr::Inesperado{"una página sin número"}},
      {"página que no es objeto", 0, R"({"ok":true,"idioma":"eng","paginas":[7]})", "",
       ocr::Inesperado{"una página sin número"}},
      {"49 letras en dos páginas", 0,
       R"({"ok":true,"idioma":"spa","paginas":[)" + pagina_json("1", letras49.substr(0, 20), "80") + "," +
           pagina_json("2", letras49.substr(20), "40") + "]}",
       "", ocr::Ilegible{49, 50, 60.0}},
      {"ok false a secas", 0, R"({"ok":false})", "", ocr::Fallo{"DESCONOCIDO", "sin motivo"}},
      {"ok que no es booleano", 0, R"({"ok":"true","codigo":7})", "", ocr::Fallo{"DESCONOCIDO", "sin motivo"}},
      {"fallo con código", 0, R"({"ok":false,"codigo":"SIN_MODELO","motivo":"no está"})", "",
       ocr::Fallo{"SIN_MODELO", "no está"}},
      {"red como código", 0, R"({"ok":false,"codigo":"RED_PROHIBIDA","motivo":"dns.lookup ejemplo"})", "",
       ocr::RedProhibida{"dns.lookup ejemplo"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const ocr::Ocr r = ocr::leer_resultado_ocr(c.codigo, c.salida, c.errores);
    if (!c.error) {
      ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
      EXPECT_EQ(r->texto, largo);
    } else {
      // The message is built only when there is an error, for the same reason that `error_de`
      // checks first.
      EXPECT_EQ(error_de(r), *c.error) << (r ? "" : ocr::mensaje_error_ocr(r.error()));
    }
  }

  const ocr::Ocr malo = ocr::leer_resultado_ocr(0, "{no es json\n", "");
  const auto* e = std::get_if<ocr::Inesperado>(&malo.error());
  ASSERT_NE(e, nullptr);
  // Kept out of the table because the text after the prefix is the JSON parser's own.
  EXPECT_TRUE(e->detalle.starts_with("la línea no es JSON: ")) << e->detalle;
}

TEST(RespuestaOcr, LasPaginasSeLimpianYSeUnenEnSuOrden) {
  // Pages arrive as 3, 1, 2 and must stay in that order. Outer space is trimmed, the form feed
  // becomes a line break and the control character U+0001 disappears. A missing text becomes
  // empty, and a confidence that is not a number becomes 0. Fields the reader does not need, such
  // as "ms", cause no error.
  const std::string salida =
      R"({"ok":true,"idioma":"eng","ms":5,"puertas_cerradas":21,"paginas":[)"
      R"({"pagina":3,"texto":"  Tercera página escaneada con texto  \r\n\r\n","confianza":90.5},)"
      R"({"pagina":1,"texto":"Primera\fpágina\u0001 con más letras todavía","confianza":71},)"
      R"({"pagina":2,"confianza":"alta"}]})";
  const ocr::Ocr r = ocr::leer_resultado_ocr(0, salida, "avance normal\n");
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(r->idioma, "eng");
  EXPECT_EQ(r->paginas, (std::vector<ocr::PaginaOcr>{{3, "Tercera página escaneada con texto", 90.5},
                                                     {1, "Primera\npágina con más letras todavía", 71.0},
                                                     {2, "", 0.0}}));
  // Pages are joined by one line break, and the empty page 2 adds neither text nor a trailing
  // break.
  EXPECT_EQ(r->texto, "Tercera página escaneada con texto\nPrimera\npágina con más letras todavía");
}

TEST(BuscarOcr, ElGuionJuntoAlPrograma) {
  herramientas::CarpetaTemporal tmp("tl-ocr-buscar");
  // The program file itself is never created: the search works from its path, and just the folders
  // exist.
  const fs::path programa = tmp / "a" / "b" / "programa";
  fs::create_directories(programa.parent_path());
  EXPECT_EQ(ocr::buscar_sidecar_ocr_desde(programa), std::nullopt);
  fs::create_directories(tmp / "a" / "Resources" / "sidecar" / "ocr.mjs");  // a folder: skipped
  fs::create_directories(tmp / "sidecar");
  herramientas::escribir_todo(tmp / "sidecar" / "ocr.mjs", "");
  // The result keeps the ".." parts as they were joined, so the expected path is written the same
  // way. From a/b, two levels up is the temporary folder.
  EXPECT_EQ(ocr::buscar_sidecar_ocr_desde(programa), programa.parent_path() / "../../sidecar/ocr.mjs");
  fs::remove(tmp / "a" / "Resources" / "sidecar" / "ocr.mjs");
  herramientas::escribir_todo(tmp / "a" / "Resources" / "sidecar" / "ocr.mjs", "");
  // Both candidates now exist, so this also fixes their order: the one under Resources comes
  // before the one two levels up.
  EXPECT_EQ(ocr::buscar_sidecar_ocr_desde(programa), programa.parent_path() / "../Resources/sidecar/ocr.mjs");
  // A bare name has no folder to search from, so the result is empty instead of a path relative to
  // the working directory.
  EXPECT_EQ(ocr::buscar_sidecar_ocr_desde("programa"), std::nullopt);
}

// Runs of the stand-in script.
class CorridaOcr : public ::testing::Test {
 protected:
  void SetUp() override {
    TL_REQUIERE(herramientas::hay_node(), "sin Node");
    ::setenv("TL_OCR_MARCA", (tmp_ / "marca").c_str(), 1);
  }
  // The child inherits the environment, so the mode has to be set before the launch. The variable
  // belongs to the whole test process and keeps its value until the next call.
  ocr::Ocr correr(const char* modo, std::vector<ImagenPagina> imagenes, std::uint64_t plazo = 20'000) {
    ::setenv("TL_OCR_FALSO", modo, 1);
    return ocr::correr_sidecar_con_plazo(guion_, herramientas::node(), tmp_ / "tessdata", 0, imagenes, plazo);
  }
  // The script leaves this file when it starts, which shows whether a child ran at all. It stays
  // until removed, so a repeated check within a test needs it deleted first.
  bool arranco() const { return fs::exists(tmp_ / "marca"); }

  herramientas::CarpetaTemporal tmp_{"tl-ocr-corrida"};
  const fs::path guion_ = prueba_embeddings::fuentes() / "ocr_falso.mjs";
  const std::vector<ImagenPagina> una_ = {imagen(3000, 1)};
};

TEST_F(CorridaOcr, LasRespuestasDeUnGuion) {
  const std::string texto = "Texto reconocido de prueba con bastante más de cincuenta letras visibles.";
  auto r = correr("progreso", una_);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(r->texto, texto);
  EXPECT_EQ(r->paginas, (std::vector<ocr::PaginaOcr>{{1, texto, 91.5}}));

  r = correr("dos", una_);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  // The request asks for index 0, "spa", so "eng" shows that the language is taken from the
  // child's answer and not from what was asked.
  EXPECT_EQ(r->idioma, "eng");

  // The detail is the child's first error line, here a progress message written before the network
  // mark.
  EXPECT_EQ(error_de(correr("red", una_)), ErrorOcr(ocr::RedProhibida{"avanzando"}));
  EXPECT_EQ(error_de(correr("sale1", una_)),
            ErrorOcr(ocr::Inesperado{"sin línea JSON (código Some(1)); stderr: se rompió el motor"}));

  // The error output has to be drained while the child runs; otherwise its pipe fills, the child
  // blocks and the answer never comes.
  r = correr("chorro", una_);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(r->texto, texto);
}

// A request of 20 MiB of images arrives whole, and the answer counts despite exit 3.
TEST_F(CorridaOcr, ElPedidoLlegaEntero) {
  // 20,971,520 bytes, under the cap. The different fills make a swapped or repeated image change
  // the digest.
  std::vector<ImagenPagina> grandes = {imagen(12 << 20, 1, 0x11), imagen(8 << 20, 2, 0x22)};
  // Must use the same folder, index and images as `correr`, because the child reports the length
  // and digest of what it received and these are compared with this text.
  const std::string pedido = ocr::armar_pedido(tmp_ / "tessdata", 0, grandes).value();
  auto r = correr("eco", grandes);
  ASSERT_TRUE(r.has_value()) << ocr::mensaje_error_ocr(r.error());
  EXPECT_EQ(r->texto, "bytes=" + std::to_string(pedido.size()) +
                          " sha256=" + plataforma::sha256_hex(plataforma::como_bytes(pedido)));
}

// Children that never end (a shell script stands in for Node, so the start costs no
// part of the deadline): killed at the deadline, also while the writer is blocked.
TEST_F(CorridaOcr, AlPlazoSeMataAlHijo) {
  // The script takes the place of the sidecar and "/bin/sh" that of Node, so the launch is
  // otherwise the same.
  const fs::path colgado = prueba_embeddings::fuentes() / "ocr_falso_colgado.sh";
  for (const char* modo : {"eterno", "sordo"}) {
    SCOPED_TRACE(modo);
    // Removes the mark of the previous mode, so the process number read below belongs to this
    // round's child.
    fs::remove(tmp_ / "marca");
    ::setenv("TL_OCR_FALSO", modo, 1);
    // 4 MiB: far more than the pipe holds, so a child that does not read blocks the writer.
    const auto inicio = std::chrono::steady_clock::now();
    auto r = ocr::correr_sidecar_con_plazo(colgado, "/bin/sh", tmp_ / "tessdata", 0, {imagen(4 << 20, 1)}, 1500);
    const auto duro = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(error_de(r), ErrorOcr(ocr::TiempoAgotado{1500}));
    // The lower bound shows that the run did not give up early. The upper one is loose enough for
    // a slow machine, yet fails if a blocked writer keeps the call from returning.
    EXPECT_GE(duro, std::chrono::milliseconds(1500));
    EXPECT_LT(duro, std::chrono::milliseconds(15'000));
    ASSERT_TRUE(arranco());
    // The mark holds the child's process number. By the time the call returns that process must be
    // gone, not merely abandoned.
    const pid_t pid = std::stoi(herramientas::leer_todo(tmp_ / "marca"));
    EXPECT_FALSE(plataforma::proceso_vivo(pid));
  }
}

TEST_F(CorridaOcr, LoQueNoArrancaNiSeEmpieza) {
  // The "progreso" mode succeeds when it runs, so the errors here can only come from the checks on
  // the request.
  EXPECT_EQ(error_de(correr("progreso", {})), ErrorOcr(ocr::SinPaginas{}));
  EXPECT_EQ(error_de(correr("progreso", {imagen(ocr::kMaximoImagenesBytes + 1, 1)})),
            ErrorOcr(ocr::PaginasGrandes{33'554'433, 33'554'432}));
  // No mark after either call: the request is checked before a process is started.
  EXPECT_FALSE(arranco());

  auto r = ocr::correr_sidecar(guion_, tmp_ / "no-hay-node", tmp_.ruta(), 0, una_);
  const auto* e = std::get_if<ocr::NoArranca>(&r.error());
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->detalle.find("No such file or directory"), std::string::npos) << e->detalle;

  // Node starts, the script does not exist: Node's own complaint is the detail.
  r = ocr::correr_sidecar(tmp_ / "no-esta.mjs", herramientas::node(), tmp_.ruta(), 0, una_);
  const auto* i = std::get_if<ocr::Inesperado>(&r.error());
  ASSERT_NE(i, nullptr) << ocr::mensaje_error_ocr(r.error());
  // Here a process did start and exited with 1, so this is an unexpected answer and not
  // `NoArranca`.
  EXPECT_TRUE(i->detalle.starts_with("sin línea JSON (código Some(1)); stderr: ")) << i->detalle;
}

}  // namespace

namespace {

// The real ocr.mjs, told by a test script to fetch its language over the network: the
// run ends in `RedProhibida`, stopped inside the engine's worker thread.
TEST(CorridaOcrReal, UnMotorQueIntentaLaRedDaRedProhibida) {
  TL_REQUIERE(herramientas::hay_node(), "sin Node");
  const fs::path debian = "/usr/share/tesseract-ocr/5/tessdata/spa.traineddata";
  TL_REQUIERE(fs::exists(debian), "sin tesseract-ocr-spa");
  herramientas::CarpetaTemporal tmp("tl-ocr-red");
  fs::create_directories(tmp / "tessdata");
  fs::copy_file(debian, tmp / "tessdata" / "spa.traineddata");
  const char* sidecar = std::getenv("TL_SIDECAR");
  // Checked before use, because a path cannot be built from a null pointer.
  ASSERT_NE(sidecar, nullptr);
  const fs::path guion = fs::path(sidecar) / "pruebas" / "ocr-con-red.mjs";
  // The image is 100 filler bytes and could not be recognised, so the run has to end at the
  // network attempt to give the expected error.
  auto r = ocr::correr_sidecar(guion, herramientas::node(), tmp / "tessdata", 0, {imagen(100, 1)});
  ASSERT_FALSE(r.has_value());
  const auto* e = std::get_if<ocr::RedProhibida>(&r.error());
  ASSERT_NE(e, nullptr) << ocr::mensaje_error_ocr(r.error());
  // Just the beginning is compared, up to the port.
  EXPECT_TRUE(e->detalle.starts_with("RED_PROHIBIDA: fetch https://127.0.0.1:")) << e->detalle;
}

}  // namespace
