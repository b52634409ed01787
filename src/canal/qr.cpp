// Pairing-text checks and the QR Code symbol, through libqrencode.
#include "canal/qr.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace qr {
namespace {

// At least four comma-separated pieces, none of them empty.
bool piezas_validas(std::string_view texto) {
  std::size_t piezas = 0, inicio = 0;
  while (true) {
    std::size_t coma = texto.find(',', inicio);
    std::size_t fin = coma == std::string_view::npos ? texto.size() : coma;
    if (fin == inicio) return false;
    ++piezas;
    if (coma == std::string_view::npos) break;
    inicio = coma + 1;
  }
  return piezas >= 4;
}

struct LiberarQr {
  void operator()(QRcode* q) const { QRcode_free(q); }
};
using Simbolo = std::unique_ptr<QRcode, LiberarQr>;

Simbolo codificar(std::string_view texto) {
  if (texto.find('\0') != std::string_view::npos) {
    // The string interface stops at a NUL: such a text goes whole in byte mode.
    return Simbolo(QRcode_encodeData(static_cast<int>(texto.size()),
                                     reinterpret_cast<const unsigned char*>(texto.data()), 0,
                                     QR_ECLEVEL_L));
  }
  // Version 0 asks for the smallest that holds the text; the encoder splits the text
  // into numeric, alphanumeric and byte segments itself (case kept).
  std::string c_texto(texto);
  return Simbolo(QRcode_encodeString(c_texto.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
}

}  // namespace

std::optional<MatrizQr> generar_qr(std::string_view texto) {
  if (texto.empty() || texto.size() > kMaxBytes) return std::nullopt;
  if (!piezas_validas(texto)) return std::nullopt;
  Simbolo simbolo = codificar(texto);
  if (!simbolo || simbolo->width <= 0 || simbolo->data == nullptr) return std::nullopt;

  const auto ancho = static_cast<std::size_t>(simbolo->width);
  MatrizQr m;
  m.lado = ancho + 2 * kMargenModulos;
  m.modulos.assign(m.lado * m.lado, false);
  for (std::size_t r = 0; r < ancho; ++r) {
    for (std::size_t c = 0; c < ancho; ++c) {
      // Bit 0 of each byte is the module's colour (1 dark); the rest is the
      // encoder's bookkeeping.
      const bool oscuro = (simbolo->data[r * ancho + c] & 1u) != 0;
      m.modulos[(r + kMargenModulos) * m.lado + (c + kMargenModulos)] = oscuro;
    }
  }
  return m;
}

}  // namespace qr
