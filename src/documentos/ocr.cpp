#include "documentos/ocr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "plataforma/base64.h"

namespace ocr {

namespace {

std::string n(std::uint64_t valor) { return std::to_string(valor); }

// The nearest whole number, halves away from zero, with no sign on a zero.
std::string sin_decimales(double valor) {
  if (!std::isfinite(valor)) return std::isnan(valor) ? "NaN" : (valor > 0 ? "inf" : "-inf");
  char texto[400];
  std::snprintf(texto, sizeof texto, "%.0f", std::round(valor) + 0.0);
  return texto;
}

struct Texto {
  std::string operator()(const SinPaginas&) const { return "No había páginas para leer con el OCR."; }
  std::string operator()(const PaginasGrandes& e) const {
    return "Las páginas escaneadas suman " + n(e.total) + " bytes y el máximo para el OCR es " + n(e.maximo) +
           ". Subí el documento partido.";
  }
  std::string operator()(const DescargaIdioma& e) const {
    return "No se pudo descargar el idioma «" + e.idioma +
           "» del lector de escaneos. Hace falta internet una sola vez para instalarlo; después funciona sin "
           "conexión. Detalle: " +
           e.detalle;
  }
  std::string operator()(const IdiomaIncorrecto& e) const {
    return "El idioma del lector de escaneos que se descargó no es el correcto (" + e.que + "): se esperaba " +
           e.esperado + " y llegó " + e.llegado + ". Se descartó y no se usó. Reintentá.";
  }
  std::string operator()(const IdiomaGrande& e) const {
    return "El idioma del lector de escaneos vino más grande de lo posible (máximo " + n(e.maximo) +
           " bytes) y se descartó.";
  }
  std::string operator()(const GuardarIdioma& e) const {
    return "No se pudo guardar el idioma del lector de escaneos: " + e.detalle;
  }
  std::string operator()(const FaltaNode&) const {
    return "Falta un componente interno de la aplicación (Node) para leer escaneos.";
  }
  std::string operator()(const NoArranca& e) const { return "No se pudo iniciar el lector de escaneos: " + e.detalle; }
  std::string operator()(const FaltaSidecar&) const {
    return "Falta un componente interno de la aplicación (el lector de escaneos).";
  }
  std::string operator()(const TiempoAgotado& e) const {
    return "El lector de escaneos tardó más de " + n(e.milisegundos) +
           " milisegundos y se detuvo. Probá con un documento de menos páginas.";
  }
  std::string operator()(const RedProhibida& e) const {
    return "El lector de escaneos intentó conectarse a internet y se lo impidió. No se leyó el documento. Detalle: " +
           e.detalle;
  }
  std::string operator()(const Inesperado& e) const {
    return "El lector de escaneos contestó algo inesperado: " + e.detalle;
  }
  std::string operator()(const Fallo& e) const {
    return "El lector de escaneos falló (" + e.codigo + "): " + e.motivo;
  }
  std::string operator()(const Ilegible& e) const {
    return "El escaneo no dejó texto legible: se reconocieron " + n(e.caracteres) +
           " caracteres y el mínimo para indexar es " + n(e.minimo) + " (confianza " + sin_decimales(e.confianza) +
           " %). Probá con un escaneo más nítido o derecho.";
  }
};

void borrar(const std::filesystem::path& ruta) {
  std::error_code ignorado;
  std::filesystem::remove(ruta, ignorado);
}

}  // namespace

std::string mensaje_error_ocr(const ErrorOcr& error) { return std::visit(Texto{}, error); }

std::optional<Idioma> idioma_desde_codigo(std::string_view codigo) {
  if (codigo == "spa") return Idioma::espanol;
  if (codigo == "eng") return Idioma::ingles;
  return std::nullopt;
}

ErrorOcr error_descarga(std::string_view idioma, std::string_view fallo) {
  return DescargaIdioma{std::string(fallo), std::string(idioma)};
}

ErrorOcr borrar_parcial(const std::filesystem::path& ruta, ErrorOcr fallo) {
  borrar(ruta);
  return fallo;
}

ErrorOcr error_guardar(const std::filesystem::path& ruta, std::string_view fallo) {
  borrar(ruta);
  return GuardarIdioma{std::string(fallo)};
}

std::string a_base64(plataforma::VistaBytes bytes) { return plataforma::a_base64(bytes); }

nlohmann::ordered_json paginas_a_json(const std::vector<extraccion::ImagenPagina>& imagenes) {
  nlohmann::ordered_json paginas = nlohmann::ordered_json::array();
  for (const extraccion::ImagenPagina& imagen : imagenes) {
    nlohmann::ordered_json pagina = nlohmann::ordered_json::object();
    pagina["b64"] = a_base64(imagen.datos);
    pagina["pagina"] = imagen.pagina;
    paginas.push_back(std::move(pagina));
  }
  return paginas;
}

}  // namespace ocr
