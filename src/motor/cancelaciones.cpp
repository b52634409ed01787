/*
 * Keeps the marked conversation ids in a set behind one mutex; the free functions at the end
 * forward to the single registry that cancelaciones() returns.
 */
#include "motor/cancelaciones.h"

namespace motor {

void Cancelaciones::marcar_cancelada(std::string_view conversacion_id) {
  std::lock_guard<std::mutex> c(mutex_);
  marcadas_.emplace(conversacion_id);
}

bool Cancelaciones::cancelada(std::string_view conversacion_id) const {
  std::lock_guard<std::mutex> c(mutex_);
  return marcadas_.contains(conversacion_id);
}

void Cancelaciones::olvidar_cancelada(std::string_view conversacion_id) {
  std::lock_guard<std::mutex> c(mutex_);
  // The set's transparent comparison lets find take the string_view without building a string;
  // erasing through the iterator keeps that, and an unmarked id is left alone.
  if (auto it = marcadas_.find(conversacion_id); it != marcadas_.end()) marcadas_.erase(it);
}

Cancelaciones& cancelaciones() {
  static Cancelaciones registro;
  return registro;
}

void marcar_cancelada(std::string_view conversacion_id) { cancelaciones().marcar_cancelada(conversacion_id); }
bool cancelada(std::string_view conversacion_id) { return cancelaciones().cancelada(conversacion_id); }
void olvidar_cancelada(std::string_view conversacion_id) { cancelaciones().olvidar_cancelada(conversacion_id); }

}  // namespace motor
