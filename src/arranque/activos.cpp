/*
 * Turns a front end's files into a table of compressed entries plus the script hash sources a
 * content-security policy needs, and answers lookups from it. A table is filled either from a
 * generated descriptor, whose data is copied in as it stands, or from plain files, which are
 * compressed and hashed on the way. Hashes are taken from the uncompressed bytes, while the
 * entries hold zlib streams that are inflated anew at each lookup. The inline script hashes come
 * from a small case-insensitive scan of the HTML, not from a full parser.
 */
#include "arranque/activos.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "plataforma/bytes.h"

namespace lib {
namespace {

constexpr std::size_t kBufferBytes = 4096;

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool termina_en(std::string_view texto, std::string_view fin) {
  return texto.size() >= fin.size() && texto.substr(texto.size() - fin.size()) == fin;
}

// The cast to unsigned char is needed because `std::tolower` is undefined for negative values,
// which a byte of a UTF-8 letter gives where char is signed.
char minuscula(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Case-insensitive search for an ASCII needle.
std::size_t buscar_sin_caso(std::string_view texto, std::string_view aguja, std::size_t desde) {
  if (aguja.size() > texto.size()) return std::string_view::npos;
  // The bound is written as a sum so that nothing goes below zero, and a `desde` past the last
  // possible match simply answers npos. With 10 characters and a needle of 7, the last start tried
  // is 3.
  for (std::size_t i = desde; i + aguja.size() <= texto.size(); ++i) {
    bool igual = true;
    for (std::size_t j = 0; j < aguja.size() && igual; ++j) {
      igual = minuscula(texto[i + j]) == minuscula(aguja[j]);
    }
    if (igual) return i;
  }
  return std::string_view::npos;
}

// Whether the attribute list of an opening tag names the attribute `nombre`.
bool tiene_atributo(std::string_view atributos, std::string_view nombre) {
  // Each turn reads one name and then steps over its value, so text inside a value is not mistaken
  // for a name. In ` data-src="x" defer` the names read are `data-src` and `defer`, and a search
  // for `src` answers false.
  std::size_t i = 0;
  while (i < atributos.size()) {
    while (i < atributos.size() &&
           (std::isspace(static_cast<unsigned char>(atributos[i])) || atributos[i] == '/')) {
      ++i;
    }
    std::size_t inicio = i;
    while (i < atributos.size() && atributos[i] != '=' &&
           !std::isspace(static_cast<unsigned char>(atributos[i])) && atributos[i] != '/') {
      ++i;
    }
    std::string_view leido = atributos.substr(inicio, i - inicio);
    // Whole names are compared, so the equal length is required before the letters are looked at;
    // `std::equal` with three iterators also relies on it.
    if (leido.size() == nombre.size() &&
        std::equal(leido.begin(), leido.end(), nombre.begin(),
                   [](char a, char b) { return minuscula(a) == minuscula(b); })) {
      return true;
    }
    while (i < atributos.size() && std::isspace(static_cast<unsigned char>(atributos[i]))) ++i;
    if (i < atributos.size() && atributos[i] == '=') {
      ++i;
      while (i < atributos.size() && std::isspace(static_cast<unsigned char>(atributos[i]))) ++i;
      // A quoted value may hold spaces, slashes and equals signs, so it runs to the same quote
      // that opened it; an unquoted one ends at the first space.
      if (i < atributos.size() && (atributos[i] == '"' || atributos[i] == '\'')) {
        char comilla = atributos[i++];
        while (i < atributos.size() && atributos[i] != comilla) ++i;
        if (i < atributos.size()) ++i;
      } else {
        while (i < atributos.size() && !std::isspace(static_cast<unsigned char>(atributos[i]))) ++i;
      }
    }
    if (i == inicio) ++i;  // stray character: step over it
  }
  return false;
}

}  // namespace

TablaActivos::TablaActivos(const DescriptorActivos& d) {
  for (const auto& e : d.entradas) {
    // The bytes are copied out of the descriptor, so the table owns its data. A key that appears
    // twice keeps the last entry.
    entradas_[std::string(e.clave)] = Entrada{Bytes(e.datos.begin(), e.datos.end()), e.tamano};
  }
  for (auto h : d.hashes_globales) globales_.emplace_back(h);
  for (const auto& p : d.hashes_por_pagina) {
    // Lists for a repeated page are joined, not replaced, unlike the entries above.
    auto& lista = por_pagina_[std::string(p.pagina)];
    for (auto h : p.fuentes) lista.emplace_back(h);
  }
}

TablaActivos TablaActivos::desde_archivos(const std::map<std::string, Bytes>& archivos) {
  TablaActivos t;
  for (const auto& [clave, bytes] : archivos) {
    t.entradas_[clave] = Entrada{comprimir_activo(bytes), bytes.size()};
    std::string_view texto(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The hash must cover the plain text, since a browser hashes the script as it receives it
    // after decompression.
    if (es_script(clave)) t.globales_.push_back(fuente_sha256(texto));
    // A page without inline scripts still gets an entry, with an empty list.
    if (termina_en(clave, ".html")) t.por_pagina_[clave] = hashes_scripts_en_linea(texto);
  }
  return t;
}

void TablaActivos::poner_comprimido(std::string clave, Bytes comprimido, std::size_t tamano) {
  entradas_[std::move(clave)] = Entrada{std::move(comprimido), tamano};
}

std::optional<Bytes> TablaActivos::obtener(std::string_view clave) const {
  auto it = entradas_.find(clave);
  // An absent key and a damaged stream give the same answer, but an empty file does not: it is
  // stored as a short valid stream and comes back as zero bytes.
  if (it == entradas_.end()) return std::nullopt;
  return descomprimir_activo(it->second.datos, it->second.tamano);
}

std::vector<std::pair<std::string, std::span<const std::uint8_t>>> TablaActivos::listar() const {
  std::vector<std::pair<std::string, std::span<const std::uint8_t>>> r;
  // The spans point into the table's own entries, so they last only while the table lives and the
  // entry is not replaced.
  for (const auto& [clave, e] : entradas_) r.emplace_back(clave, std::span(e.datos));
  return r;
}

std::vector<std::string> TablaActivos::hashes_politica(std::string_view pagina) const {
  std::vector<std::string> r = globales_;
  // A page that is not in the table gets the global list alone. Sources present in both lists are
  // not merged.
  if (auto it = por_pagina_.find(pagina); it != por_pagina_.end()) {
    r.insert(r.end(), it->second.begin(), it->second.end());
  }
  return r;
}

Bytes comprimir_activo(std::span<const std::uint8_t> datos) {
  // `compressBound` gives the worst-case size, so the output buffer cannot be too small.
  // `compress2` then overwrites `capacidad` with the size really used, which the resize below
  // applies.
  uLongf capacidad = compressBound(static_cast<uLong>(datos.size()));
  Bytes salida(capacidad);
  int rc = compress2(salida.data(), &capacidad, datos.data(), static_cast<uLong>(datos.size()),
                     Z_BEST_COMPRESSION);
  // Only a lack of memory can fail here, and that ends the process like any other
  // allocation failure.
  if (rc != Z_OK) throw std::bad_alloc();
  salida.resize(capacidad);
  return salida;
}

std::optional<Bytes> descomprimir_activo(std::span<const std::uint8_t> datos,
                                         std::size_t capacidad) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  Bytes salida;
  // The stated size only saves reallocations: the output grows as needed if it is too small, and
  // its final length comes from the stream.
  salida.reserve(std::max(capacidad, datos.size()));
  std::array<std::uint8_t, kBufferBytes> entrada{};
  std::array<std::uint8_t, kBufferBytes> bloque{};
  std::size_t leido = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Input is refilled only once zlib has used the last block, because one block of input may
    // need many turns to empty into the 4,096-byte output.
    if (z.avail_in == 0) {
      if (leido == datos.size()) break;  // truncated stream
      std::size_t n = std::min(kBufferBytes, datos.size() - leido);
      std::copy_n(datos.begin() + static_cast<std::ptrdiff_t>(leido), n, entrada.begin());
      leido += n;
      z.next_in = entrada.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = bloque.data();
    z.avail_out = static_cast<uInt>(bloque.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    salida.insert(salida.end(), bloque.begin(), bloque.begin() + (bloque.size() - z.avail_out));
  }
  // The stream must end exactly where the data ends. Bytes left after the end marker count as
  // damage, whether still in the input block or not yet read, and so does empty input, which
  // leaves the loop with Z_OK.
  bool completo = rc == Z_STREAM_END && z.avail_in == 0 && leido == datos.size();
  inflateEnd(&z);
  if (!completo) return std::nullopt;
  return salida;
}

std::string fuente_sha256(std::string_view bytes) {
  const auto digest = plataforma::sha256({bytes}).value_or(std::array<std::uint8_t, 32>{});
  std::array<unsigned char, 64> b64{};
  // 32 bytes encode to 44 characters and a closing zero, which fit in the 64 of the buffer. With
  // the prefix and the quotes, which the policy syntax requires, the source has 53 characters.
  int largo = EVP_EncodeBlock(b64.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(b64.data()), largo) + "'";
}

bool es_script(std::string_view clave) {
  return termina_en(clave, ".js") || termina_en(clave, ".mjs");
}

std::vector<std::string> hashes_scripts_en_linea(std::string_view html) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while ((i = buscar_sin_caso(html, "<script", i)) != std::string_view::npos) {
    // 7 is the length of `<script`. In `<script>a()</script>` the tag closes at 7, `</script` is
    // found at 11, and the 3 characters from 8, `a()`, are hashed.
    std::size_t tras_nombre = i + 7;
    // "<scripts" or "<script-x" is another element.
    if (tras_nombre < html.size() && html[tras_nombre] != '>' && html[tras_nombre] != '/' &&
        !std::isspace(static_cast<unsigned char>(html[tras_nombre]))) {
      i = tras_nombre;
      continue;
    }
    std::size_t cierre_tag = html.find('>', tras_nombre);
    if (cierre_tag == std::string_view::npos) break;
    std::string_view atributos = html.substr(tras_nombre, cierre_tag - tras_nombre);
    std::size_t fin = buscar_sin_caso(html, "</script", cierre_tag + 1);
    if (fin == std::string_view::npos) break;
    // An element with `src` runs the file, not its own text, so its content needs no source here.
    if (!tiene_atributo(atributos, "src")) {
      r.push_back(fuente_sha256(html.substr(cierre_tag + 1, fin - cierre_tag - 1)));
    }
    // 8 is the length of `</script`; going on from there keeps script text that itself contains
    // `<script` from being taken for another element.
    i = fin + 8;
  }
  return r;
}

}  // namespace lib
