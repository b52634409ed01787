#include "motor/motor.h"

#include <unistd.h>

#include <filesystem>

namespace motor {

using plataforma::fallo;
using tl_db::Json;

namespace {

std::optional<std::string> texto_en(const Json& f, const char* k) {
  auto it = f.find(k);
  if (it == f.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool en_path(std::string_view cli, const std::optional<std::string>& path) {
  if (!path) return false;
  std::string_view resto = *path;
  while (true) {
    const std::size_t dos_puntos = resto.find(':');
    const std::string_view dir = resto.substr(0, dos_puntos);
    if (!dir.empty()) {
      const std::filesystem::path candidato = std::filesystem::path(dir) / cli;
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidato, ec) && ::access(candidato.c_str(), X_OK) == 0) return true;
    }
    if (dos_puntos == std::string_view::npos) return false;
    resto.remove_prefix(dos_puntos + 1);
  }
}

}  // namespace

bool lunvare_motor_cancelar(Cancelaciones& registro, cola::EstadoCola& cola, std::string_view conversacion_id) {
  registro.marcar_cancelada(conversacion_id);
  return cola.cancelar_turno(conversacion_id);
}

bool lunvare_motor_cancelar(std::string_view conversacion_id) {
  return lunvare_motor_cancelar(cancelaciones(), cola::crear_estado(), conversacion_id);
}

plataforma::Resultado<std::string> cli_del_agente(tl_db::Db& db, std::string_view agente_id) {
  auto filas = db.consultar_como(tl_db::dueno_del_hilo(),
                                 "SELECT cli FROM lunvare_agentes WHERE id = ? AND is_active = 1 AND deleted_at IS NULL",
                                 Json::array({agente_id}));
  if (!filas) {
    if (filas.error().find("no such table") != std::string::npos) return fallo("sin esquema todavía");
    return fallo("cli del agente: " + filas.error());
  }
  std::string guardado;
  if (!filas->empty()) {
    const Json& v = (*filas)[0].value("cli", Json());
    guardado = v.is_string() ? v.get<std::string>() : v.dump();
    if (guardado == "claude" || guardado == "codex") return guardado;
  }
  return fallo("cli no reconocido para " + std::string(agente_id) + ": `" + guardado + "`");
}

plataforma::Resultado<SondeoCli> sondear_cli(tl_db::Db& db, std::string_view cli,
                                             const std::optional<std::string>& /*home*/,
                                             const std::optional<std::string>& path, std::string_view ahora) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  const std::string scli(cli);
  auto filas = db.consultar_como(
      yo,
      "SELECT estado, medido_at > strftime('%Y-%m-%dT%H:%M:%fZ', ?, ?) AS fresca, abierto_hasta > ? AS abierto "
      "FROM lunvare_motor_cli WHERE cli = ?",
      Json::array({ahora, "-" + std::to_string(kFrescuraSondeoS) + " seconds", ahora, cli}));
  if (!filas) return fallo("sondeo " + scli + ": " + filas.error());
  std::optional<std::string> anterior;
  if (!filas->empty()) {
    const Json& f = (*filas)[0];
    anterior = texto_en(f, "estado");
    const bool fresca = f.value("fresca", Json()) == Json(1), abierto = f.value("abierto", Json()) == Json(1);
    if (anterior && (fresca || abierto)) return SondeoCli{*anterior, false, false};
  }
  SondeoCli s;
  s.estado = en_path(cli, path) ? "disponible" : "ausente";
  s.sondeado = true;
  s.cambiado = !anterior || *anterior != s.estado;
  auto r = db.ejecutar_como(yo,
                            "INSERT INTO lunvare_motor_cli (cli, estado, medido_at) VALUES (?, ?, ?) "
                            "ON CONFLICT (cli) DO UPDATE SET estado = excluded.estado, medido_at = excluded.medido_at",
                            Json::array({cli, s.estado, ahora}));
  if (!r) return fallo("sondeo " + scli + ": " + r.error());
  return s;
}

}  // namespace motor
