// Start-up module (namespace `lib`).
// The application handle the shell gives to the dispatcher, the setup hook and the
// exit handler: the managed state, events to the page, and quitting or restarting.
//
// Managed state is one value per type, registered before the shell runs; a second
// registration of the same type is refused (start-up treats that as a fault).
// `estado<T>()` answers the registered value or nullptr.
//
// Thread safety: `gestionar` only before the shell runs (start-up's thread); `estado`
// from any thread once the shell runs (the values themselves guard their own
// insides); `emitir`, `salir` and `reiniciar` from any thread: they hand the work to
// the shell's event loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace lib {

class Aplicacion {
 public:
  // What the shell plugs in: how an event reaches the page and how the loop ends.
  struct Enlaces {
    std::function<void(std::string evento, std::string carga_json)> emitir;
    std::function<void(int codigo)> salir;
    std::function<void()> reiniciar;
  };

  Aplicacion() = default;
  Aplicacion(const Aplicacion&) = delete;
  Aplicacion& operator=(const Aplicacion&) = delete;

  template <class T>
  bool gestionar(T valor) {
    auto [it, nuevo] = estados_.try_emplace(std::type_index(typeid(T)));
    if (!nuevo) return false;
    it->second = std::make_shared<T>(std::move(valor));
    return true;
  }

  // The same for a value built in place (for types that cannot be moved).
  template <class T, class... Args>
  bool gestionar_en_sitio(Args&&... args) {
    auto [it, nuevo] = estados_.try_emplace(std::type_index(typeid(T)));
    if (!nuevo) return false;
    it->second = std::make_shared<T>(std::forward<Args>(args)...);
    return true;
  }

  template <class T>
  T* estado() const {
    auto it = estados_.find(std::type_index(typeid(T)));
    return it == estados_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Sends the event to every page listener of `evento`; `carga_json` is JSON text.
  void emitir(std::string evento, std::string carga_json) const;
  void salir(int codigo) const;
  // Runs the exit steps, then starts the program again in place of this process.
  void reiniciar() const;

  void enlazar(Enlaces e) { enlaces_ = std::move(e); }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> estados_;
  Enlaces enlaces_;
};

}  // namespace lib
