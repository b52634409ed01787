/*
 * Answers the page's requests for embedded files from a table of assets. `servir_activo` turns the
 * requested path into a few candidate keys and takes the first one the table holds. It then sets
 * the content type, from the bytes first and the extension second, and for an HTML file adds that
 * file's script hashes to the security policy. The functions share no changing state.
 */
#include "arranque/protocolo.h"

#include <array>
#include <cstring>

namespace lib {
namespace {

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Firma {
  std::size_t desplazamiento;
  // A magic with zero bytes needs its length given: a view made from a bare literal stops at the
  // first zero, and an empty magic would match any content.
  std::string_view magia;
  std::string_view tipo;
};

// Known binary signatures. Text formats have none: they fall to the extension.
constexpr std::array<Firma, 12> kFirmas{{
    {0, "\x89PNG\r\n\x1a\n", "image/png"},
    {0, "\xff\xd8\xff", "image/jpeg"},
    {0, "GIF87a", "image/gif"},
    {0, "GIF89a", "image/gif"},
    {8, "WEBP", "image/webp"},
    {0, "%PDF-", "application/pdf"},
    {0, std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
    {0, "wOFF", "font/woff"},
    {0, "wOF2", "font/woff2"},
    {0, std::string_view("\x00\x61\x73\x6d", 4), "application/wasm"},
    {0, "PK\x03\x04", "application/zip"},
    {4, "ftyp", "video/mp4"},
}};

std::optional<std::string_view> por_firma(const Bytes& b) {
  for (const auto& f : kFirmas) {
    // Keeps the comparison inside the buffer. For WEBP it asks for 8 + 4 = 12 bytes, which also
    // covers the four read for "RIFF".
    if (b.size() < f.desplazamiento + f.magia.size()) continue;
    if (std::memcmp(b.data() + f.desplazamiento, f.magia.data(), f.magia.size()) == 0) {
      // "WEBP" sits inside a RIFF container.
      if (f.tipo == "image/webp" && std::memcmp(b.data(), "RIFF", 4) != 0) continue;
      return f.tipo;
    }
  }
  return std::nullopt;
}

// Case counts, and without a dot the whole path is taken as the extension. An application route
// such as "ajustes" therefore falls to "text/html".
std::string por_extension(std::string_view ruta) {
  std::size_t punto = ruta.rfind('.');
  std::string_view ext = punto == std::string_view::npos ? ruta : ruta.substr(punto + 1);
  struct Par {
    std::string_view ext, tipo;
  };
  static constexpr Par kTipos[] = {
      {"css", "text/css"},          {"less", "text/css"},
      {"sass", "text/css"},         {"styl", "text/css"},
      {"csv", "text/csv"},          {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"json", "application/json"}, {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},         {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},   {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const auto& p : kTipos) {
    if (p.ext == ext) return std::string(p.tipo);
  }
  return "text/html";
}

}  // namespace

std::string decodificar_porcentajes(std::string_view t) {
  std::string r;
  r.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    // An escape that is cut short or not hexadecimal stays as written: "%41" gives "A", while "%4"
    // and "%zz" are kept. The output is not decoded again, so "%2541" gives "%41".
    if (t[i] == '%' && i + 2 < t.size()) {
      int a = valor_hex(t[i + 1]);
      int b = valor_hex(t[i + 2]);
      if (a >= 0 && b >= 0) {
        r += static_cast<char>(a * 16 + b);
        i += 2;
        continue;
      }
    }
    r += t[i];
  }
  return r;
}

std::string tipo_contenido(std::string_view ruta, const Bytes& bytes) {
  // An SVG is text, so its extension decides. For other files a signature wins over the name: PNG
  // bytes under "a.js" are "image/png".
  if (!ruta.ends_with(".svg")) {
    if (auto t = por_firma(bytes)) return std::string(*t);
  }
  return por_extension(ruta);
}

std::string anadir_fuentes(std::string_view politica, std::string_view directiva,
                           const std::vector<std::string>& fuentes) {
  std::vector<std::string> partes;
  std::size_t i = 0;
  // With `<=` an empty policy or a trailing ";" gives one more, empty part, which is dropped; `i`
  // then passes the end and the loop stops.
  while (i <= politica.size()) {
    std::size_t fin = politica.find(';', i);
    if (fin == std::string_view::npos) fin = politica.size();
    std::string_view parte = politica.substr(i, fin - i);
    while (!parte.empty() && parte.front() == ' ') parte.remove_prefix(1);
    while (!parte.empty() && parte.back() == ' ') parte.remove_suffix(1);
    if (!parte.empty()) partes.emplace_back(parte);
    i = fin + 1;
  }
  bool hallada = false;
  for (auto& p : partes) {
    // A directive without values has no space; `find` then gives npos and the whole part is its
    // name.
    std::string_view nombre = std::string_view(p).substr(0, p.find(' '));
    if (nombre != directiva) continue;
    hallada = true;
    for (const auto& f : fuentes) p += " " + f;
  }
  // Adding 'sha256-A' for script-src to "img-src x" gives "img-src x; script-src 'sha256-A'".
  // Without sources no empty directive is created.
  if (!hallada && !fuentes.empty()) {
    std::string nueva(directiva);
    for (const auto& f : fuentes) nueva += " " + f;
    partes.push_back(nueva);
  }
  std::string r;
  for (const auto& p : partes) {
    if (!r.empty()) r += "; ";
    r += p;
  }
  return r;
}

plataforma::Resultado<RespuestaActivo> servir_activo(const TablaActivos& tabla,
                                                     std::string_view politica,
                                                     std::string_view ruta_pedida) {
  std::string_view cruda = ruta_pedida;
  // Done before decoding, so an escaped final slash stays part of the name. "/" becomes empty here
  // and turns into index.html below.
  if (cruda.ends_with('/')) cruda.remove_suffix(1);
  std::string ruta = decodificar_porcentajes(cruda);
  if (ruta.empty()) {
    ruta = "index.html";
  } else if (ruta.front() == '/') {
    ruta.erase(0, 1);
  }
  // "/docs/" tries "/docs", "/docs.html", "/docs/index.html" and last "/index.html", so an unknown
  // path gets the main page.
  const std::string candidatas[] = {"/" + ruta, "/" + ruta + ".html", "/" + ruta + "/index.html",
                                    "/index.html"};
  for (const auto& clave : candidatas) {
    auto bytes = tabla.obtener(clave);
    if (!bytes) continue;
    RespuestaActivo r;
    r.clave = clave;
    r.tipo = tipo_contenido(ruta, *bytes);
    if (clave.ends_with(".html")) {
      // Looked up by the key that was found, not the path asked for, since the hashes must be
      // those of the page served.
      r.politica = anadir_fuentes(politica, "script-src", tabla.hashes_politica(clave));
    }
    // Last, because the type above is read from these bytes before they are moved away.
    r.cuerpo = std::move(*bytes);
    return r;
  }
  // Reached only when the table lacks "/index.html" too.
  return plataforma::fallo("no hay ningún archivo para " + std::string(ruta_pedida));
}

}  // namespace lib
