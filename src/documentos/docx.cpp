/*
 * Turns the bytes of a docx into cleaned text, or into a refusal. The ZIP entry is inflated and
 * scanned once from left to right: a tag either switches text collecting on or off or appends a
 * separator, and characters between tags are copied only while collecting is on. Each copied run
 * is made valid UTF-8 before its references are resolved, and cleaning and the minimum-length test
 * work on the joined result. The scan never fails: broken markup only changes what is collected.
 */
#include "documentos/docx.h"

#include <cstdint>
#include <optional>

#include "documentos/texto_plano.h"
#include "documentos/zip.h"
#include "plataforma/utf8.h"

namespace extraccion {

namespace {

constexpr std::string_view kDocumento = "word/document.xml";
// A reference's ";" is at most this many bytes after its "&".
constexpr std::size_t kAlcanceReferencia = 12;

bool fin_de_nombre(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

// Gives none for no digits, a foreign digit or a value that is no Unicode scalar, so the caller
// keeps the reference as typed. With base 16, "41" goes 4, then 4*16+1 = 65, which is "A".
std::optional<char32_t> numero(std::string_view cifras, int base) {
  if (!cifras.empty() && cifras.front() == '+') cifras.remove_prefix(1);
  if (cifras.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : cifras) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Tested after each digit, so the 64-bit accumulator cannot wrap however many digits come.
    if (v > 0xFFFFFFFFu) return std::nullopt;
  }
  // Surrogates and values above 0x10FFFF have no UTF-8 form.
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(v);
}

std::optional<char32_t> referencia(std::string_view nombre) {
  if (nombre == "lt") return U'<';
  if (nombre == "gt") return U'>';
  if (nombre == "amp") return U'&';
  if (nombre == "quot") return U'"';
  if (nombre == "apos") return U'\'';
  // The hexadecimal form is tested first: the decimal branch below would also take the "#" and
  // then fail on the "x".
  if (nombre.size() >= 2 && nombre[0] == '#' && (nombre[1] == 'x' || nombre[1] == 'X')) return numero(nombre.substr(2), 16);
  if (!nombre.empty() && nombre[0] == '#') return numero(nombre.substr(1), 10);
  return std::nullopt;
}

// Appends one run of text (already valid UTF-8) with its references resolved.
void anadir_corrida(std::string& salida, std::string_view corrida) {
  for (std::size_t i = 0; i < corrida.size();) {
    const std::size_t amp = corrida.find('&', i);
    // Without another "&", `amp` is npos and the huge count is clipped by `substr`, so this copies
    // the whole tail.
    salida.append(corrida.substr(i, amp - i));
    if (amp == std::string_view::npos) return;
    // For "&lt;" the search starts at "l" and gives `pc` = 2; the name is those 2 bytes, and the
    // scan resumes 4 bytes after the "&".
    const std::size_t pc = corrida.substr(amp + 1, kAlcanceReferencia).find(';');
    if (pc != std::string_view::npos) {
      if (auto c = referencia(corrida.substr(amp + 1, pc))) {
        anadir_utf8(salida, *c);
        i = amp + 1 + pc + 1;
        continue;
      }
    }
    salida.push_back('&');  // not a reference: the rest is copied as typed
    // Only the "&" is consumed, so a real reference right behind it is still found: "&&lt;" gives
    // "&<".
    i = amp + 1;
  }
}

}  // namespace

std::string texto_de_xml_docx(std::string_view x) {
  std::string salida;
  bool en_texto = false;
  const std::size_t n = x.size();
  std::size_t i = 0;
  // The position just after the next ">", or the end of the input when there is none, which ends
  // the scan.
  auto tras = [&](std::size_t desde) {
    const std::size_t g = x.find('>', desde);
    return g == std::string_view::npos ? n : g + 1;
  };
  while (i < n) {
    if (x[i] == '<') {
      ++i;
      bool cierre = false;
      if (i < n && x[i] == '/') {
        cierre = true;
        ++i;
      }
      if (i >= n || x[i] == '!' || x[i] == '?') {
        i = tras(i);
        continue;
      }
      std::size_t fin = i;
      while (fin < n && !fin_de_nombre(x[fin])) ++fin;
      const std::string_view nombre = x.substr(i, fin - i);
      const std::size_t g = x.find('>', fin);
      // Moved past the whole tag before the name is looked at, so each path below leaves the scan
      // ready for the next piece.
      i = g == std::string_view::npos ? n : g + 1;
      if (!es_utf8(nombre)) continue;
      const std::size_t dos_puntos = nombre.rfind(':');
      // The namespace prefix is dropped: "w:t" and "t" both give "t", while "w:tab" gives "tab"
      // and is not mistaken for text.
      const std::string_view local = dos_puntos == std::string_view::npos ? nombre : nombre.substr(dos_puntos + 1);
      const bool autocierre = g != std::string_view::npos && g > 0 && x[g - 1] == '/';
      if (local == "t") {
        // A self-closed text element has no closing tag to follow, so it must not switch
        // collecting on.
        if (cierre) en_texto = false;
        else if (!autocierre) en_texto = true;
      } else if (local == "p") {
        if (cierre) salida.push_back('\n');
      } else if (local == "br" || local == "cr") {
        if (!cierre) salida.push_back('\n');
      } else if (local == "tab") {
        if (!cierre) salida.push_back('\t');
      }
    } else if (!en_texto) {
      ++i;
    } else {
      const std::size_t lt = x.find('<', i);
      // A run reaches to the next "<"; with none left, `lt - i` is clipped to the rest of the
      // input.
      const std::string_view corrida = x.substr(i, lt - i);
      i = lt == std::string_view::npos ? n : lt;
      if (es_utf8(corrida)) anadir_corrida(salida, corrida);
      else anadir_corrida(salida, plataforma::utf8_reparado(corrida));
    }
  }
  return salida;
}

Extraccion extraer_texto_docx(plataforma::VistaBytes archivo) {
  std::string corridas;
  {
    // The inflated part is let go before the cleaning: a 64 MiB part is held once.
    auto xml = leer_entrada_zip(archivo, kDocumento);
    if (!xml) return std::unexpected(std::move(xml.error()));
    corridas = texto_de_xml_docx(std::string_view(reinterpret_cast<const char*>(xml->data()), xml->size()));
  }
  std::string texto = limpiar_texto(corridas);
  corridas = std::string();
  const std::size_t visibles = contar_visibles(texto);
  // Judged on the cleaned text, so a document of little more than blanks is refused with its
  // count.
  if (visibles < kMinimoVisibles) return rechazo(PocoTexto{visibles, kMinimoVisibles, 0});
  TextoExtraido r;
  r.origen = {OrigenTexto::Clase::Docx, {}};
  r.texto = std::move(texto);
  r.paginas = 1;
  r.partes_ilegibles = 0;
  r.tipo = TipoDocumento::docx;
  return r;
}

}  // namespace extraccion
