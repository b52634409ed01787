// Event keys, canonical text, random ids and the de-duplicating inbox insert.
#include "entrada/dedup.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "almacen/reposo.h"
#include "entrada/inbound.h"
#include "plataforma/utf8.h"

namespace dedup {
namespace {

using plataforma::fallo;
using plataforma::Resultado;

// Compact JSON of a scalar, never throwing: invalid UTF-8 (which the JSON reader never
// produces) is replaced rather than ending the pump.
std::string json_compacto(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

constexpr std::size_t kBytesId = 16;
constexpr std::size_t kDigitosIdPrefijado = 24;

constexpr std::string_view kInsertar =
    "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, from_me, "
    "payload, estado, attempts, provider_timestamp, received_at, created_at, updated_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?) "
    "ON CONFLICT (agente_id, provider_event_id) DO NOTHING";
constexpr std::string_view kDuplicado =
    "SELECT id FROM lunvare_inbox WHERE agente_id = ? AND provider_event_id = ?";
constexpr std::string_view kEco =
    "SELECT 1 FROM lunvare_outbox WHERE agente_id = ? AND provider_message_id = ?";

}  // namespace

void forma_canonica(std::string& salida, const Json& valor) {
  if (valor.is_object()) {
    // nlohmann's objects are ordered maps keyed by std::string, whose comparison is
    // bytewise: iteration is already in ascending byte order.
    salida.push_back('{');
    bool primero = true;
    for (const auto& [clave, miembro] : valor.items()) {
      if (!primero) salida += ", ";
      primero = false;
      salida += json_compacto(Json(clave));
      salida += ": ";
      forma_canonica(salida, miembro);
    }
    salida.push_back('}');
  } else if (valor.is_array()) {
    salida.push_back('[');
    bool primero = true;
    for (const Json& elemento : valor) {
      if (!primero) salida += ", ";
      primero = false;
      forma_canonica(salida, elemento);
    }
    salida.push_back(']');
  } else {
    salida += json_compacto(valor);
  }
}

std::string clave_evento(const Json& evento, std::string_view ambito) {
  const Json* clave = inbound::miembro(evento, "key");
  const Json* id = clave != nullptr ? inbound::miembro(*clave, "id") : nullptr;
  if (id != nullptr && id->is_string()) {
    std::string_view recortado = plataforma::recortar_blancos(id->get_ref<const std::string&>());
    if (!recortado.empty()) return std::string(recortado);
  }
  std::string texto;
  forma_canonica(texto, evento);
  texto.push_back('|');
  texto += ambito;
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> resumen{};
  unsigned int largo = 0;
  if (EVP_Digest(texto.data(), texto.size(), resumen.data(), &largo, EVP_sha256(), nullptr) != 1) {
    // SHA-256 over memory does not fail in practice; an empty digest would break the
    // table's check and surface as an insert failure rather than a wrong key.
    return "h_";
  }
  return "h_" + reposo::a_hex(reposo::VistaBytes(resumen.data(), largo));
}

std::string nuevo_id() {
  std::array<std::uint8_t, kBytesId> bytes{};
  std::size_t leidos = 0;
  while (leidos < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + leidos, bytes.size() - leidos, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    leidos += static_cast<std::size_t>(n);
  }
  return reposo::a_hex(bytes);
}

std::string nuevo_id_con_prefijo(std::string_view prefijo) {
  std::string id = nuevo_id();
  if (id.size() < kDigitosIdPrefijado) return {};
  return std::string(prefijo) + id.substr(0, kDigitosIdPrefijado);
}

Resultado<bool> es_eco_de_salida(sqlite3* conn, std::string_view agente_id,
                                 const std::optional<std::string>& id) {
  if (!id) return false;
  std::string_view recortado = plataforma::recortar_blancos(*id);
  if (recortado.empty()) return false;
  auto filas = tl_db::consultar(conn, kEco, Json::array({agente_id, recortado}));
  if (!filas) return fallo("lunvare_outbox: " + filas.error());
  return !filas->empty();
}

Resultado<ResultadoRegistro> insertar_inbox(sqlite3* conn, std::string_view agente_id,
                                            const Json& evento, std::string_view clave,
                                            std::string_view ahora, bool descartar) {
  const inbound::EventoEntrante leido = inbound::leer_evento(evento);
  bool eco = false;
  if (leido.from_me) {
    auto r = es_eco_de_salida(conn, agente_id, leido.message_id);
    if (!r) return fallo(r.error());
    eco = *r;
  }
  const bool descartada = eco || descartar;
  const std::string id = nuevo_id();
  const Json params = Json::array({
      id,
      agente_id,
      clave,
      leido.remote_jid.value_or(std::string(kRemotoDesconocido)),
      leido.from_me ? 1 : 0,
      evento.dump(-1, ' ', false, Json::error_handler_t::replace),
      descartada ? "discarded" : "pending",
      leido.timestamp ? Json(std::to_string(*leido.timestamp)) : Json(nullptr),
      ahora,
      ahora,
      ahora,
  });
  auto insercion = tl_db::ejecutar(conn, kInsertar, params);
  if (!insercion) return fallo("lunvare_inbox: " + insercion.error());
  if (insercion->cambios > 0) {
    if (descartada) return Descartada{id, std::string(clave), eco};
    return Insertada{id, std::string(clave)};
  }
  auto filas = tl_db::consultar(conn, kDuplicado, Json::array({agente_id, clave}));
  if (!filas) return fallo("lunvare_inbox (duplicado): " + filas.error());
  if (!filas->empty()) {
    const Json* previo = inbound::miembro((*filas)[0], "id");
    if (previo != nullptr && previo->is_string())
      return Duplicada{previo->get<std::string>(), std::string(clave), eco};
  }
  return fallo("conflicto de dedup sin fila previa para clave " + std::string(clave) +
               ": base inconsistente");
}

Resultado<ResultadoRegistro> registrar_entrante(tl_db::Db& db, std::string_view agente_id,
                                                const Json& evento, std::string_view ahora,
                                                bool descartar) {
  const std::string clave = clave_evento(evento, agente_id);
  return db.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* conn) {
    return insertar_inbox(conn, agente_id, evento, clave, ahora, descartar);
  });
}

}  // namespace dedup
