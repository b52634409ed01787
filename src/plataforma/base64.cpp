#include "plataforma/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace plataforma {

namespace {

// OpenSSL's calls take an int length: texts and bytes go through them in slices, of
// whole 3-byte groups when encoding and whole 4-character groups when decoding.
constexpr std::size_t kTramoBytes = 3 * (1 << 20);
constexpr std::size_t kTramoTexto = 4 * (1 << 20);

}  // namespace

void anadir_base64(std::string& destino, VistaBytes bytes) {
  const std::size_t inicio = destino.size();
  // One spare place for the NUL that EVP_EncodeBlock writes after each slice.
  destino.resize(inicio + largo_base64(bytes.size()) + 1);
  auto* salida = reinterpret_cast<unsigned char*>(destino.data()) + inicio;
  std::size_t escritos = 0;
  for (std::size_t desde = 0; desde < bytes.size(); desde += kTramoBytes) {
    const std::size_t largo = std::min(kTramoBytes, bytes.size() - desde);
    escritos += static_cast<std::size_t>(EVP_EncodeBlock(salida + escritos, bytes.data() + desde, static_cast<int>(largo)));
  }
  destino.resize(inicio + escritos);
}

std::string a_base64(VistaBytes bytes) {
  std::string texto;
  anadir_base64(texto, bytes);
  return texto;
}

Resultado<Bytes> desde_base64(std::string_view texto) {
  if (texto.size() % 4 != 0) {
    return fallo("tiene " + std::to_string(texto.size()) + " caracteres, que no son múltiplo de 4");
  }
  const std::string_view kMalFormado = "tiene un carácter fuera de su alfabeto, un blanco o un relleno «=» fuera de lugar";
  std::size_t relleno = 0;
  while (relleno < texto.size() && relleno < 3 && texto[texto.size() - 1 - relleno] == '=') ++relleno;
  if (relleno > 2) return fallo(std::string(kMalFormado));
  const std::size_t esperados = texto.size() / 4 * 3 - relleno;

  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
  if (!ctx) return fallo("OpenSSL no pudo preparar su decodificador");
  // Room for every character the text holds, whatever the decoder makes of them.
  Bytes salida(texto.size() / 4 * 3);
  EVP_DecodeInit(ctx.get());
  std::size_t hechos = 0;
  for (std::size_t desde = 0; desde < texto.size(); desde += kTramoTexto) {
    const std::size_t largo = std::min(kTramoTexto, texto.size() - desde);
    int n = 0;
    if (EVP_DecodeUpdate(ctx.get(), salida.data() + hechos, &n, reinterpret_cast<const unsigned char*>(texto.data()) + desde,
                         static_cast<int>(largo)) < 0) {
      return fallo(std::string(kMalFormado));
    }
    hechos += static_cast<std::size_t>(n);
  }
  int n = 0;
  if (EVP_DecodeFinal(ctx.get(), salida.data() + hechos, &n) < 0) return fallo(std::string(kMalFormado));
  hechos += static_cast<std::size_t>(n);
  // What the decoder passed over (blanks, line breaks, what follows a "-") leaves fewer
  // bytes than the length promises.
  if (hechos != esperados) return fallo(std::string(kMalFormado));
  salida.resize(hechos);
  return salida;
}

}  // namespace plataforma
