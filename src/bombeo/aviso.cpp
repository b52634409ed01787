// The two notices and their payloads.
#include "bombeo/aviso.h"

#include <string>
#include <utility>

namespace bombeo {

Avisador::Avisador(std::shared_ptr<Emisor> emisor, std::atomic<std::uint64_t>& avisos)
    : emisor_(std::move(emisor)), avisos_(avisos) {}

void Avisador::avisar_actualizado(std::string_view conversacion_id,
                                  std::string_view mensaje_id) const {
  avisar({{"conversacionId", std::string(conversacion_id)},
          {"mensajeId", std::string(mensaje_id)},
          {"clase", "actualizado"}});
}

void Avisador::avisar_mensaje(std::string_view conversacion_id, std::string_view mensaje_id) const {
  avisar(
      {{"conversacionId", std::string(conversacion_id)}, {"mensajeId", std::string(mensaje_id)}});
}

void Avisador::avisar(nlohmann::json carga) const {
  avisos_.fetch_add(1, std::memory_order_relaxed);
  if (!emisor_) return;
  try {
    // The outcome is dropped on purpose: a page that missed one notice re-reads the
    // database on the next, and intake must not stop for the front end.
    (void)emisor_->emitir(kEventoTransporte, carga);
  } catch (...) {
  }
}

}  // namespace bombeo
