// Notices to the front end: the notifier `Avisador` that the pump hands intake (as its
// `avisos::Notificador`) to say that a message was landed or a stored message changed,
// and the emitter seam it speaks through.
//
// Owns: nothing durable. An `Avisador` holds a shared emitter (the shell's application
// handle, implemented by the desktop shell) and a reference to the pump's notice
// counter, which the pump owns and must outlive the notifier and its copies.
//
// Threads: the pump thread builds one `Avisador` and calls it for intake; the turn
// workers hold copies of it for the replies they settle. The counter is atomic, so
// both count into it while the pump's status writer reads it. An `Emisor` must accept
// calls from any thread.
//
// Failures: none reach the caller. A failed emission (a failure value or an exception
// of the emitter) is dropped; the counter has moved before the emission either way.
// Callers notify only after the transaction that stored the change has committed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "entrada/avisos.h"
#include "plataforma/resultado.h"

namespace bombeo {

// The application's one event to the front end.
inline constexpr std::string_view kEventoTransporte = "lunvare://transporte";

// What the shell offers for events to the page: emit one named event with a JSON
// object as its payload to every web view of the application.
class Emisor {
 public:
  virtual ~Emisor() = default;
  virtual plataforma::Vacio emitir(std::string_view evento, const nlohmann::json& carga) = 0;
};

class Avisador final : public avisos::Notificador {
 public:
  Avisador(std::shared_ptr<Emisor> emisor, std::atomic<std::uint64_t>& avisos);

  // A stored message changed (a receipt, an edit, a medium that reached a landed
  // message): {clase: "actualizado", conversacionId, mensajeId}.
  void avisar_actualizado(std::string_view conversacion_id, std::string_view mensaje_id) const override;
  // A new message was landed: {conversacionId, mensajeId}.
  void avisar_mensaje(std::string_view conversacion_id, std::string_view mensaje_id) const override;

 private:
  void avisar(nlohmann::json carga) const;

  std::shared_ptr<Emisor> emisor_;
  std::atomic<std::uint64_t>& avisos_;  // the pump's notice counter
};

}  // namespace bombeo
