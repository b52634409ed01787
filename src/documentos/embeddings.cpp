#include "documentos/embeddings.h"

#include <mutex>
#include <utility>

#include "plataforma/hilo.h"

namespace embeddings {

namespace {
std::mutex mutex_ranura;  // guards parada
std::function<void()> parada;
}  // namespace

void fijar_parada(std::function<void()> parar) {
  std::lock_guard<std::mutex> c(mutex_ranura);
  parada = std::move(parar);
}

void detener_sidecar() {
  std::function<void()> parar;
  {
    std::lock_guard<std::mutex> c(mutex_ranura);
    parar = std::exchange(parada, nullptr);
  }
  if (!parar) return;
  try {
    parar();
  } catch (...) {
  }
}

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
