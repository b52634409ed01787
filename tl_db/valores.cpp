#include "tl_db/valores.h"

#include <cmath>
#include <limits>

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

}  // namespace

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

std::optional<Json> leer_fila(sqlite3_stmt* stmt, const std::vector<std::string>& nombres,
                              std::size_t& resto) {
  // What a piece of the reply takes as JSON text, near enough: quotes, separators and
  // escapes aside, a text its bytes, a blob up to four bytes ("255,") per byte, and
  // any other value or member name a fixed allowance.
  constexpr std::size_t kPorValor = 24;
  auto tomar = [&resto](std::size_t n) {
    if (n > resto) return false;
    resto -= n;
    return true;
  };
  if (!tomar(2)) return std::nullopt;
  Json fila = Json::object();
  for (std::size_t k = 0; k < nombres.size(); ++k) {
    const int col = static_cast<int>(k);
    if (!tomar(nombres[k].size() + kPorValor)) return std::nullopt;
    Json valor;
    const int tipo = sqlite3_column_type(stmt, col);
    if (tipo == SQLITE_TEXT || tipo == SQLITE_BLOB) {
      // The length first: a zeroblob is only expanded when its bytes are asked for.
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
      if (!tomar(tipo == SQLITE_BLOB ? n * 4 : n)) return std::nullopt;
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
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, col));
        valor = plataforma::utf8_reparado(std::string_view(p ? p : "", n));
        break;
      }
      case SQLITE_BLOB: {
        auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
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
  return fila;
}

}  // namespace tl_db::detalle
