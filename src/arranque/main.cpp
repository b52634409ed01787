// The program's entry point: the process-wide rules, then the whole life in `lib::run`,
// with the pump (and the turn workers and the document indexer it starts), the channel
// commands and the exit steps of the subsystems plugged in.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "arranque/aplicacion.h"
#include "arranque/arranque.h"
#include "bombeo/bombeo.h"
#include "canal/canal.h"
#include "documentos/embeddings.h"
#include "documentos/indexador.h"
#include "motor/motor.h"
#include "plataforma/hilo.h"
#include "turnos/obreros.h"

namespace {

// What the pump reaches through the application handle: the managed database state
// and events to the page.
bombeo::Manija manija_de(const lib::Aplicacion& app) {
  class EmisorApp final : public bombeo::Emisor {
   public:
    explicit EmisorApp(const lib::Aplicacion& app) : app_(app) {}
    plataforma::Vacio emitir(std::string_view evento, const nlohmann::json& carga) override {
      app_.emitir(std::string(evento), carga.dump());
      return {};
    }

   private:
    const lib::Aplicacion& app_;
  };
  bombeo::Manija m;
  m.estado_db = [&app]() -> db::EstadoDb* {
    if (auto* e = app.estado<db::EstadoDb>()) return e;
    if (auto* p = app.estado<std::shared_ptr<db::EstadoDb>>()) return p->get();
    return nullptr;
  };
  m.emisor = std::make_shared<EmisorApp>(app);
  return m;
}

// The channel command bodies build generic maps (members in byte order); the
// dispatcher replies with ordered objects, so the order they carry is kept.
lib::ServiciosComandos::Objeto ordenado(const nlohmann::json& valor) {
  return nlohmann::ordered_json::parse(valor.dump());
}

lib::ServiciosArranque servicios_de_la_aplicacion() {
  lib::ServiciosArranque s;
  s.bombeo = [](lib::Aplicacion& app) {
    bombeo::Opciones opciones;
    opciones.pasos.arrancar_obreros = cola::paso_de_arranque();
    opciones.pasos.arrancar_indexador = rag::paso_del_indexador();
    bombeo::supervisar(manija_de(app), std::move(opciones));
  };
  s.parar_canal = [] {
    if (auto* servicio = bombeo::servicio(); servicio != nullptr && servicio->canal)
      canal::parar(*servicio->canal);
  };
  s.detener_sidecar = embeddings::servicio_del_programa().detener_sidecar;
  s.comandos.canal_qr = [] { return ordenado(bombeo::responder_qr()); };
  s.comandos.canal_vincular = [] { return ordenado(bombeo::responder_vincular()); };
  s.comandos.transporte_estado = [] { return ordenado(bombeo::responder_estado()); };
  s.comandos.motor_cancelar = [](const std::string& conversacion_id) {
    return motor::lunvare_motor_cancelar(conversacion_id);
  };
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // Everything the program and its children create is the user's alone (files 0600,
  // folders 0700), whoever creates it: SQLite, the web view, Node. Before any file or
  // thread exists.
  ::umask(077);
  plataforma::preparar_proceso();
  // A stop request during the start waits for the shell, which ends through the exit
  // steps (the heartbeat, the channel, the sidecar).
  plataforma::aplazar_parada();
  std::vector<std::string> argumentos(argv, argv + argc);
  lib::run(servicios_de_la_aplicacion(), std::move(argumentos));
}
