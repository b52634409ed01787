// avisos: what intake and the turn workers need to tell the front end, as a seam the
// pump fills in (its notifier `bombeo::Avisador`), so neither reaches up to the pump.
//
// Threads: intake calls it on the pump thread; the workers, each on its own thread,
// after settling a reply.
//
// Failures: none reach the caller. Callers notify only after the transaction that
// stored the change has committed.
#pragma once

#include <string_view>

namespace avisos {

class Notificador {
 public:
  virtual ~Notificador() = default;
  // A stored message changed (a receipt, an edit, a medium that reached a landed
  // message).
  virtual void avisar_actualizado(std::string_view conversacion_id, std::string_view mensaje_id) const = 0;
  // A new message was stored: landed from the journal, or settled as a reply.
  virtual void avisar_mensaje(std::string_view conversacion_id, std::string_view mensaje_id) const = 0;
};

}  // namespace avisos
