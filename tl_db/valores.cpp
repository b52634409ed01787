#include "tl_db/valores.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "plataforma/bytes.h"
#include "plataforma/utf8.h"

namespace tl_db::detalle {
namespace {

bool es_arreglo_de_bytes(const Json& v) {
  for (const auto& e : v) {
    if (e.is_number_unsigned()) {
      if (e.get<std::uint64_t>() > 255) return false;
    } else if (e.is_number_integer()) {
      auto x = e.get<std::int64_t>();
      if (x < 0 || x > 255) return false;
    } else {
      return false;
    }
  }
  return true;
}

int enlazar_uno(sqlite3_stmt* stmt, int i, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return sqlite3_bind_null(stmt, i);
    case Json::value_t::boolean:
      return sqlite3_bind_int64(stmt, i, v.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
      return sqlite3_bind_int64(stmt, i, v.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return sqlite3_bind_int64(stmt, i, static_cast<std::int64_t>(u));
      return sqlite3_bind_double(stmt, i, static_cast<double>(u));
    }
    case Json::value_t::number_float:
      return sqlite3_bind_double(stmt, i, v.get<double>());
    case Json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      return sqlite3_bind_text64(stmt, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case Json::value_t::array:
      if (es_arreglo_de_bytes(v)) {
        if (v.empty()) return sqlite3_bind_zeroblob(stmt, i, 0);  // a blob, never NULL
        std::string bytes;
        bytes.reserve(v.size());
        for (const auto& e : v) bytes.push_back(static_cast<char>(e.get<std::uint64_t>()));
        return sqlite3_bind_blob64(stmt, i, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      }
      [[fallthrough]];
    default: {
      std::string texto = v.dump(-1, ' ', false, Json::error_handler_t::replace);
      return sqlite3_bind_text64(stmt, i, texto.data(), texto.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    }
  }
}

// What one byte of valid UTF-8 text takes inside a JSON string, as the JSON writer
// escapes it: quotes, backslashes and control characters; nothing else.
std::size_t largo_escapado(unsigned char c) {
  if (c == '"' || c == '\\') return 2;
  if (c >= 0x20) return 1;
  return c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r' ? 2 : 6;
}

std::size_t largo_valido(std::string_view t) {
  std::size_t n = 2;
  for (char c : t) n += largo_escapado(static_cast<unsigned char>(c));
  return n;
}

template <class Texto>
void anadir_valido(Texto& salida, std::string_view t) {
  static constexpr char kHex[] = "0123456789abcdef";
  salida.push_back('"');
  std::size_t desde = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (largo_escapado(c) == 1) continue;
    salida.append(t, desde, i - desde);
    desde = i + 1;
    salida.push_back('\\');
    switch (c) {
      case '"': salida.push_back('"'); break;
      case '\\': salida.push_back('\\'); break;
      case '\b': salida.push_back('b'); break;
      case '\t': salida.push_back('t'); break;
      case '\n': salida.push_back('n'); break;
      case '\f': salida.push_back('f'); break;
      case '\r': salida.push_back('r'); break;
      default:
        salida.append("u00");
        salida.push_back(kHex[c >> 4]);
        salida.push_back(kHex[c & 0x0F]);
    }
  }
  salida.append(t, desde, std::string_view::npos);
  salida.push_back('"');
}

}  // namespace

void anadir_texto_json(std::string& salida, std::string_view texto) {
  if (plataforma::utf8_valido(texto)) return anadir_valido(salida, texto);
  anadir_valido(salida, plataforma::utf8_reparado(texto));
}

std::size_t largo_texto_json(std::string_view texto) {
  if (plataforma::utf8_valido(texto)) return largo_valido(texto);
  return largo_valido(plataforma::utf8_reparado(texto));
}

Miembros miembros(const std::vector<std::string>& nombres) {
  std::map<std::string, int> ultima;  // std::string orders by bytes, as unsigned
  for (std::size_t k = 0; k < nombres.size(); ++k) ultima[nombres[k]] = static_cast<int>(k);
  Miembros m;
  for (const auto& [nombre, columna] : ultima) {
    m.columnas.push_back(columna);
    std::string clave;
    anadir_texto_json(clave, nombre);
    clave.push_back(':');
    m.claves.push_back(std::move(clave));
  }
  return m;
}

std::string Salida::unir() && {
  if (bloques_.size() == 1) return std::move(bloques_.front());
  std::string todo;
  todo.reserve(total_);
  for (std::string& b : bloques_) {
    todo += b;
    std::string().swap(b);
  }
  return todo;
}

Fila escribir_fila(sqlite3_stmt* stmt, const Miembros& m, Salida& salida, std::size_t tope) {
  auto cabe = [&](std::size_t n) { return salida.size() <= tope && n <= tope - salida.size(); };
  if (!cabe(2)) return Fila::no_cabe;
  salida.push_back('{');
  for (std::size_t k = 0; k < m.columnas.size(); ++k) {
    const int col = m.columnas[k];
    if (!cabe(m.claves[k].size() + 1)) return Fila::no_cabe;
    if (k > 0) salida.push_back(',');
    salida.append(m.claves[k]);
    switch (sqlite3_column_type(stmt, col)) {
      case SQLITE_INTEGER: {
        char cifras[24];
        auto fin = std::to_chars(cifras, cifras + sizeof cifras, static_cast<std::int64_t>(sqlite3_column_int64(stmt, col))).ptr;
        if (!cabe(static_cast<std::size_t>(fin - cifras))) return Fila::no_cabe;
        salida.append(std::string_view(cifras, static_cast<std::size_t>(fin - cifras)));
        break;
      }
      case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(stmt, col);
        const std::string numero = std::isfinite(d) ? Json(d).dump() : "null";
        if (!cabe(numero.size())) return Fila::no_cabe;
        salida.append(numero);
        break;
      }
      case SQLITE_TEXT: {
        // The engine's length first: escaping only lengthens a text.
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
        if (!cabe(n + 2)) return Fila::no_cabe;
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        if (p == nullptr && n > 0) return Fila::sin_memoria;
        std::string_view texto(p ? p : "", n);
        std::string reparado;
        if (!plataforma::utf8_valido(texto)) texto = reparado = plataforma::utf8_reparado(texto);
        if (!cabe(largo_valido(texto))) return Fila::no_cabe;
        anadir_valido(salida, texto);
        break;
      }
      case SQLITE_BLOB: {
        // Its length first: a zeroblob is only expanded when its bytes are asked for,
        // and each byte takes at least a digit and a comma.
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
        if (!cabe(n == 0 ? 2 : 2 * n + 1)) return Fila::no_cabe;
        auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, col));
        if (p == nullptr && n > 0) return Fila::sin_memoria;  // an empty blob has no bytes
        const plataforma::VistaBytes bytes(p, n);
        if (!cabe(plataforma::largo_arreglo_json(bytes))) return Fila::no_cabe;
        plataforma::anadir_arreglo_json(salida, bytes);
        break;
      }
      default:
        if (!cabe(4)) return Fila::no_cabe;
        salida.append("null");
    }
  }
  if (!cabe(1)) return Fila::no_cabe;
  salida.push_back('}');
  return Fila::escrita;
}

Vacio enlazar(sqlite3* conn, sqlite3_stmt* stmt, const Json& params) {
  static const Json vacio = Json::array();
  const Json& lista = params.is_null() ? vacio : params;
  if (!lista.is_array()) return plataforma::fallo("los parámetros deben ser un arreglo JSON");
  const std::size_t necesarios = static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt));
  if (lista.size() != necesarios) {
    std::size_t recibidos = std::min(lista.size(), necesarios + 1);
    return plataforma::fallo("Wrong number of parameters passed to query. Got " +
                             std::to_string(recibidos) + ", needed " +
                             std::to_string(necesarios));
  }
  for (std::size_t k = 0; k < lista.size(); ++k) {
    int rc = enlazar_uno(stmt, static_cast<int>(k + 1), lista[k]);
    if (rc != SQLITE_OK) return plataforma::fallo(sqlite3_errmsg(conn));
  }
  return {};
}

Fila leer_fila(sqlite3_stmt* stmt, const std::vector<std::string>& nombres, std::size_t& resto,
               Json& fila) {
  // What a piece of the reply takes as JSON text, near enough: quotes, separators and
  // escapes aside, a text its bytes, a blob up to four bytes ("255,") per byte, and
  // any other value or member name a fixed allowance.
  constexpr std::size_t kPorValor = 24;
  auto tomar = [&resto](std::size_t n) {
    if (n > resto) return false;
    resto -= n;
    return true;
  };
  if (!tomar(2)) return Fila::no_cabe;
  fila = Json::object();
  for (std::size_t k = 0; k < nombres.size(); ++k) {
    const int col = static_cast<int>(k);
    if (!tomar(nombres[k].size() + kPorValor)) return Fila::no_cabe;
    Json valor;
    const int tipo = sqlite3_column_type(stmt, col);
    std::size_t largo = 0;
    if (tipo == SQLITE_TEXT || tipo == SQLITE_BLOB) {
      // The length first: a zeroblob is only expanded when its bytes are asked for.
      largo = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      if (!tomar(tipo == SQLITE_BLOB ? largo * 4 : largo)) return Fila::no_cabe;
    }
    switch (tipo) {
      case SQLITE_INTEGER:
        valor = static_cast<std::int64_t>(sqlite3_column_int64(stmt, col));
        break;
      case SQLITE_FLOAT: {
        double d = sqlite3_column_double(stmt, col);
        if (std::isfinite(d)) valor = d;
        break;
      }
      case SQLITE_TEXT: {
        // A failed copy leaves the value empty: its length as measured tells.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        if (p == nullptr && largo > 0) return Fila::sin_memoria;
        auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
        valor = plataforma::utf8_reparado(std::string_view(p ? p : "", n));
        break;
      }
      case SQLITE_BLOB: {
        auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
        if (p == nullptr && largo > 0) return Fila::sin_memoria;
        auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
        valor = Json::array();
        for (std::size_t b = 0; b < n; ++b) valor.push_back(static_cast<int>(p[b]));
        break;
      }
      default:
        break;  // NULL
    }
    // A later column of the same name wins; the object keeps names in byte order.
    fila[nombres[k]] = std::move(valor);
  }
  return Fila::escrita;
}

}  // namespace tl_db::detalle
