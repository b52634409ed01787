#include "motor/motor.h"

#include <map>
#include <mutex>

#include "turnos/cola.h"

namespace motor {

using plataforma::fallo;
using tl_db::Json;

namespace {

struct Registro {
  std::mutex mutex;  // guards canceladas
  std::map<std::string, bool, std::less<>> canceladas;
};

Registro& registro() {
  static Registro r;
  return r;
}

}  // namespace

void marcar_cancelada(std::string_view conversacion_id) {
  std::lock_guard<std::mutex> c(registro().mutex);
  registro().canceladas.insert_or_assign(std::string(conversacion_id), true);
}

bool cancelada(std::string_view conversacion_id) {
  std::lock_guard<std::mutex> c(registro().mutex);
  auto it = registro().canceladas.find(conversacion_id);
  return it != registro().canceladas.end() && it->second;
}

void olvidar_cancelada(std::string_view conversacion_id) {
  std::lock_guard<std::mutex> c(registro().mutex);
  if (auto it = registro().canceladas.find(conversacion_id); it != registro().canceladas.end())
    registro().canceladas.erase(it);
}

bool lunvare_motor_cancelar(std::string_view conversacion_id) {
  marcar_cancelada(conversacion_id);
  return cola::crear_estado().cancelar_turno(conversacion_id);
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

}  // namespace motor
