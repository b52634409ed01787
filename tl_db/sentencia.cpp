// The one-statement guard, the gate's classifiers and the owner ids.
#include <atomic>
#include <vector>

#include "plataforma/utf8.h"
#include "tl_db/tl_db.h"

namespace tl_db {
namespace {

bool letra_ascii(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool palabra_ascii(unsigned char c) {
  return letra_ascii(c) || (c >= '0' && c <= '9') || c == '_';
}
bool igual_sin_caso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The first three words of the text, split at Unicode whitespace.
std::vector<std::string_view> primeras_palabras(std::string_view s, std::size_t cuantas) {
  std::vector<std::string_view> palabras;
  std::size_t pos = 0, inicio = std::string_view::npos;
  while (pos < s.size() && palabras.size() < cuantas) {
    std::size_t antes = pos;
    bool blanco = plataforma::es_blanco_unicode(plataforma::utf8_siguiente(s, pos));
    if (blanco) {
      if (inicio != std::string_view::npos) palabras.push_back(s.substr(inicio, antes - inicio));
      inicio = std::string_view::npos;
    } else if (inicio == std::string_view::npos) {
      inicio = antes;
    }
  }
  if (inicio != std::string_view::npos && palabras.size() < cuantas)
    palabras.push_back(s.substr(inicio, std::min(pos, s.size()) - inicio));
  return palabras;
}

bool es_definicion_de_trigger(std::string_view sql) {
  auto p = primeras_palabras(sql, 3);
  if (p.size() < 2 || !igual_sin_caso(p[0], "CREATE")) return false;
  if (igual_sin_caso(p[1], "TRIGGER")) return true;
  return p.size() == 3 && (igual_sin_caso(p[1], "TEMP") || igual_sin_caso(p[1], "TEMPORARY")) &&
         igual_sin_caso(p[2], "TRIGGER");
}

bool empieza_con_sin_caso(std::string_view sql, std::string_view palabra) {
  std::string_view s = sql;
  // Leading whitespace, Unicode included.
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t p = pos;
    if (!plataforma::es_blanco_unicode(plataforma::utf8_siguiente(s, p))) break;
    pos = p;
  }
  s.remove_prefix(std::min(pos, s.size()));
  return s.size() >= palabra.size() && igual_sin_caso(s.substr(0, palabra.size()), palabra);
}

std::atomic<std::uint64_t> g_contador_duenos{0};

}  // namespace

Dueno dueno_del_hilo() {
  thread_local const Dueno propio = g_contador_duenos.fetch_add(1) + (Dueno{1} << 32);
  return propio;
}

bool una_sentencia(std::string_view s) {
  // The engine reads a statement only up to a zero byte: whatever follows one would be
  // dropped without a word ("DELETE FROM t\0 WHERE id = 1" deleting every row).
  if (std::size_t cero = s.find('\0'); cero != std::string_view::npos &&
      s.find_first_not_of('\0', cero) != std::string_view::npos)
    return false;
  const bool trigger = es_definicion_de_trigger(s);
  std::vector<std::size_t> finales;
  std::optional<std::size_t> ultimo_end;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`') {
      std::size_t cierre = s.find(c, i + 1);
      if (cierre == std::string_view::npos) break;
      i = cierre;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      std::size_t lf = s.find('\n', i + 2);
      if (lf == std::string_view::npos) break;
      i = lf;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      // The closing "*/" must have its '*' at least two bytes after the opener's '/'.
      std::size_t cierre = s.find("*/", i + 2);
      if (cierre == std::string_view::npos) break;
      i = cierre + 1;
    } else if (c == ';') {
      finales.push_back(i);
    } else if (trigger && (c == 'E' || c == 'e') && i + 3 <= n &&
               igual_sin_caso(s.substr(i, 3), "END") &&
               (i == 0 || !palabra_ascii(static_cast<unsigned char>(s[i - 1]))) &&
               (i + 3 == n || !palabra_ascii(static_cast<unsigned char>(s[i + 3])))) {
      ultimo_end = i;
      i += 2;
    }
  }
  for (std::size_t fin : finales) {
    if (plataforma::recortar_blancos(s.substr(fin + 1)).empty()) continue;
    if (trigger && ultimo_end && fin < *ultimo_end) continue;
    return false;
  }
  return true;
}

Vacio exigir_una_sentencia(std::string_view sql) {
  if (una_sentencia(sql)) return {};
  std::string_view recortado = plataforma::recortar_blancos(sql);
  return plataforma::fallo("una sentencia por llamada: el resto se descartaría en silencio → " +
                           std::string(plataforma::utf8_prefijo(recortado, 80)));
}

bool es_begin(std::string_view sql) { return empieza_con_sin_caso(sql, "BEGIN"); }

bool cierra_transaccion(std::string_view sql) {
  return empieza_con_sin_caso(sql, "COMMIT") || empieza_con_sin_caso(sql, "ROLLBACK") ||
         empieza_con_sin_caso(sql, "END");
}

}  // namespace tl_db
