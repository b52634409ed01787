#include "documentos/extraccion_ocr.h"

#include "documentos/extraccion_entrada.h"
#include "documentos/ocr_idioma.h"

namespace extraccion {

std::string mensaje_error_documento(const ErrorDocumento& error) {
  if (const auto* e = std::get_if<ErrorExtraccion>(&error)) return mensaje_error(*e);
  return ocr::mensaje_error_ocr(std::get<ocr::ErrorOcr>(error));
}

PasosOcr pasos_ocr_del_programa() {
  return {
      [](const std::filesystem::path& carpeta, std::uint8_t idioma) { return ocr::instalar_idioma(carpeta, idioma); },
      [](const std::filesystem::path& carpeta, std::uint8_t idioma, const std::vector<ImagenPagina>& imagenes) {
        return ocr::ejecutar_ocr(carpeta, idioma, imagenes);
      }};
}

std::expected<TextoExtraido, ErrorDocumento> extraer_con_ocr(const std::filesystem::path& tessdata, std::uint8_t idioma,
                                                             plataforma::VistaBytes bytes,
                                                             std::string_view tipo_declarado, std::string_view nombre,
                                                             const PasosOcr& pasos) {
  Extraccion extraido = extraer_texto(bytes, tipo_declarado, nombre);
  if (!extraido) return std::unexpected(ErrorDocumento(std::move(extraido.error())));
  if (extraido->origen.clase != OrigenTexto::Clase::NecesitaOcr) return std::move(*extraido);

  TextoExtraido registro = std::move(*extraido);
  // The images go with the call, whatever its outcome.
  const std::vector<ImagenPagina> imagenes = std::move(registro.imagenes);
  registro.imagenes.clear();
  // The language comes first: on a machine without Node it is still installed, and the
  // error reported is the missing Node.
  if (auto instalado = pasos.instalar_idioma(tessdata, idioma); !instalado) {
    return std::unexpected(ErrorDocumento(std::move(instalado.error())));
  }
  auto leido = pasos.ejecutar_ocr(tessdata, idioma, imagenes);
  if (!leido) return std::unexpected(ErrorDocumento(std::move(leido.error())));
  registro.texto = std::move(leido->texto);
  return registro;
}

std::expected<TextoExtraido, ErrorDocumento> extraer_con_ocr(const std::filesystem::path& tessdata, std::uint8_t idioma,
                                                             plataforma::VistaBytes bytes,
                                                             std::string_view tipo_declarado, std::string_view nombre) {
  static const PasosOcr pasos = pasos_ocr_del_programa();
  return extraer_con_ocr(tessdata, idioma, bytes, tipo_declarado, nombre, pasos);
}

}  // namespace extraccion
