// The cancel registry `Cancelaciones`: the conversations whose next reply in this
// process must check its burst once more before covering it.
//
// Owns: one process-wide registry, created empty on first use and kept for the life
// of the process; the turn workers and the cancel command share it. Other registries
// can be made (a test, a worker handed its own).
//
// Threads: every member is safe from any thread; each holds the registry's mutex for
// one look-up or store only, and nothing else is taken while it is held. A mutex does
// not stay broken here when a holder fails: an exception releases it.
//
// Failures: none.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace motor {

// Marked by the cancel command and by a turn whose claim was busy; forgotten by the
// turn loop. An entry present means marked.
class Cancelaciones {
 public:
  Cancelaciones() = default;
  Cancelaciones(const Cancelaciones&) = delete;
  Cancelaciones& operator=(const Cancelaciones&) = delete;

  // Marks the conversation; marking it again changes nothing.
  void marcar_cancelada(std::string_view conversacion_id);
  // Whether it is marked.
  bool cancelada(std::string_view conversacion_id) const;
  // Removes the mark, if any.
  void olvidar_cancelada(std::string_view conversacion_id);

 private:
  mutable std::mutex mutex_;  // guards marcadas_; held only for one look-up or store
  std::set<std::string, std::less<>> marcadas_;
};

// The process-wide registry, created empty on first use and kept for the process's life.
Cancelaciones& cancelaciones();

// The same three operations on the process-wide registry.
void marcar_cancelada(std::string_view conversacion_id);
bool cancelada(std::string_view conversacion_id);
void olvidar_cancelada(std::string_view conversacion_id);

}  // namespace motor
