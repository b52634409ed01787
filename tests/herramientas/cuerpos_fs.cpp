// File command bodies for the test tool: the back end's sealed containers, with the
// at-rest key given by the tool instead of the credential store.
#include "almacen/contenedores.h"
#include "clave_prueba.h"
#include "cuerpos.h"

namespace servidor {

Resultado<std::string> lunvare_fs_guardar(std::string_view contenedor, std::string_view nombre,
                                          plataforma::VistaBytes bytes) {
  return contenedores::guardar(contenedor, nombre, bytes, kClaveDePrueba);
}

Resultado<Bytes> lunvare_fs_leer(std::string_view contenedor, std::string_view ruta) {
  return contenedores::leer(contenedor, ruta, kClaveDePrueba);
}

Vacio lunvare_fs_borrar(std::string_view contenedor, std::string_view ruta) {
  return contenedores::lunvare_fs_borrar(contenedor, ruta);
}

Resultado<std::vector<std::string>> lunvare_fs_listar(std::string_view contenedor) {
  return contenedores::lunvare_fs_listar(contenedor);
}

}  // namespace servidor
