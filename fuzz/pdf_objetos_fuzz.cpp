// Fuzz target of the PDF object layer: the encryption check, the object scan, object
// streams under the decoding budget, stream decoding, the accessors and the page walk
// under the document's bounds. The memory of structure ends and of the accessors'
// answers changes no answer: small inputs are also read without it and compared.
// Build and run: fuzz/fuzz.sh (libFuzzer with clang, ASan and UBSan).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "documentos/pdf_lexico.h"
#include "documentos/pdf_objetos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  using namespace extraccion;
  std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
  (void)esta_cifrado(bytes);
  // The memory of structure ends changes no answer: small inputs are also scanned
  // without it and the two tables compared.
  TablaObjetos sin_memoria;
  if (largo <= 4096) sin_memoria = indexar_objetos(bytes);
  MemoriaTokens memoria(bytes);
  DocumentoPdf documento{indexar_objetos(bytes), {}};
  if (largo <= 4096) {
    if (sin_memoria.size() != documento.objetos.size()) std::abort();
    for (const auto& [n, o] : sin_memoria) {
      auto it = documento.objetos.find(n);
      if (it == documento.objetos.end() || it->second.valor.data() != o.valor.data() ||
          it->second.valor.size() != o.valor.size() || it->second.flujo != o.flujo) {
        std::abort();
      }
    }
  }
  Presupuesto presupuesto;
  if (!expandir_flujos_de_objetos(documento, presupuesto)) return 0;
  auto igual = [](std::optional<std::string_view> a, std::optional<std::string_view> b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  };
  std::size_t comparados = 0;
  for (const auto& [numero, objeto] : documento.objetos) {
    (void)numero;
    if (largo <= 4096 && comparados++ < 64) {
      const std::string copia(objeto.valor);  // not registered: read without the memory
      for (int vez = 0; vez < 2; ++vez) {
        for (std::string_view clave : {"Type", "Kids", "Length", "Resources", "Contents"}) {
          if (!igual(valor_de_clave(objeto.valor, clave), valor_de_clave(copia, clave)) ||
              referencia_de_clave(objeto.valor, clave) != referencia_de_clave(copia, clave) ||
              referencias_de_clave(objeto.valor, clave) != referencias_de_clave(copia, clave) ||
              es_nombre(objeto.valor, clave, "Page") != (nombre_de_clave(copia, clave) == "Page")) {
            std::abort();
          }
        }
      }
    }
    (void)nombre_de_clave(objeto.valor, "Type");
    (void)entero_de_clave(objeto.valor, "Length");
    (void)referencias_de_clave(objeto.valor, "Kids");
    if (objeto.flujo) (void)decodificar_flujo(objeto);
    for (auto t = siguiente_token(objeto.valor, 0); t; t = siguiente_token(objeto.valor, t->siguiente)) {
      (void)leer_referencia(t->vista);
      (void)comprobar_valor(t->vista, 0);
    }
  }
  for (const auto& pagina : buscar_paginas(documento.objetos, &presupuesto)) {
    (void)referencias_de_clave(pagina.diccionario, "Contents");
  }
  return 0;
}
