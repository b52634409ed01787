#include "documentos/chunking.h"

#include "plataforma/utf8.h"

namespace chunking {

std::vector<std::string_view> parrafos(std::string_view texto) {
  std::vector<std::string_view> piezas;
  while (true) {
    const std::size_t corte = texto.find("\n\n");
    const std::string_view pieza = plataforma::recortar_blancos(texto.substr(0, corte));
    if (!pieza.empty()) piezas.push_back(pieza);
    if (corte == std::string_view::npos) break;
    texto.remove_prefix(corte + 2);
  }
  return piezas;
}

}  // namespace chunking
