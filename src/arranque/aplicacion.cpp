/*
 * Forwards each request to the function plugged in through `enlazar`, and does nothing when that
 * function was never set.
 */
#include "arranque/aplicacion.h"

namespace lib {

void Aplicacion::emitir(std::string evento, std::string carga_json) const {
  if (enlaces_.emitir) enlaces_.emitir(std::move(evento), std::move(carga_json));
}

void Aplicacion::salir(int codigo) const {
  if (enlaces_.salir) enlaces_.salir(codigo);
}

void Aplicacion::reiniciar() const {
  if (enlaces_.reiniciar) enlaces_.reiniciar();
}

}  // namespace lib
