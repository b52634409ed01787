#include "documentos/pdf_lector.h"

#include <string_view>

#include "documentos/pdf_imagenes.h"
#include "documentos/pdf_lexico.h"
#include "documentos/pdf_objetos.h"
#include "documentos/pdf_texto.h"
#include "documentos/texto_plano.h"

namespace extraccion {

Extraccion extraer_texto_pdf(plataforma::VistaBytes archivo) {
  std::string_view bytes(reinterpret_cast<const char*>(archivo.data()), archivo.size());
  if (!bytes.starts_with("%PDF-")) {
    return rechazo(NoEs{"no empieza con `%PDF-`", TipoDocumento::pdf});
  }
  if (esta_cifrado(bytes)) return rechazo(Protegido{});
  MemoriaTokens memoria(bytes);

  const Bomba bomba{kPresupuestoBytes};
  DocumentoPdf documento{indexar_objetos(bytes), {}};
  Presupuesto presupuesto;
  if (!expandir_flujos_de_objetos(documento, presupuesto)) return rechazo(bomba);
  if (documento.objetos.empty()) {
    return rechazo(Danado{"no se encontró ningún objeto `N G obj`"});
  }
  auto paginas = buscar_paginas(documento.objetos);
  if (paginas.empty()) return rechazo(Danado{"no se encontró ninguna página"});

  auto lectura = leer_paginas(documento.objetos, paginas, presupuesto);
  if (lectura.bomba) return rechazo(bomba);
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
  if (halladas.bomba) return rechazo(bomba);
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
