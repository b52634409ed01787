// Start-up module (namespace `lib`).
// The asset table: the front end's built files, compiled into the program.
//
// Each entry is a key (the file's path from the front end's root, "/" first and "/"
// between folders) and the file's bytes compressed with zlib. Beside the files the
// table holds the content-security sources of its scripts: a global list, one
// "'sha256-…'" source per script file (SHA-256 of the uncompressed bytes, Base64),
// and one list per HTML page for the page's own inline scripts.
//
// The table is made at build time by the generator (generar_activos.cpp), which uses
// the helpers of this header, and handed to the shell context at start-up. Lookup is
// by exact key. A file whose data does not decompress is treated as absent.
//
// Thread safety: a built table is read-only; every const member is safe from any
// thread. Nothing here fails with a text: a lookup answers a value or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lib {

using Bytes = std::vector<std::uint8_t>;

// One file as the generated code describes it: pointers into static storage.
struct EntradaEmbebida {
  std::string_view clave;
  std::span<const std::uint8_t> datos;  // zlib stream
  std::size_t tamano;                   // uncompressed size, a capacity hint only
};

struct HashesEmbebidos {
  std::string_view pagina;
  std::span<const std::string_view> fuentes;
};

// What the generated code hands over: the whole table by reference to static data.
struct DescriptorActivos {
  std::span<const EntradaEmbebida> entradas;
  std::span<const std::string_view> hashes_globales;
  std::span<const HashesEmbebidos> hashes_por_pagina;
};

class TablaActivos {
 public:
  TablaActivos() = default;
  explicit TablaActivos(const DescriptorActivos& d);

  // Builds a table from plain files (key → uncompressed bytes), compressing each and
  // computing the hash lists as the generator does. Used by the generator and tests.
  static TablaActivos desde_archivos(const std::map<std::string, Bytes>& archivos);

  // Adds or replaces one entry with already compressed data (tests use it to store a
  // damaged stream).
  void poner_comprimido(std::string clave, Bytes comprimido, std::size_t tamano);

  // The uncompressed bytes, or nothing when the key is absent or does not decompress.
  std::optional<Bytes> obtener(std::string_view clave) const;
  // Every key with its stored (compressed) bytes, in key order.
  std::vector<std::pair<std::string, std::span<const std::uint8_t>>> listar() const;
  // The global list followed by the page's own list.
  std::vector<std::string> hashes_politica(std::string_view pagina) const;

  const std::vector<std::string>& hashes_globales() const { return globales_; }

 private:
  struct Entrada {
    Bytes datos;
    std::size_t tamano = 0;
  };
  std::map<std::string, Entrada, std::less<>> entradas_;
  std::vector<std::string> globales_;
  std::map<std::string, std::vector<std::string>, std::less<>> por_pagina_;
};

// zlib at its best level; every file is compressed, even when it grows.
Bytes comprimir_activo(std::span<const std::uint8_t> datos);
// Streams through 4,096-byte buffers; nothing when the stream is damaged or truncated.
std::optional<Bytes> descomprimir_activo(std::span<const std::uint8_t> datos,
                                         std::size_t capacidad);

// "'sha256-<Base64 of SHA-256>'" of the exact bytes.
std::string fuente_sha256(std::string_view bytes);
// The script files ("js", "mjs") are those whose hash joins the global list.
bool es_script(std::string_view clave);
// The hash sources of a page's inline scripts (script elements without "src"), taken
// over the exact text between the opening tag and "</script", in page order.
std::vector<std::string> hashes_scripts_en_linea(std::string_view html);

}  // namespace lib
