#include "documentos/pdf_lector.h"

#include <string>
#include <string_view>

#include "documentos/pdf_imagenes.h"
#include "documentos/pdf_lexico.h"
#include "documentos/pdf_objetos.h"
#include "documentos/pdf_texto.h"
#include "documentos/texto_plano.h"

namespace extraccion {
namespace {

constexpr std::string_view kCausa = " (suele pasar con archivos dañados o hechos para trabar al lector)";

ErrorExtraccion por_limite(Limite limite) {
  switch (limite) {
    case Limite::Pasos:
    case Limite::Tiempo:
    case Limite::Imagenes:
      return Danado{detalle_de_limite(limite)};
    case Limite::Ninguno:
    case Limite::Bytes:
    case Limite::Texto:
      break;
  }
  return Bomba{kPresupuestoBytes};
}

}  // namespace

std::string detalle_de_limite(Limite limite) {
  switch (limite) {
    case Limite::Pasos:
      return "leerlo pide más de " + std::to_string(kPasosMaximos) +
             " pasos de trabajo, el máximo para un documento" + std::string(kCausa);
    case Limite::Tiempo:
      return "leerlo llevó más de " + std::to_string(kSegundosMaximos) +
             " segundos, el máximo para un documento" + std::string(kCausa);
    case Limite::Imagenes:
      return "tiene más de " + std::to_string(kMaximoImagenes) + " imágenes de página, el máximo para un documento";
    case Limite::Ninguno:
    case Limite::Bytes:
    case Limite::Texto:
      break;
  }
  return {};
}

bool excede_el_trabajo(const ErrorExtraccion& error) {
  const auto* d = std::get_if<Danado>(&error);
  if (d == nullptr) return false;
  for (Limite l : {Limite::Pasos, Limite::Tiempo, Limite::Imagenes}) {
    if (d->detalle == detalle_de_limite(l)) return true;
  }
  return false;
}

Extraccion extraer_texto_pdf(plataforma::VistaBytes archivo) {
  std::string_view bytes(reinterpret_cast<const char*>(archivo.data()), archivo.size());
  if (!bytes.starts_with("%PDF-")) {
    return rechazo(NoEs{"no empieza con `%PDF-`", TipoDocumento::pdf});
  }
  if (esta_cifrado(bytes)) return rechazo(Protegido{});
  MemoriaTokens memoria(bytes);

  Presupuesto presupuesto;
  DocumentoPdf documento{indexar_objetos(bytes), {}};
  if (!expandir_flujos_de_objetos(documento, presupuesto)) return rechazo(por_limite(presupuesto.excedido()));
  if (documento.objetos.empty()) {
    return rechazo(Danado{"no se encontró ningún objeto `N G obj`"});
  }
  auto paginas = buscar_paginas(documento.objetos, &presupuesto);
  if (presupuesto.agotado()) return rechazo(por_limite(presupuesto.excedido()));
  if (paginas.empty()) return rechazo(Danado{"no se encontró ninguna página"});

  auto lectura = leer_paginas(documento.objetos, paginas, presupuesto);
  if (lectura.agotado) return rechazo(por_limite(presupuesto.excedido()));
  TextoExtraido r;
  r.texto = limpiar_texto(lectura.texto);
  r.paginas = paginas.size();
  r.partes_ilegibles = lectura.ilegibles;
  r.tipo = TipoDocumento::pdf;
  std::uint64_t visibles = contar_visibles(r.texto);
  if (visibles >= kMinimoVisibles) {
    r.origen.clase = OrigenTexto::Clase::Pdf;
    return r;
  }

  auto halladas = imagenes_de_paginas(documento.objetos, paginas, presupuesto);
  if (halladas.agotado) return rechazo(por_limite(presupuesto.excedido()));
  r.partes_ilegibles += halladas.ilegibles;
  if (halladas.imagenes.empty()) {
    return rechazo(PocoTexto{visibles, kMinimoVisibles, r.partes_ilegibles});
  }
  r.origen.clase = OrigenTexto::Clase::NecesitaOcr;
  r.texto.clear();
  for (auto& h : halladas.imagenes) {
    r.imagenes.push_back({std::move(h.datos), std::move(h.formato), h.pagina});
  }
  return r;
}

}  // namespace extraccion
