// The vocabulary of document extraction and OCR: every user text byte for byte, the
// count of visible characters, the language codes, the installer's mappers and the
// OCR request's page list.
#include "documentos/extraccion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "herramientas/carpeta_temporal.h"
#include "documentos/ocr.h"

namespace {

using namespace extraccion;
using herramientas::CarpetaTemporal;
using herramientas::escribir_todo;

TEST(Extraccion, TextosDeUsuario) {
  struct Caso {
    std::string obtenido;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {mensaje_error(Vacio{}), "El archivo está vacío (0 bytes)."},
      {mensaje_error(Grande{26214401, 26214400}),
       "El archivo pesa 26214401 bytes y el máximo para indexar es 26214400. Subilo partido."},
      {mensaje_error(FormatoDesconocido{" application/vnd.ms-excel ", "Planilla Q1.XLSX"}),
       "No se reconoce el formato de «Planilla Q1.XLSX» (tipo declarado: « application/vnd.ms-excel »). Se admiten "
       "PDF, DOCX y texto plano."},
      {mensaje_error(NoEs{"no empieza con la firma de un ZIP", TipoDocumento::docx}),
       "El archivo dice ser docx pero su contenido no lo es: no empieza con la firma de un ZIP"},
      {mensaje_error(NoEs{"falta la cabecera", TipoDocumento::pdf}),
       "El archivo dice ser pdf pero su contenido no lo es: falta la cabecera"},
      {mensaje_error(Protegido{}),
       "El PDF está protegido con contraseña. Quitale la protección y volvé a subirlo."},
      {mensaje_error(Danado{"el ZIP es ZIP64 y no está soportado"}),
       "El archivo está dañado y no se pudo abrir: el ZIP es ZIP64 y no está soportado"},
      {mensaje_error(PocoTexto{49, 50, 0}),
       "El archivo no tiene texto para indexar: sólo 49 caracteres (se necesitan 50)."},
      {mensaje_error(PocoTexto{12, 50, 3}),
       "Sólo se pudieron leer 12 caracteres (se necesitan 50); quedaron 3 partes del archivo en un formato interno "
       "que no se sabe abrir."},
      {mensaje_error(Bomba{268435456}),
       "El archivo es chico pero al abrirlo se agranda por encima de 268435456 bytes, así que no se puede indexar. "
       "Suele pasar con archivos dañados o generados para ocupar memoria."},
      {ocr::mensaje_error_ocr(ocr::SinPaginas{}), "No había páginas para leer con el OCR."},
      {ocr::mensaje_error_ocr(ocr::PaginasGrandes{40000000, 33554432}),
       "Las páginas escaneadas suman 40000000 bytes y el máximo para el OCR es 33554432. Subí el documento partido."},
      {ocr::mensaje_error_ocr(ocr::DescargaIdioma{"curl salió con Some(22)", "spa"}),
       "No se pudo descargar el idioma «spa» del lector de escaneos. Hace falta internet una sola vez para "
       "instalarlo; después funciona sin conexión. Detalle: curl salió con Some(22)"},
      {ocr::mensaje_error_ocr(ocr::IdiomaIncorrecto{"abc", "def", "huella del archivo descargado"}),
       "El idioma del lector de escaneos que se descargó no es el correcto (huella del archivo descargado): se "
       "esperaba abc y llegó def. Se descartó y no se usó. Reintentá."},
      {ocr::mensaje_error_ocr(ocr::IdiomaGrande{33554432}),
       "El idioma del lector de escaneos vino más grande de lo posible (máximo 33554432 bytes) y se descartó."},
      {ocr::mensaje_error_ocr(ocr::GuardarIdioma{"disco lleno"}),
       "No se pudo guardar el idioma del lector de escaneos: disco lleno"},
      {ocr::mensaje_error_ocr(ocr::FaltaNode{}),
       "Falta un componente interno de la aplicación (Node) para leer escaneos."},
      {ocr::mensaje_error_ocr(ocr::NoArranca{"permiso denegado"}),
       "No se pudo iniciar el lector de escaneos: permiso denegado"},
      {ocr::mensaje_error_ocr(ocr::FaltaSidecar{}),
       "Falta un componente interno de la aplicación (el lector de escaneos)."},
      {ocr::mensaje_error_ocr(ocr::TiempoAgotado{300000}),
       "El lector de escaneos tardó más de 300000 milisegundos y se detuvo. Probá con un documento de menos "
       "páginas."},
      {ocr::mensaje_error_ocr(ocr::RedProhibida{"fetch bloqueado"}),
       "El lector de escaneos intentó conectarse a internet y se lo impidió. No se leyó el documento. Detalle: "
       "fetch bloqueado"},
      {ocr::mensaje_error_ocr(ocr::Inesperado{"sin línea JSON"}),
       "El lector de escaneos contestó algo inesperado: sin línea JSON"},
      {ocr::mensaje_error_ocr(ocr::Fallo{"DESCONOCIDO", "sin motivo"}),
       "El lector de escaneos falló (DESCONOCIDO): sin motivo"},
      {ocr::mensaje_error_ocr(ocr::Ilegible{12, 50, 47.5}),
       "El escaneo no dejó texto legible: se reconocieron 12 caracteres y el mínimo para indexar es 50 (confianza 48 "
       "%). Probá con un escaneo más nítido o derecho."},
  };
  for (const Caso& c : casos) EXPECT_EQ(c.obtenido, c.esperado);
}

TEST(Extraccion, ConfianzaSinDecimales) {
  const auto confianza = [](double c) {
    const std::string t = ocr::mensaje_error_ocr(ocr::Ilegible{0, 50, c});
    const auto desde = t.find("(confianza ") + 11;
    return t.substr(desde, t.find(" %)") - desde);
  };
  EXPECT_EQ(confianza(0.0), "0");
  EXPECT_EQ(confianza(-0.2), "0");  // no "-0"
  EXPECT_EQ(confianza(2.5), "3");   // halves away from zero
  EXPECT_EQ(confianza(91.49), "91");
  EXPECT_EQ(confianza(100.0), "100");
}

TEST(Extraccion, OrdenDeLasVariantes) {
  // The variant index is the kind's tag, which other parts may store.
  EXPECT_EQ(ErrorExtraccion(Vacio{}).index(), 0u);
  EXPECT_EQ(ErrorExtraccion(Bomba{}).index(), 7u);
  EXPECT_EQ(ocr::ErrorOcr(ocr::SinPaginas{}).index(), 0u);
  EXPECT_EQ(ocr::ErrorOcr(ocr::Ilegible{}).index(), 13u);
  EXPECT_EQ(nombre_tipo(TipoDocumento::pdf), "pdf");
  EXPECT_EQ(nombre_tipo(TipoDocumento::docx), "docx");
  EXPECT_EQ(nombre_tipo(TipoDocumento::txt), "txt");
}

TEST(Extraccion, CuentaVisibles) {
  struct Caso {
    std::string texto;
    std::size_t visibles;
  };
  const std::vector<Caso> casos = {
      {"", 0},
      {"\u00A0 \n\u3000", 0},
      {"  \n\n\t\u00A0\u2028\u205F\u1680\u0085", 0},
      {"é\u200B", 2},     // a zero-width space is not white space
      {"e\u0301", 2},     // a combining accent is a character of its own
      {"Hola, mundo", 10},
      {"😀\uFEFF", 2},
      {"a\xFF" "b", 3},  // an invalid byte counts as one character
  };
  for (const Caso& c : casos) EXPECT_EQ(contar_visibles(c.texto), c.visibles) << c.texto;
}

TEST(Ocr, IdiomaDesdeCodigo) {
  EXPECT_EQ(ocr::idioma_desde_codigo("spa"), ocr::Idioma::espanol);
  EXPECT_EQ(ocr::idioma_desde_codigo("eng"), ocr::Idioma::ingles);
  for (const char* otro : {"SPA", "Eng", "es", "en", "spa ", "", "spanish"})
    EXPECT_EQ(ocr::idioma_desde_codigo(otro), std::nullopt) << otro;
}

TEST(Ocr, MapeadoresDelInstalador) {
  CarpetaTemporal carpeta;
  const auto parcial = carpeta / "spa.traineddata.parcial";
  escribir_todo(parcial, "medio archivo");
  EXPECT_EQ(ocr::borrar_parcial(parcial, ocr::IdiomaGrande{33554432}), ocr::ErrorOcr(ocr::IdiomaGrande{33554432}));
  EXPECT_FALSE(std::filesystem::exists(parcial));
  // A file that is already gone is no failure of its own.
  EXPECT_EQ(ocr::borrar_parcial(parcial, ocr::FaltaNode{}), ocr::ErrorOcr(ocr::FaltaNode{}));

  escribir_todo(parcial, "x");
  EXPECT_EQ(ocr::error_guardar(parcial, "rename: sin espacio"), ocr::ErrorOcr(ocr::GuardarIdioma{"rename: sin espacio"}));
  EXPECT_FALSE(std::filesystem::exists(parcial));

  EXPECT_EQ(ocr::error_descarga("eng", "curl salió con Some(6): no resuelve"),
            ocr::ErrorOcr(ocr::DescargaIdioma{"curl salió con Some(6): no resuelve", "eng"}));
}

TEST(Ocr, Base64) {
  // RFC 4648 section 10, and every byte value.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  for (const auto& [bytes, texto] : casos) EXPECT_EQ(ocr::a_base64(plataforma::como_bytes(bytes)), texto);

  // Larger than one slice of the encoder, and not a multiple of three.
  plataforma::Bytes grande(3 * (1 << 20) + 7);
  for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<std::uint8_t>(i * 7);
  const std::string t = ocr::a_base64(grande);
  ASSERT_EQ(t.size(), (grande.size() + 2) / 3 * 4);
  EXPECT_EQ(t.find('\0'), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 4), ocr::a_base64(plataforma::VistaBytes(grande).subspan(grande.size() - 1)));
  EXPECT_EQ(t.substr(4 * (1 << 20), 4), ocr::a_base64(plataforma::VistaBytes(grande).subspan(3 * (1 << 20), 3)));
}

TEST(Ocr, PaginasAJson) {
  const std::vector<ImagenPagina> imagenes = {{{0xFF, 0xD8, 0xFF}, "jpeg", 1}, {{'B', 'M'}, "bmp", 3}};
  EXPECT_EQ(ocr::paginas_a_json(imagenes).dump(), R"([{"b64":"/9j/","pagina":1},{"b64":"Qk0=","pagina":3}])");
  EXPECT_EQ(ocr::paginas_a_json({}).dump(), "[]");
}

}  // namespace
