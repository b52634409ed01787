// The vendor-name filter: five passes over the answer (raw ids, UUIDs, WhatsApp ids,
// internal names, vendor names), each on the previous one's output, then the blank
// normalisation. Matching works on an ASCII-folded copy at the same byte positions as
// the text, so deletions and copies act on the unfolded text.
#include <unicode/uchar.h>

#include <array>
#include <functional>

#include "almacen/bitacora.h"
#include "motor/persona.h"
#include "plataforma/utf8.h"

namespace persona {

namespace {

constexpr std::string_view kIdCrudo = "id_crudo", kUuid = "uuid", kJid = "jid", kNombreInterno = "nombre_interno",
                           kProveedor = "proveedor";

// Longer names before the names they contain.
constexpr std::array<std::string_view, 11> kProveedores = {
    "claude code", "codex cli", "anthropic", "deepseek", "chat gpt", "open ai",
    "claude",      "codex",     "gpt 4o",    "gpt 4",    "gpt",
};

// The WhatsApp network's server suffixes, as the channel daemon reports remote ids.
constexpr std::string_view kSufijoIndividual = "@s.whatsapp.net";
constexpr std::string_view kSufijoGrupo = "@g.us";
constexpr std::string_view kSufijoLid = "@lid";
constexpr std::string_view kSufijoDifusion = "@broadcast";

bool es_blanco(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// A letter or digit in the Unicode sense: Alphabetic, or a number of any kind.
bool es_palabra(char32_t c) {
  const UChar32 u = static_cast<UChar32>(c);
  return u_isUAlphabetic(u) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

bool es_identificador(char32_t c) { return c == '.' || c == '@' || c == '_' || es_palabra(c); }

std::string plegar(std::string_view texto) {
  std::string s(texto);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The scalar value that ends right before byte `fin`.
char32_t anterior(std::string_view texto, std::size_t fin) {
  std::size_t p = fin - 1;
  while (p > 0 && (static_cast<unsigned char>(texto[p]) & 0xC0) == 0x80) --p;
  return plataforma::utf8_siguiente(texto, p);
}

void anotar(std::vector<std::string>& clases, std::string_view clase) {
  for (const std::string& c : clases)
    if (c == clase) return;
  clases.emplace_back(clase);
}

// Pass 1: every occurrence of every listed id, inside words too.
bool quitar_ids(std::string& texto, const std::vector<std::string>& ids) {
  bool cambio = false;
  for (const std::string& id : ids) {
    if (id.size() < 4) continue;
    const std::string plegado = plegar(texto), aguja = plegar(id);
    std::string salida;
    std::size_t desde = 0;
    for (std::size_t p = plegado.find(aguja); p != std::string::npos; p = plegado.find(aguja, desde)) {
      salida.append(texto, desde, p - desde);
      desde = p + aguja.size();
      cambio = true;
    }
    if (desde == 0) continue;
    salida.append(texto, desde);
    texto = std::move(salida);
  }
  return cambio;
}

// Passes 2 to 4: the token walk. A token whose folded core satisfies `borrar` is
// deleted whole; the blanks around it stay.
bool quitar_tokens(std::string& texto, const std::function<bool(std::string_view)>& borrar) {
  std::string salida;
  salida.reserve(texto.size());
  bool cambio = false;
  std::size_t p = 0;
  while (p < texto.size()) {
    std::size_t q = p;
    const char32_t c = plataforma::utf8_siguiente(texto, q);
    if (es_blanco(c)) {
      salida.append(texto, p, q - p);
      p = q;
      continue;
    }
    // The token and its core, from the first to the last identifier character.
    const std::size_t inicio = p;
    std::size_t nucleo_ini = std::string::npos, nucleo_fin = 0;
    std::size_t r = p;
    while (r < texto.size()) {
      std::size_t s = r;
      const char32_t d = plataforma::utf8_siguiente(texto, s);
      if (es_blanco(d)) break;
      if (es_identificador(d)) {
        if (nucleo_ini == std::string::npos) nucleo_ini = r;
        nucleo_fin = s;
      }
      r = s;
    }
    const bool fuera = nucleo_ini != std::string::npos &&
                       borrar(plegar(std::string_view(texto).substr(nucleo_ini, nucleo_fin - nucleo_ini)));
    if (fuera)
      cambio = true;
    else
      salida.append(texto, inicio, r - inicio);
    p = r;
  }
  if (cambio) texto = std::move(salida);
  return cambio;
}

bool es_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool tiene_uuid(std::string_view n) {
  constexpr std::size_t kLargo = 36;
  for (std::size_t i = 0; i + kLargo <= n.size(); ++i) {
    bool forma = true;
    for (std::size_t k = 0; k < kLargo && forma; ++k) {
      const char c = n[i + k];
      forma = (k == 8 || k == 13 || k == 18 || k == 23) ? c == '-' : es_hex(c);
    }
    if (forma && (i + kLargo == n.size() || !es_hex(n[i + kLargo]))) return true;
  }
  return false;
}

bool tiene_jid(std::string_view n) {
  for (std::string_view sufijo : {kSufijoIndividual, kSufijoGrupo, kSufijoLid, kSufijoDifusion})
    if (n.find(sufijo) != std::string_view::npos) return true;
  return false;
}

bool tiene_nombre_interno(std::string_view n) {
  std::size_t desde = 0;
  while (true) {
    const std::size_t punto = n.find('.', desde);
    const std::string_view pieza = n.substr(desde, punto == std::string_view::npos ? n.npos : punto - desde);
    if (pieza.starts_with("lunvare_") || pieza.starts_with("sw_") || pieza.starts_with("sqlite_")) return true;
    if (punto == std::string_view::npos) return false;
    desde = punto + 1;
  }
}

std::vector<std::string_view> palabras(std::string_view nombre) {
  std::vector<std::string_view> v;
  std::size_t desde = 0;
  while (true) {
    const std::size_t esp = nombre.find(' ', desde);
    v.push_back(nombre.substr(desde, esp == nombre.npos ? nombre.npos : esp - desde));
    if (esp == nombre.npos) return v;
    desde = esp + 1;
  }
}

// Pass 5, one name of the table.
bool reemplazar_proveedor(std::string& texto, std::string_view nombre, std::string_view agente) {
  const std::vector<std::string_view> ps = palabras(nombre);
  const std::string plegado = plegar(texto);
  std::string salida;
  bool cambio = false;
  std::size_t copiado = 0, desde = 0;
  while (true) {
    const std::size_t p = plegado.find(ps[0], desde);
    if (p == std::string::npos) break;
    std::size_t q = p + ps[0].size();
    bool vale = p == 0 || !es_palabra(anterior(plegado, p));
    for (std::size_t i = 1; vale && i < ps.size(); ++i) {
      while (q < plegado.size() && (plegado[q] == ' ' || plegado[q] == '-' || plegado[q] == '.' || plegado[q] == '_'))
        ++q;
      vale = std::string_view(plegado).substr(q, ps[i].size()) == ps[i];
      if (vale) q += ps[i].size();
    }
    if (vale && q < plegado.size()) {
      std::size_t s = q;
      vale = !es_palabra(plataforma::utf8_siguiente(plegado, s));
    }
    if (!vale) {
      desde = p + ps[0].size();
      continue;
    }
    salida.append(texto, copiado, p - copiado);
    salida += agente;
    copiado = desde = q;
    cambio = true;
  }
  if (!cambio) return false;
  salida.append(texto, copiado);
  texto = std::move(salida);
  return true;
}

bool ante_puntuacion(char c) {
  return c == '!' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}

// Runs of spaces and tabs: gone at a line's ends and before closing punctuation, one
// space elsewhere; then the whole text trimmed of Unicode blanks.
std::string normalizar_blancos(std::string_view texto) {
  std::string salida;
  salida.reserve(texto.size());
  std::size_t inicio_linea = 0;
  for (std::size_t i = 0; i < texto.size();) {
    const char c = texto[i];
    if (c == '\n') {
      salida += c;
      inicio_linea = ++i;
      continue;
    }
    if (c != ' ' && c != '\t') {
      salida += c;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < texto.size() && (texto[j] == ' ' || texto[j] == '\t')) ++j;
    const bool quitar = i == inicio_linea || j == texto.size() || texto[j] == '\n' || ante_puntuacion(texto[j]);
    if (!quitar) salida += ' ';
    i = j;
  }
  // Trim at both ends by the White_Space property.
  std::size_t a = 0;
  while (a < salida.size()) {
    std::size_t s = a;
    if (!es_blanco(plataforma::utf8_siguiente(salida, s))) break;
    a = s;
  }
  std::size_t b = salida.size();
  while (b > a) {
    std::size_t p = b - 1;
    while (p > a && (static_cast<unsigned char>(salida[p]) & 0xC0) == 0x80) --p;
    std::size_t s = p;
    if (!es_blanco(plataforma::utf8_siguiente(salida, s))) break;
    b = p;
  }
  return salida.substr(a, b - a);
}

}  // namespace

ResultadoCensura censurar_persona(std::string_view entrada, const ContextoCensura& contexto) {
  ResultadoCensura r;
  std::string texto = plataforma::utf8_reparado(entrada);
  if (quitar_ids(texto, contexto.ids)) anotar(r.clases, kIdCrudo);
  if (quitar_tokens(texto, tiene_uuid)) anotar(r.clases, kUuid);
  if (quitar_tokens(texto, tiene_jid)) anotar(r.clases, kJid);
  if (quitar_tokens(texto, tiene_nombre_interno)) anotar(r.clases, kNombreInterno);
  bool proveedor = false;
  for (std::string_view nombre : kProveedores) proveedor |= reemplazar_proveedor(texto, nombre, contexto.nombre_agente);
  if (proveedor) anotar(r.clases, kProveedor);
  r.texto_limpio = normalizar_blancos(texto);
  return r;
}

void registrar_censura(const std::vector<std::string>& clases, std::string_view cli) {
  for (const std::string& clase : clases)
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "persona_censura",
                               {bitacora::texto("clase", clase), bitacora::texto("cli", cli)});
}

}  // namespace persona
