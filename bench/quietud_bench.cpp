// What the program costs while nobody uses it: two minutes idle with a linked
// (simulated) WhatsApp channel, beside the bare GTK + WebKitGTK window that
// bench_arranque measures the launch against (ventana_desnuda, the same built page).
// Run by hand where there is a display:
//
//   build/bench/bench_quietud [segundos] [vueltas]
//
// It prints, for the program and for the window: the CPU share of the process itself
// and of its whole tree (WebKit's processes, the Node children), the wake-ups per second
// of each of those processes, of the session's gnome-keyring-daemon and dbus-daemon
// while it runs, and the Secret Service requests made on the bus; each beside the
// window's figure with their ratio, and the program's threads that wake most.
//
// A wake-up is a voluntary context switch: a thread that blocked (a sleep, a wait, a
// read) and ran again. The figures are the growth of the counters in /proc over the
// measured span; a thread that ends inside the span is not counted.
//
// The bench runs itself again inside a private D-Bus session with an unlocked
// gnome-keyring and a HOME of its own, so the program never meets the person's data
// folder or keyring, and a dbus-monitor on that bus counts the method calls to the
// Secret Service's objects. The program runs from a tree of its own whose channel
// script is the simulator (as the window tests run it): a first, unmeasured start
// makes its key and its database; the bench then links an agent to the channel in that
// database and the simulated phone scans, and every measured start finds the channel
// linked. Each round (three by default) measures the program and the window, after
// each has drawn its page and settled, the one that goes first changing every round;
// each figure is printed as minimum, median and maximum of both and of their ratio,
// pair by pair (bench/rondas.h).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "almacen/db.h"
#include "almacen/reposo.h"
#include "banco_sesion.h"
#include "herramientas/sesion_privada.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "rondas.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kDentro = "TL_BANCO_QUIETUD_DENTRO";
constexpr const char* kAgente = "7c3e9a10-5b2d-4f8e-a1c6-2d9b0e4f6a83";
constexpr const char* kAhora = "2026-01-01T00:00:00.000Z";
// After the page has drawn and the pump runs: the page's first loads, the first pump
// cycles (the start-up sweep, the workers and the indexer starting) are over by then.
constexpr auto kAsiento = 20s;

[[noreturn]] void morir(const std::string& texto) {
  std::fprintf(stderr, "bench_quietud: %s\n", texto.c_str());
  std::exit(1);
}

std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Waits until `listo` holds, looking every 100 ms, for at most `limite`.
void esperar(const std::function<bool()>& listo, std::chrono::seconds limite, const std::string& que) {
  const auto fin = Reloj::now() + limite;
  while (!listo()) {
    if (Reloj::now() > fin) morir("no se llegó a " + que + " en " + std::to_string(limite.count()) + " s");
    std::this_thread::sleep_for(100ms);
  }
}

// ---------------------------------------------------------------------------
// Counters of /proc

struct Hilo {
  std::string nombre;
  std::uint64_t despertares = 0;  // voluntary context switches
};

struct Proceso {
  std::string clase;
  std::uint64_t ticks = 0;  // utime + stime, every thread the process ever had
  std::map<pid_t, Hilo> hilos;
};

using Foto = std::map<pid_t, Proceso>;

std::optional<std::uint64_t> campo(const std::string& status, const std::string& clave) {
  const auto i = status.find("\n" + clave + ":");
  if (i == std::string::npos) return std::nullopt;
  return std::strtoull(status.c_str() + i + clave.size() + 2, nullptr, 10);
}

std::string nombre_en(const std::string& status) {
  if (status.rfind("Name:", 0) != 0) return "?";
  const auto fin = status.find('\n');
  std::string n = status.substr(5, fin - 5);
  n.erase(0, n.find_first_not_of(" \t"));
  return n;
}

// The fields after the command name of /proc/PID/stat (the name may hold blanks).
std::vector<std::string> campos_stat(pid_t pid) {
  const std::string s = leer("/proc/" + std::to_string(pid) + "/stat");
  const auto cierre = s.rfind(')');
  std::vector<std::string> r;
  if (cierre == std::string::npos) return r;
  std::istringstream in(s.substr(cierre + 2));
  for (std::string c; in >> c;) r.push_back(c);
  return r;
}

std::optional<Proceso> leer_proceso(pid_t pid, std::string clase) {
  const auto stat = campos_stat(pid);
  if (stat.size() < 13) return std::nullopt;
  Proceso p;
  p.clase = std::move(clase);
  p.ticks = std::stoull(stat[11]) + std::stoull(stat[12]);
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string status = leer(t.path() / "status");
    auto v = campo(status, "voluntary_ctxt_switches");
    if (!v) continue;
    p.hilos[std::stoi(t.path().filename().string())] = {nombre_en(status), *v};
  }
  return p;
}

std::vector<pid_t> pids() {
  std::vector<pid_t> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string n = e.path().filename().string();
    if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) r.push_back(std::stoi(n));
  }
  return r;
}

// What a process of the tree is, by its name and command line.
std::string clase_de(pid_t pid, bool raiz, const std::string& nombre_raiz) {
  if (raiz) return nombre_raiz;
  std::string comm = leer("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (comm.rfind("WebKitWeb", 0) == 0) return "WebKit, página";
  if (comm.rfind("WebKitNetwork", 0) == 0) return "WebKit, red";
  if (comm == "node") {
    const std::string orden = leer("/proc/" + std::to_string(pid) + "/cmdline");
    return orden.find("canal.mjs") != std::string::npos ? "node, canal" : "node, latido";
  }
  return comm;
}

// The process `raiz` and every descendant of it, plus the session's keyring and buses.
Foto fotografiar(pid_t raiz, const std::string& nombre_raiz, const fs::path& home) {
  std::map<pid_t, pid_t> padre;
  for (pid_t p : pids()) {
    const auto s = campos_stat(p);
    if (s.size() > 1) padre[p] = std::stoi(s[1]);
  }
  Foto foto;
  for (const auto& [p, pp] : padre) {
    bool del_arbol = false;
    for (pid_t q = p, pasos = 0; q > 1 && pasos < 64; ++pasos) {
      if (q == raiz) {
        del_arbol = true;
        break;
      }
      auto i = padre.find(q);
      if (i == padre.end()) break;
      q = i->second;
    }
    if (!del_arbol) continue;
    if (auto pr = leer_proceso(p, clase_de(p, p == raiz, nombre_raiz))) foto[p] = std::move(*pr);
  }
  for (pid_t p : herramientas::procesos_con_home(home)) {
    std::string comm = leer("/proc/" + std::to_string(p) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (foto.count(p) || (comm != "gnome-keyring-d" && comm != "dbus-daemon")) continue;
    if (auto pr = leer_proceso(p, comm == "dbus-daemon" ? "dbus-daemon" : "gnome-keyring-daemon")) foto[p] = std::move(*pr);
  }
  return foto;
}

struct Medida {
  double segundos = 0;
  std::map<std::string, double> cpu;           // % of one core, per class
  std::map<std::string, double> despertares;   // per second, per class
  // Per class, its threads by name (same names summed), per second, most first.
  std::map<std::string, std::vector<std::pair<double, std::string>>> hilos;
  std::uint64_t pedidos_secretos = 0;
};

// What grew between two pictures: threads new in the second count whole.
Medida diferencia(const Foto& antes, const Foto& despues, double segundos) {
  Medida m;
  m.segundos = segundos;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::map<std::string, std::map<std::string, double>> por_hilo;
  for (const auto& [pid, p] : despues) {
    const auto a = antes.find(pid);
    const std::uint64_t ticks0 = a == antes.end() ? 0 : a->second.ticks;
    m.cpu[p.clase] += 100.0 * static_cast<double>(p.ticks - std::min(p.ticks, ticks0)) / tick / segundos;
    for (const auto& [tid, h] : p.hilos) {
      std::uint64_t d0 = 0;
      if (a != antes.end())
        if (auto t = a->second.hilos.find(tid); t != a->second.hilos.end()) d0 = t->second.despertares;
      const double por_s = static_cast<double>(h.despertares - std::min(h.despertares, d0)) / segundos;
      m.despertares[p.clase] += por_s;
      por_hilo[p.clase][(h.nombre.empty() ? "(sin nombre)" : h.nombre) + (tid == pid ? " (principal)" : "")] += por_s;
    }
  }
  for (const auto& [clase, hilos] : por_hilo) {
    auto& v = m.hilos[clase];
    for (const auto& [n, x] : hilos) v.push_back({x, n});
    std::sort(v.rbegin(), v.rend());
  }
  return m;
}

// Method calls to the Secret Service's objects seen so far by the bus monitor.
std::uint64_t contar_pedidos(const fs::path& registro) {
  std::ifstream f(registro);
  std::uint64_t n = 0;
  for (std::string l; std::getline(f, l);)
    if (l.rfind("method call ", 0) == 0) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// The two sides

plataforma::Proceso lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
                           const std::vector<std::pair<std::string, std::string>>& entorno = {}) {
  plataforma::OpcionesProceso o;
  o.programa = programa;
  o.argumentos = argumentos;
  o.entorno = entorno;
  o.entrada_tubo = false;
  auto p = plataforma::Proceso::lanzar(o);
  if (!p) morir(p.error());
  return std::move(*p);
}

using banco::parar;

Medida medir(plataforma::Proceso& p, const std::string& nombre, const fs::path& home, const fs::path& registro,
             std::chrono::seconds span) {
  const Foto antes = fotografiar(p.pid(), nombre, home);
  const std::uint64_t pedidos0 = contar_pedidos(registro);
  const auto t0 = Reloj::now();
  std::this_thread::sleep_for(span);
  const Foto despues = fotografiar(p.pid(), nombre, home);
  const double segundos = std::chrono::duration<double>(Reloj::now() - t0).count();
  // Calls still on their way to the monitor's file when the span ended.
  std::this_thread::sleep_for(500ms);
  Medida m = diferencia(antes, despues, segundos);
  m.pedidos_secretos = contar_pedidos(registro) - pedidos0;
  if (auto s = p.sondear(); !s || *s) morir(nombre + " terminó mientras se medía");
  return m;
}

// The program's tree: the built program beside the channel simulator as its script.
struct Arbol {
  fs::path raiz, programa, guion;
};

Arbol preparar_arbol(const fs::path& raiz) {
  Arbol a{raiz, raiz / "bin" / "programa" / "tovik-lunvare", raiz / "guion.json"};
  fs::create_directories(a.programa.parent_path());
  fs::create_directories(raiz / "sidecar");
  std::error_code ec;
  fs::create_hard_link(TL_PROGRAMA, a.programa, ec);
  if (ec) fs::copy_file(TL_PROGRAMA, a.programa, fs::copy_options::overwrite_existing);
  fs::create_symlink(TL_NODE, a.programa.parent_path() / "node", ec);
  const fs::path fuentes = fs::path(TL_RAIZ_FUENTES) / "sidecar";
  fs::copy_file(fuentes / "canal-sim.mjs", raiz / "sidecar" / "canal.mjs");
  for (const char* m : {"canal-protocolo.mjs", "canal-mapeo.mjs"}) fs::copy_file(fuentes / m, raiz / "sidecar" / m);
  std::ofstream(a.guion) << R"({"vincular":{"estado":"vinculado"},"qr":[{"estado":"vinculado"}]})";
  return a;
}

std::optional<std::string> estado_bombeo(const fs::path& datos) {
  const std::string s = leer(datos / "e3j_bombeo.json");
  const auto i = s.find("\"estado\":\"");
  if (i == std::string::npos) return std::nullopt;
  const auto fin = s.find('"', i + 10);
  return s.substr(i + 10, fin - i - 10);
}

// A first start makes the key and the database; the agent is linked in it and the
// simulated phone scans; the pump then runs the linked channel.
void vincular(const Arbol& arbol, const fs::path& datos, const std::vector<std::pair<std::string, std::string>>& entorno) {
  auto p = lanzar(arbol.programa.string(), {}, entorno);
  esperar([&] { return fs::exists(datos / "e1a_ui_ready.json"); }, 120s, "la primera página dibujada");

  if (!reposo::fijar_llavero_ok(true)) morir("el llavero ya estaba fijado");
  db::Servicios servicios;
  servicios.carpeta = [datos] { return datos; };
  {
    db::EstadoDb estado(std::move(servicios));
    auto base = db::conexion(estado);
    if (!base) morir("abrir la base del programa: " + base.error());
    esperar(
        [&] {
          auto f = (*base)->consultar("SELECT name FROM sqlite_schema WHERE name = 'lunvare_canal'", tl_db::Json::array());
          return f && !f->empty();
        },
        120s, "la base migrada por la página");
    for (const auto& [sql, params] :
         std::vector<std::pair<const char*, tl_db::Json>>{
             {"INSERT INTO lunvare_agentes (id, name, cli, context, created_at, updated_at) VALUES (?, 'Atención', "
              "'claude', 'Vendemos pan.', ?, ?)",
              {kAgente, kAhora, kAhora}},
             {"INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)",
              {kAgente, kAhora, kAhora}}})
      if (auto r = (*base)->ejecutar(sql, params); !r) morir(std::string(sql) + ": " + r.error());
  }
  fs::create_directories(datos / "canal" / "sesion");
  std::ofstream(datos / "canal" / "sim-escaneado") << "";
  esperar([&] { return estado_bombeo(datos) == "bombeando"; }, 120s, "el bombeo con el canal vinculado");
  parar(p);
}

double valor(const std::map<std::string, double>& m, const std::string& k) {
  auto i = m.find(k);
  return i == m.end() ? 0.0 : i->second;
}

// One figure of every round, the program's beside the window's.
template <class F>
rondas::Pares pares(const std::vector<Medida>& programa, const std::vector<Medida>& ventana, F f) {
  rondas::Pares p;
  for (std::size_t i = 0; i < programa.size(); ++i) p.anotar(f(programa[i]), f(ventana[i]));
  return p;
}

void informar(const std::vector<Medida>& programa, const std::vector<Medida>& ventana) {
  auto total_cpu = [](const Medida& m) {
    double s = 0;
    for (const auto& [k, v] : m.cpu)
      if (k != "gnome-keyring-daemon" && k != "dbus-daemon") s += v;
    return s;
  };
  const auto tabla = [](const std::string& que, const rondas::Pares& p, const std::string& meta = "") {
    std::printf("\n");
    rondas::imprimir(que, "programa", "ventana", p, "", 2, meta);
  };
  tabla("CPU del proceso (% de un núcleo)", pares(programa, ventana, [](const Medida& m) {
          return valor(m.cpu, "programa") + valor(m.cpu, "ventana");
        }));
  tabla("CPU del árbol (% de un núcleo)", pares(programa, ventana, total_cpu));
  const rondas::Pares propios = pares(programa, ventana, [](const Medida& m) {
    return valor(m.despertares, "programa") + valor(m.despertares, "ventana");
  });
  const double desnudo = propios.referencia().mediana;
  char meta[80];
  std::snprintf(meta, sizeof meta, "(meta de la mediana ≤ %.1f: la ventana + 10)", desnudo + 10);
  tabla("despertares/s del proceso", propios, meta);
  // The processes every run has, then any other one a run had (a helper of either).
  std::vector<std::string> clases = {"WebKit, página", "WebKit, red", "node, latido", "node, canal"};
  for (const auto* lado : {&programa, &ventana})
    for (const auto& m : *lado)
      for (const auto& [c, v] : m.despertares)
        if (c != "programa" && c != "ventana" && c != "gnome-keyring-daemon" && c != "dbus-daemon" &&
            std::find(clases.begin(), clases.end(), c) == clases.end())
          clases.push_back(c);
  clases.push_back("gnome-keyring-daemon");
  clases.push_back("dbus-daemon");
  for (const auto& c : clases)
    tabla("despertares/s, " + c, pares(programa, ventana, [&](const Medida& m) { return valor(m.despertares, c); }));
  const rondas::Pares pedidos =
      pares(programa, ventana, [](const Medida& m) { return static_cast<double>(m.pedidos_secretos); });
  tabla("pedidos al Secret Service", pedidos, "(meta: ninguno)");
  std::printf("\n  metas: despertares del proceso %s; pedidos al Secret Service %s\n",
              propios.propio().mediana <= desnudo + 10 ? "cumplida" : "NO cumplida",
              pedidos.propio().maximo == 0 ? "cumplida" : "NO cumplida");
  for (const auto* lado : {&programa, &ventana}) {
    std::printf("\n  hilos que despiertan, por segundo (%s, última vuelta):\n", lado == &programa ? "programa" : "ventana");
    for (const auto& [clase, hilos] : lado->back().hilos)
      for (const auto& [v, n] : hilos)
        if (v >= 0.05)
          std::printf("    %s %s %8.2f\n", rondas::a_lo_ancho(clase, 22).c_str(), rondas::a_lo_ancho(n, 28).c_str(), v);
  }
}

int dentro(std::chrono::seconds span, int vueltas) {
  const fs::path home = std::getenv("HOME");
  const fs::path datos = home / "Library/Application Support/com.brenu.tovikLunvare";
  const fs::path registro = home / "secret-service.log";
  const Arbol arbol = preparar_arbol(home / "arbol");
  const std::vector<std::pair<std::string, std::string>> entorno = {{"TL_SIM_GUION", arbol.guion.string()}};
  const fs::path ventana = home / "ventana";
  fs::create_directories(ventana);
  const fs::path listo_ventana = ventana / "listo.json";

  // Every method call to the Secret Service's objects on this session's bus.
  plataforma::OpcionesProceso om;
  om.programa = "/usr/bin/dbus-monitor";
  om.argumentos = {"--session", "type='method_call',path_namespace='/org/freedesktop/secrets'"};
  om.entrada_tubo = false;
  om.salida_tubo = true;
  auto monitor = plataforma::Proceso::lanzar(om);
  if (!monitor) morir(monitor.error());
  std::thread copia([fd = monitor->fd_salida(), registro] {
    std::FILE* f = std::fopen(registro.c_str(), "w");
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
      std::fwrite(buf, 1, static_cast<std::size_t>(n), f);
      std::fflush(f);
    }
    std::fclose(f);
  });

  vincular(arbol, datos, entorno);
  std::printf("quietud: %lld s en reposo por lado, canal simulado vinculado, %d vuelta(s)\n",
              static_cast<long long>(span.count()), vueltas);
  std::fflush(stdout);

  const auto medir_programa = [&] {
    std::error_code ec;
    fs::remove(datos / "e1a_ui_ready.json", ec);
    auto p = lanzar(arbol.programa.string(), {}, entorno);
    esperar([&] { return fs::exists(datos / "e1a_ui_ready.json"); }, 120s, "la página del programa dibujada");
    esperar([&] { return estado_bombeo(datos) == "bombeando" && fs::exists(datos / "canal" / "canal.hs.json"); }, 120s,
            "el bombeo con el canal simulado");
    std::this_thread::sleep_for(kAsiento);
    Medida m = medir(p, "programa", home, registro, span);
    parar(p);
    return m;
  };
  const auto medir_ventana = [&] {
    std::error_code ec;
    fs::remove(listo_ventana, ec);
    auto v = lanzar(TL_VENTANA, {listo_ventana.string(), ventana.string()});
    esperar([&] { return fs::exists(listo_ventana); }, 120s, "la página de la ventana dibujada");
    std::this_thread::sleep_for(kAsiento);
    Medida m = medir(v, "ventana", home, registro, span);
    parar(v);
    return m;
  };
  std::vector<Medida> programa, desnuda;
  for (int i = 0; i < vueltas; ++i) {
    rondas::en_su_orden(i, [&] { programa.push_back(medir_programa()); }, [&] { desnuda.push_back(medir_ventana()); });
    std::printf("  vuelta %d: despertares/s del proceso: programa %.1f, ventana %.1f; pedidos al Secret Service: %llu\n",
                i + 1, valor(programa.back().despertares, "programa"), valor(desnuda.back().despertares, "ventana"),
                static_cast<unsigned long long>(programa.back().pedidos_secretos));
    std::fflush(stdout);
  }
  informar(programa, desnuda);

  monitor->matar_grupo();
  (void)monitor->esperar();
  copia.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  plataforma::preparar_proceso();
  const auto span = std::chrono::seconds(argc > 1 ? std::max(5, std::atoi(argv[1])) : 120);
  const int vueltas = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (std::getenv(kDentro) != nullptr) return dentro(span, vueltas);
  if (std::getenv("DISPLAY") == nullptr) morir("hace falta una pantalla (DISPLAY)");

  return banco::en_sesion_privada(kDentro, "tl-bench-quietud", {std::to_string(span.count()), std::to_string(vueltas)});
}
