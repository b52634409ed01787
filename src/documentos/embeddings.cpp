#include "documentos/embeddings.h"

#include <mutex>

#include "canal/canal.h"
#include "plataforma/hilo.h"

namespace embeddings {

bool modelo_listo() {
  return modelo_presente(carpeta_modelo()) && buscar_sidecar_embed().has_value() && canal::buscar_node().has_value();
}

plataforma::Resultado<std::vector<Vector>> pedir_vectores(const std::vector<std::string>& textos) {
  return ranura().pedir_vectores(textos);
}

void detener_sidecar() { ranura().detener(); }

bool iniciar_descarga() {
  static std::once_flag una_vez;
  bool iniciada = false;
  std::call_once(una_vez, [&] {
    iniciada = true;
    try {
      // "tl-modelo-embeddings" does not fit Linux's 15-byte thread names.
      plataforma::lanzar_hilo("tl-modelo-embed", [] { hilo_descarga(carpeta_modelo(), fuente_de_la_compilacion()); })
          .detach();
    } catch (...) {
    }
  });
  return iniciada;
}

}  // namespace embeddings
