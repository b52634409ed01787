#include "documentos/embeddings.h"

#include <mutex>
#include <utility>

#include "plataforma/hilo.h"

namespace embeddings {

namespace {
std::mutex mutex_ranura;  // guards parada and descarga
std::function<void()> parada;
std::function<void()> descarga;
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

void fijar_descarga(std::function<void()> descargar) {
  std::lock_guard<std::mutex> c(mutex_ranura);
  descarga = std::move(descargar);
}

bool iniciar_descarga() {
  static std::once_flag una_vez;
  bool iniciada = false;
  std::call_once(una_vez, [&] {
    iniciada = true;
    std::function<void()> d;
    {
      std::lock_guard<std::mutex> c(mutex_ranura);
      d = descarga;
    }
    if (!d) return;
    try {
      // "tl-modelo-embeddings" does not fit Linux's 15-byte thread names.
      plataforma::lanzar_hilo("tl-modelo-embed", d).detach();
    } catch (...) {
    }
  });
  return iniciada;
}

}  // namespace embeddings
