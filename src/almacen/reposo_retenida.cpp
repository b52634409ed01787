// The master key held by the process, in a locked page of its own.
#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "almacen/reposo.h"

namespace reposo {

using plataforma::fallo;

// One page from the kernel, locked and kept out of core dumps. When the kernel refuses
// the lock (a memory-lock limit of zero), the key is still held there: asking the store
// every time instead would be the greater harm.
struct ClaveRetenida::Pagina {
  std::mutex mutex;
  char* texto = nullptr;  // kLargoClave characters when `tiene`
  std::size_t largo = 0;  // of the mapping
  bool tiene = false;
  bool cerrada = false;

  Pagina() {
    const long tam = ::sysconf(_SC_PAGESIZE);
    largo = tam > 0 ? static_cast<std::size_t>(tam) : 4096;
    void* p = ::mmap(nullptr, largo, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    (void)::mlock(p, largo);
    (void)::madvise(p, largo, MADV_DONTDUMP);
    texto = static_cast<char*>(p);
  }
  ~Pagina() {
    OPENSSL_cleanse(texto, largo);
    (void)::munlock(texto, largo);
    (void)::munmap(texto, largo);
  }
  void borrar() {
    OPENSSL_cleanse(texto, largo);
    tiene = false;
  }
};

ClaveRetenida::ClaveRetenida(Llavero& llavero) : llavero_(llavero), pagina_(new Pagina) {}

ClaveRetenida::~ClaveRetenida() { delete pagina_; }

Resultado<ClaveReposo> ClaveRetenida::leer() {
  std::lock_guard<std::mutex> cerrojo(pagina_->mutex);
  if (pagina_->cerrada) return fallo("la clave de reposo ya se borró: el programa está terminando");
  if (pagina_->tiene) return ClaveReposo(std::string(pagina_->texto, kLargoClave), Origen::Recuperada);
  // Under the lock: readers that come meanwhile take what this one gets.
  auto leida = leer_clave_reposo(llavero_);
  if (!leida) return leida;
  std::memcpy(pagina_->texto, leida->texto.data(), kLargoClave);
  pagina_->tiene = true;
  return leida;
}

void ClaveRetenida::retener(std::string_view texto) {
  std::lock_guard<std::mutex> cerrojo(pagina_->mutex);
  if (pagina_->cerrada || texto.size() != kLargoClave) return;
  std::memcpy(pagina_->texto, texto.data(), kLargoClave);
  pagina_->tiene = true;
}

void ClaveRetenida::olvidar() {
  std::lock_guard<std::mutex> cerrojo(pagina_->mutex);
  pagina_->borrar();
}

void ClaveRetenida::cerrar() {
  std::lock_guard<std::mutex> cerrojo(pagina_->mutex);
  pagina_->borrar();
  pagina_->cerrada = true;
}

ClaveRetenida& clave_del_proceso() {
  // Never destroyed: threads that still run at exit may read it; they find it closed.
  static ClaveRetenida* const la_clave = [] {
    auto* c = new ClaveRetenida(llavero_del_sistema());
    std::atexit([] { clave_del_proceso().cerrar(); });
    return c;
  }();
  return *la_clave;
}

}  // namespace reposo
