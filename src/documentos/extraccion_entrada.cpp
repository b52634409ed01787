#include "documentos/extraccion_entrada.h"

#include <string>

#include "documentos/docx.h"
#include "documentos/pdf_lector.h"
#include "documentos/texto_plano.h"
#include "plataforma/utf8.h"

namespace extraccion {

namespace {

constexpr std::string_view kTipoDocx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
// An extension counts only up to this many bytes.
constexpr std::size_t kLargoMaximoExtension = 8;

std::string minusculas_ascii(std::string_view texto) {
  std::string r(texto);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// What follows the last "." of the part after the last "/", lower-cased; empty when
// there is none or it is longer than 8 bytes.
std::string extension(std::string_view nombre) {
  const std::size_t barra = nombre.rfind('/');
  if (barra != std::string_view::npos) nombre.remove_prefix(barra + 1);
  const std::size_t punto = nombre.rfind('.');
  if (punto == std::string_view::npos) return {};
  const std::string_view ext = nombre.substr(punto + 1);
  if (ext.empty() || ext.size() > kLargoMaximoExtension) return {};
  return minusculas_ascii(ext);
}

bool empieza_con(plataforma::VistaBytes bytes, std::string_view firma) {
  return bytes.size() >= firma.size() &&
         std::string_view(reinterpret_cast<const char*>(bytes.data()), firma.size()) == firma;
}

Extraccion texto_plano(plataforma::VistaBytes bytes) {
  TextoDecodificado d = decodificar_texto(bytes);
  const std::size_t visibles = contar_visibles(d.texto);
  if (visibles < kMinimoVisibles) return rechazo(PocoTexto{visibles, kMinimoVisibles, 0});
  TextoExtraido r;
  r.origen = {OrigenTexto::Clase::Texto, std::string(d.codificacion)};
  r.texto = std::move(d.texto);
  r.paginas = 1;
  r.partes_ilegibles = 0;
  r.tipo = TipoDocumento::txt;
  return r;
}

}  // namespace

std::optional<TipoDocumento> detectar_tipo(plataforma::VistaBytes bytes, std::string_view tipo_declarado,
                                           std::string_view nombre) {
  if (empieza_con(bytes, "%PDF-")) return TipoDocumento::pdf;
  const bool zip = empieza_con(bytes, "PK\x03\x04");
  const std::string tipo = minusculas_ascii(plataforma::recortar_blancos(tipo_declarado));
  const std::string ext = extension(nombre);
  if (zip) {
    if (tipo == kTipoDocx || ext == "docx") return TipoDocumento::docx;
    return std::nullopt;  // a ZIP is never taken as PDF or text
  }
  if (tipo == "application/pdf" || ext == "pdf") return TipoDocumento::pdf;
  if (tipo == kTipoDocx || ext == "docx") return TipoDocumento::docx;
  if (tipo.starts_with("text/") || ext == "txt" || ext == "csv" || ext == "md") return TipoDocumento::txt;
  return std::nullopt;
}

Extraccion extraer_texto(plataforma::VistaBytes bytes, std::string_view tipo_declarado, std::string_view nombre) {
  if (bytes.empty()) return rechazo(Vacio{});
  if (bytes.size() > kMaximoBytes) return rechazo(Grande{bytes.size(), kMaximoBytes});
  const std::optional<TipoDocumento> tipo = detectar_tipo(bytes, tipo_declarado, nombre);
  if (!tipo) return rechazo(FormatoDesconocido{std::string(tipo_declarado), std::string(nombre)});
  switch (*tipo) {
    case TipoDocumento::pdf:
      return extraer_texto_pdf(bytes);
    case TipoDocumento::docx:
      return extraer_texto_docx(bytes);
    case TipoDocumento::txt:
      return texto_plano(bytes);
  }
  return rechazo(FormatoDesconocido{std::string(tipo_declarado), std::string(nombre)});
}

}  // namespace extraccion
