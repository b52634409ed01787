/*
 * Joins the model download and the sidecar slot into the few calls the rest of the program makes.
 * Requests and the stop go to the one process-wide slot, while the download runs on a detached
 * thread behind a once-flag.
 */
#include "documentos/embeddings.h"

#include <mutex>

#include "plataforma/node.h"
#include "plataforma/hilo.h"

namespace embeddings {

bool modelo_listo() {
  return modelo_presente(carpeta_modelo()) && buscar_sidecar_embed().has_value() && plataforma::buscar_node().has_value();
}

plataforma::Resultado<std::vector<Vector>> pedir_vectores(const std::vector<std::string>& textos) {
  return ranura().pedir_vectores(textos);
}

void detener_sidecar() { ranura().detener(); }

bool iniciar_descarga(FuenteModelo fuente, std::filesystem::path carpeta) {
  static std::once_flag una_vez;
  bool iniciada = false;
  std::call_once(una_vez, [&] {
    // Set before the launch, so this call returns true even if the thread cannot start. The catch
    // keeps the exception inside: one leaving `call_once` would leave the flag unset.
    iniciada = true;
    try {
      // "tl-modelo-embeddings" does not fit Linux's 15-byte thread names.
      plataforma::lanzar_hilo("tl-modelo-embed", [fuente = std::move(fuente), carpeta = std::move(carpeta)] {
        hilo_descarga(carpeta, fuente);
      }).detach();
    } catch (...) {
    }
  });
  return iniciada;
}

bool iniciar_descarga() { return iniciar_descarga(fuente_de_la_compilacion(), carpeta_modelo()); }

ServicioEmbeddings servicio_del_programa() {
  ServicioEmbeddings s;
  s.modelo_listo = [] { return modelo_listo(); };
  s.iniciar_descarga = [] { return iniciar_descarga(); };
  s.pedir_vectores = [](const std::vector<std::string>& textos) { return pedir_vectores(textos); };
  s.detener_sidecar = [] { detener_sidecar(); };
  return s;
}

}  // namespace embeddings
