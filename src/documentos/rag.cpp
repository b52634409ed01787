#include "documentos/rag.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "plataforma/hilo.h"

namespace rag {

namespace {
std::mutex mutex_cuerpo;  // guards cuerpo_indexador
CuerpoIndexador cuerpo_indexador;
}  // namespace

void fijar_indexador(CuerpoIndexador cuerpo) {
  std::lock_guard<std::mutex> c(mutex_cuerpo);
  cuerpo_indexador = std::move(cuerpo);
}

void arrancar_indexador(std::shared_ptr<tl_db::Db> db, std::string_view agente_id) {
  static std::once_flag una_vez;
  std::call_once(una_vez, [&] {
    CuerpoIndexador cuerpo;
    {
      std::lock_guard<std::mutex> c(mutex_cuerpo);
      cuerpo = cuerpo_indexador;
    }
    try {
      plataforma::lanzar_hilo("tl-indexador", [db, agente = std::string(agente_id), cuerpo] {
        if (cuerpo) {
          cuerpo(db, agente);
          return;
        }
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
      }).detach();
    } catch (...) {
      // Dropped without a message; the guard is spent.
    }
  });
}

}  // namespace rag
