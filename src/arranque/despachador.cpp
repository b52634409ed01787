// Sections: the blocking pool, the page's line and the file line; argument readers; reply writers;
// the stand-ins; the table of commands.
#include "arranque/despachador.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "almacen/tramos.h"
#include "arranque/ordenes_archivos.h"
#include "arranque/sondas.h"
#include "motor/aislado.h"
#include "motor/cli.h"
#include "motor/prueba.h"
#include "plataforma/hilo.h"
#include "plataforma/utf8.h"

namespace lib {

using Json = nlohmann::json;
using Ordenado = nlohmann::ordered_json;
using plataforma::Resultado;

// ---------------------------------------------------------------- the pool

namespace {

// Workers are started as jobs arrive and never stop. A job goes to an idle worker
// only when one is idle and not yet promised to an earlier job still in the queue;
// otherwise a new worker starts, up to the pool's size, beyond which jobs wait. Jobs
// leave the queue in the order they came, so a pool of one runs them in that order,
// one at a time.
class Pool {
 public:
  Pool(std::size_t tamano, const char* nombre) : tamano_(tamano), nombre_(nombre) {}

  void encargar(std::function<void()> trabajo) {
    std::unique_lock<std::mutex> l(mutex_);
    cola_.push_back(std::move(trabajo));
    // Each queued job takes one idle worker: count the waiting jobs, not the wake-ups.
    if (ociosos_ >= cola_.size()) {
      cv_.notify_one();
      return;
    }
    if (hilos_ >= tamano_) return;  // full: the next free worker takes it
    ++hilos_;
    l.unlock();
    std::thread t = plataforma::lanzar_hilo(nombre_, [this] { trabajar(); });
    t.detach();
  }

 private:
  void trabajar() {
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
      ++ociosos_;
      cv_.wait(l, [this] { return !cola_.empty(); });
      --ociosos_;
      auto trabajo = std::move(cola_.front());
      cola_.pop_front();
      l.unlock();
      trabajo();
      l.lock();
    }
  }

  const std::size_t tamano_;
  const char* const nombre_;
  // Guards the queue and the counts; never held while a job runs.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> cola_;
  std::size_t ociosos_ = 0;  // workers waiting for a job
  std::size_t hilos_ = 0;    // workers started
};

Pool& pool() {
  // Lives until the process ends; its workers never stop.
  static Pool* p = new Pool(kTamanoPoolBloqueante, "tl-bloqueante");
  return *p;
}

// The page's line: one worker, started with the first job, taking the jobs in the
// order they came.
Pool& fila() {
  static Pool* f = new Pool(1, "tl-bd-pagina");  // lives until the process ends, like its worker
  return *f;
}

// The file line: one worker, started with the first job, taking the file commands in
// the order they came.
Pool& fila_archivos() {
  static Pool* f = new Pool(1, "tl-archivos");  // lives until the process ends, like its worker
  return *f;
}

// The pieces in transit of the page's files: touched only on the file line.
tramos::Tramos& tramos_del_programa() {
  static tramos::Tramos* t = new tramos::Tramos();
  return *t;
}

// The job inside the catch-all every way of running shares.
std::function<void()> protegido(std::function<void()> trabajo, std::function<void(std::string)> al_fallar) {
  return [trabajo = std::move(trabajo), al_fallar = std::move(al_fallar)] {
    try {
      trabajo();
    } catch (const std::exception& e) {
      al_fallar(std::string("la tarea terminó en pánico: ") + e.what());
    } catch (...) {
      al_fallar("la tarea terminó en pánico");
    }
  };
}

}  // namespace

void encargar(std::function<void()> trabajo, std::function<void(std::string)> al_fallar) {
  pool().encargar(protegido(std::move(trabajo), std::move(al_fallar)));
}

void encargar_en_fila(std::function<void()> trabajo, std::function<void(std::string)> al_fallar) {
  fila().encargar(protegido(std::move(trabajo), std::move(al_fallar)));
}

void encargar_en_archivos(std::function<void()> trabajo, std::function<void(std::string)> al_fallar) {
  fila_archivos().encargar(protegido(std::move(trabajo), std::move(al_fallar)));
}

void olvidar_tramos() {
  encargar_en_archivos([] { tramos_del_programa().olvidar(); }, [](std::string) {});
}

// ---------------------------------------------------------------- arguments

namespace {

// ---------------------------------------------------------------- replies

template <class J>
void responder_json(const Respuesta& r, const J& valor) {
  try {
    r.ok(valor.dump());
  } catch (const std::exception& e) {
    r.error(e.what());
  }
}

template <class T, class F>
void responder(const Respuesta& r, const Resultado<T>& res, F&& a_json) {
  if (!res) return r.error(res.error());
  responder_json(r, a_json(*res));
}

// ---------------------------------------------------------------- stand-ins

Ordenado estado_desconocido() { return Ordenado{{"estado", "desconocido"}}; }
Ordenado vinculado_nulo() { return Ordenado{{"vinculado", nullptr}}; }

}  // namespace

ServiciosComandos ServiciosComandos::por_defecto() {
  ServiciosComandos s;
  // Without the channel service in this build nothing is known about the channel.
  s.canal_qr = [] { return Objeto(estado_desconocido()); };
  s.canal_vincular = [] { return Objeto(estado_desconocido()); };
  s.transporte_estado = [] { return Objeto(vinculado_nulo()); };
  // Without the turn workers there is never a running turn to cancel.
  s.motor_cancelar = [](const std::string&) { return false; };
  s.motor_generar = aislado::lunvare_motor_generar;
  s.probar_agente = [](db::Compartida base, const std::string& agente_id, const std::string& mensaje,
                       const std::vector<TurnoPrueba>& historial) {
    std::vector<prueba::TurnoPrueba> turnos;
    turnos.reserve(historial.size());
    for (const TurnoPrueba& t : historial) turnos.push_back({t.del_negocio, t.texto});
    return prueba::comando_probar_agente(*base, agente_id, mensaje, turnos);
  };
  s.validar_ruta = cli::validar_ruta;
  s.cli_ejecutar = cli::lunvare_cli_ejecutar;
  return s;
}

bool cli_existe(const std::string& ruta) { return cli::es_archivo_regular(ruta); }

Ordenado cli_entorno() {
  auto leer = [](const char* nombre) -> Ordenado {
    if (auto v = plataforma::variable_texto(nombre)) return *v;
    return nullptr;
  };
  Ordenado j;
  j["home"] = leer("HOME");
  j["path"] = leer("PATH");
  return j;
}

// ---------------------------------------------------------------- the table

namespace {

using Sincrona = void (*)(Aplicacion&, const Argumentos&, const Respuesta&, const ServiciosComandos&);

// An asynchronous command: its work, and its reply when the job does not complete.
struct Asincrona {
  void (*trabajo)(const Argumentos&, const Respuesta&, const ServiciosComandos&, Aplicacion&);
  void (*al_fallar)(const Respuesta&, const std::string& descripcion);
};

db::EstadoDb& estado_db(Aplicacion& app) { return *app.estado<db::EstadoDb>(); }

#define TL_LEER(var, expr)                         \
  auto var = (expr);                               \
  if (!var) return r.error(var.error());

const std::map<std::string_view, Sincrona, std::less<>>& sincronas() {
  static const std::map<std::string_view, Sincrona, std::less<>> t = {
      {"runtime_info",
       [](Aplicacion& app, const Argumentos&, const Respuesta& r, const ServiciosComandos&) {
         const RuntimeInfo* info = app.estado<RuntimeInfo>();
         if (info == nullptr) return r.error("el estado RuntimeInfo no está registrado");
         responder_json(r, a_json(clonar_runtime_info(*info)));
       }},
      {"ui_ready",
       [](Aplicacion& app, const Argumentos& a, const Respuesta& r, const ServiciosComandos&) {
         const RuntimeInfo* info = app.estado<RuntimeInfo>();
         if (info == nullptr) return r.error("el estado RuntimeInfo no está registrado");
         TL_LEER(tema, a.valor("themeProbe"));
         TL_LEER(version, a.texto("versionShown"));
         responder(r, ui_ready(*info, **tema, *version), [](const std::string& s) { return Json(s); });
       }},
      {"lunvare_cli_existe",
       [](Aplicacion&, const Argumentos& a, const Respuesta& r, const ServiciosComandos&) {
         TL_LEER(ruta, a.texto("ruta"));
         r.ok(cli_existe(*ruta) ? "true" : "false");
       }},
      {"lunvare_cli_entorno",
       [](Aplicacion&, const Argumentos&, const Respuesta& r, const ServiciosComandos&) {
         responder_json(r, cli_entorno());
       }},
      {"lunvare_motor_cancelar",
       [](Aplicacion&, const Argumentos& a, const Respuesta& r, const ServiciosComandos& s) {
         TL_LEER(id, a.texto("conversacionId"));
         r.ok(s.motor_cancelar(*id) ? "true" : "false");
       }},
  };
  return t;
}

// The page's database commands, run on its line.
using DeLaBase = void (*)(Aplicacion&, const Argumentos&, const Respuesta&);

const std::map<std::string_view, DeLaBase, std::less<>>& de_la_base() {
  static const std::map<std::string_view, DeLaBase, std::less<>> t = {
      {"lunvare_db_select",
       [](Aplicacion& app, const Argumentos& a, const Respuesta& r) {
         TL_LEER(sql, a.texto("sql"));
         TL_LEER(params, a.arreglo("params"));
         TL_LEER(filas, db::lunvare_db_select(estado_db(app), *sql, **params));
         r.ok(std::move(filas->json));
       }},
      {"lunvare_db_execute",
       [](Aplicacion& app, const Argumentos& a, const Respuesta& r) {
         TL_LEER(sql, a.texto("sql"));
         TL_LEER(params, a.arreglo("params"));
         responder(r, db::lunvare_db_execute(estado_db(app), *sql, **params), [](const Ordenado& j) { return j; });
       }},
  };
  return t;
}

void fallback_estado(const Respuesta& r, const std::string&) { responder_json(r, estado_desconocido()); }

const std::map<std::string_view, Asincrona, std::less<>>& asincronas() {
  static const std::map<std::string_view, Asincrona, std::less<>> t = {
      {"lunvare_canal_qr",
       {[](const Argumentos&, const Respuesta& r, const ServiciosComandos& s, Aplicacion&) {
          responder(r, s.canal_qr(), [](const Ordenado& j) { return j; });
        },
        fallback_estado}},
      {"lunvare_canal_vincular",
       {[](const Argumentos&, const Respuesta& r, const ServiciosComandos& s, Aplicacion&) {
          responder(r, s.canal_vincular(), [](const Ordenado& j) { return j; });
        },
        fallback_estado}},
      {"lunvare_transporte_estado",
       {[](const Argumentos&, const Respuesta& r, const ServiciosComandos& s, Aplicacion&) {
          responder(r, s.transporte_estado(), [](const Ordenado& j) { return j; });
        },
        [](const Respuesta& r, const std::string&) { responder_json(r, vinculado_nulo()); }}},
      {"lunvare_motor_generar",
       {[](const Argumentos& a, const Respuesta& r, const ServiciosComandos& s, Aplicacion&) {
          TL_LEER(bin, a.texto("bin"));
          TL_LEER(ruta, a.texto("ruta"));
          TL_LEER(prompt, a.texto("prompt"));
          TL_LEER(tiempo, a.natural("timeoutMs"));
          const std::optional<std::string> home = plataforma::variable_texto("HOME");
          std::uint64_t ms = *tiempo == 0 ? kTiempoGeneracionPorDefectoMs : *tiempo;
          responder(r, s.motor_generar(*bin, *ruta, *prompt, ms, home), [](const Ordenado& j) { return j; });
        },
        [](const Respuesta& r, const std::string& d) { r.error("la generación no terminó: " + d); }}},
      {"lunvare_probar_agente",
       {[](const Argumentos& a, const Respuesta& r, const ServiciosComandos& s, Aplicacion& app) {
          TL_LEER(agente, a.texto("agenteId"));
          TL_LEER(mensaje, a.texto("mensaje"));
          TL_LEER(historial, a.historial("historial"));
          TL_LEER(base, db::conexion(estado_db(app)));
          responder(r, s.probar_agente(*base, *agente, *mensaje, *historial), [](const Ordenado& j) { return j; });
        },
        [](const Respuesta& r, const std::string& d) { r.error("la prueba no terminó: " + d); }}},
      {"lunvare_cli_ejecutar",
       {[](const Argumentos& a, const Respuesta& r, const ServiciosComandos& s, Aplicacion&) {
          TL_LEER(ruta, a.texto("ruta"));
          TL_LEER(argv, a.textos("argv"));
          TL_LEER(tiempo, a.natural("timeoutMs"));
          if (auto v = s.validar_ruta(*ruta); !v) return r.error(v.error());
          responder(r, s.cli_ejecutar(*ruta, *argv, *tiempo), [](const Ordenado& j) { return j; });
        },
        [](const Respuesta& r, const std::string& d) { r.error("la ejecución del CLI no terminó: " + d); }}},
  };
  return t;
}

#undef TL_LEER

}  // namespace

bool despachar_comando(Aplicacion& app, Peticion p, Respuesta r, const ServiciosComandos& servicios) {
  if (p.nombre.size() < 8 || p.nombre.size() > 25) return false;
  if (auto it = sincronas().find(p.nombre); it != sincronas().end()) {
    const auto mapa = MapaArgumentos::leer(p.argumentos);
    it->second(app, Argumentos(it->first, mapa), r, servicios);
    return true;
  }
  if (es_orden_de_archivos(p.nombre)) {
    const auto nombre = *std::find(kOrdenesArchivos.begin(), kOrdenesArchivos.end(), p.nombre);
    encargar_en_archivos(
        [nombre, texto = std::move(p.argumentos), r] {
          const auto mapa = MapaArgumentos::leer(texto);
          r.responder(orden_de_archivos(nombre, Argumentos(nombre, mapa), AlmacenArchivos::del_programa(),
                                        tramos_del_programa()));
        },
        [r](std::string descripcion) { r.error(std::move(descripcion)); });
    return true;
  }
  if (auto it = de_la_base().find(p.nombre); it != de_la_base().end()) {
    const DeLaBase orden = it->second;
    const std::string_view nombre = it->first;
    encargar_en_fila(
        [&app, orden, nombre, texto = std::move(p.argumentos), r] {
          const auto mapa = MapaArgumentos::leer(texto);
          orden(app, Argumentos(nombre, mapa), r);
        },
        [r](std::string descripcion) { r.error(std::move(descripcion)); });
    return true;
  }
  auto it = asincronas().find(p.nombre);
  if (it == asincronas().end()) return false;
  const Asincrona orden = it->second;
  const std::string_view nombre = it->first;
  encargar(
      [&app, orden, nombre, texto = std::move(p.argumentos), r, servicios] {
        const auto mapa = MapaArgumentos::leer(texto);
        orden.trabajo(Argumentos(nombre, mapa), r, servicios, app);
      },
      [orden, r](std::string descripcion) { orden.al_fallar(r, descripcion); });
  return true;
}

Despachador crear_despachador(ServiciosComandos servicios) {
  ServiciosComandos base = ServiciosComandos::por_defecto();
  auto completar = [](auto& destino, auto& origen) {
    if (destino) origen = std::move(destino);
  };
  completar(servicios.canal_qr, base.canal_qr);
  completar(servicios.canal_vincular, base.canal_vincular);
  completar(servicios.transporte_estado, base.transporte_estado);
  completar(servicios.motor_cancelar, base.motor_cancelar);
  completar(servicios.motor_generar, base.motor_generar);
  completar(servicios.probar_agente, base.probar_agente);
  completar(servicios.validar_ruta, base.validar_ruta);
  completar(servicios.cli_ejecutar, base.cli_ejecutar);
  auto compartidos = std::make_shared<const ServiciosComandos>(std::move(base));
  return [compartidos](Aplicacion& app, Peticion p, Respuesta r) {
    return despachar_comando(app, std::move(p), std::move(r), *compartidos);
  };
}

}  // namespace lib
