// Sections: the probe records; running one probe; the collection and its report; the
// heartbeat child and its slot; the two command bodies.
#include "arranque/sondas.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "plataforma/archivo.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/hilo.h"
#include "plataforma/node.h"
#include "plataforma/proceso.h"
#include "plataforma/utf8.h"

namespace lib {

namespace fs = std::filesystem;
using Ordenado = nlohmann::ordered_json;

namespace {

using plataforma::variable_texto;

// Repair leaves valid UTF-8 as it is, so an equal result means the bytes needed none; a path that
// fails this would not survive the JSON records unchanged.
bool es_texto(const std::string& s) { return plataforma::utf8_reparado(s) == s; }

// Follows symbolic links, so a dangling link counts as absent, and so does a path that `stat` may
// not reach. A folder counts as present.
bool existe(const std::string& ruta) {
  struct stat st {};
  return ::stat(ruta.c_str(), &st) == 0;
}

// A bare name resolved through PATH by the platform's one rule ("/usr/bin:/bin" when
// PATH is unset); a path stays as it is. A name found nowhere is nothing: started as
// it stands it would name a file of the working folder.
std::optional<std::string> resolver(const std::string& programa, const std::optional<std::string>& path) {
  if (programa.find('/') != std::string::npos) return programa;
  return plataforma::buscar_en_path(programa, path.value_or(kPathPorDefecto));
}

// Reads both pipes to their end together, so neither child stream can fill and stall.
void leer_ambas(plataforma::Proceso& p, std::string& salida, std::string& errores) {
  // `fds` and `destino` share their index: 0 is standard output, 1 is standard error.
  struct pollfd fds[2] = {{p.fd_salida(), POLLIN, 0}, {p.fd_errores(), POLLIN, 0}};
  std::string* destino[2] = {&salida, &errores};
  int abiertos = 2;
  char buf[8192];
  while (abiertos > 0) {
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int k = 0; k < 2; ++k) {
      // `poll` skips an entry whose descriptor is negative, which is how a finished stream drops
      // out. Any event leads to a read, a hang-up included, so bytes left in the pipe are drained
      // before the end shows as 0.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[k].fd = -1;
        --abiertos;
      } else {
        destino[k]->append(buf, static_cast<std::size_t>(n));
      }
    }
  }
}

// Runs one program to its end and turns each outcome into a record: an unresolved name or a failed
// launch leaves `launched` false with the reason in `errores`. `program` keeps the name as given,
// not the path it resolved to.
SondaProceso correr(const std::string& programa, const std::vector<std::string>& argumentos,
                    const std::optional<std::string>& carpeta_extra, bool cortar) {
  auto path = variable_texto("PATH");
  plataforma::OpcionesProceso op;
  SondaProceso s;
  s.program = programa;
  // The lookup uses this process's PATH, without `carpeta_extra`. The extra folder affects what
  // the started program looks up itself, such as the interpreter of a script.
  auto resuelto = resolver(programa, path);
  if (!resuelto) {
    s.errores = plataforma::texto_errno(ENOENT);
    return s;
  }
  op.programa = std::move(*resuelto);
  op.argumentos = argumentos;
  op.entrada_tubo = false;
  op.salida_tubo = true;
  op.errores_tubo = true;
  // With "/opt/n/bin" as the extra folder and PATH unset, the child gets
  // "/opt/n/bin:/usr/bin:/bin".
  if (carpeta_extra) op.entorno.emplace_back("PATH", *carpeta_extra + ":" + path.value_or(kPathPorDefecto));
  auto p = plataforma::Proceso::lanzar(op);
  if (!p) {
    s.errores = p.error();
    return s;
  }
  s.launched = true;
  std::string salida, errores;
  // The pipes are drained before the wait: a child blocked on a full pipe could not exit, and
  // waiting first would then hang.
  leer_ambas(*p, salida, errores);
  auto fin = p->esperar();
  if (fin && fin->codigo) s.exit_code = *fin->codigo;
  // Repair runs over the whole capture because a read can end in the middle of a character;
  // mending piece by piece would damage valid text.
  salida = plataforma::utf8_reparado(salida);
  errores = plataforma::utf8_reparado(errores);
  s.salida = cortar ? recortar_texto(salida) : salida;
  s.errores = cortar ? recortar_texto(errores) : errores;
  return s;
}

std::string texto_ruta(const fs::path& p) { return plataforma::utf8_reparado(p.string()); }

// A clock set before 1970 gives a negative count, answered as 0 rather than wrapped to a huge
// unsigned number.
std::uint64_t ms_desde_1970() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Heartbeat slot: guards the one heartbeat child. Held only to move the handle in
// or out; killing and reaping happen after the handle left the slot.
std::mutex g_latido_mutex;
std::optional<plataforma::Proceso> g_latido;

// The wait collects the exit status, so the killed child does not linger as a zombie. It blocks,
// hence callers run it after releasing the slot's mutex.
void matar(plataforma::Proceso& p) {
  p.matar_grupo();
  (void)p.esperar();
}

}  // namespace

// ---------------------------------------------------------------- records

SondaProceso sonda_no_encontrada(std::string_view programa) {
  SondaProceso s;
  s.program = "(no se encontró " + std::string(programa) + " en ninguna ruta absoluta candidata)";
  return s;
}

// The ordered JSON type keeps insertion order, so the order of these assignments is the order of
// the keys in the output.
Ordenado a_json(const SondaProceso& s) {
  Ordenado j;
  j["program"] = s.program;
  j["launched"] = s.launched;
  j["exit_code"] = s.exit_code ? Ordenado(*s.exit_code) : Ordenado(nullptr);
  j["stdout"] = s.salida;
  j["stderr"] = s.errores;
  return j;
}

Ordenado a_json(const RuntimeInfo& r) {
  // An absent probe is written as null, so its key stays in the record.
  auto opcional = [](const std::optional<SondaProceso>& s) { return s ? a_json(*s) : Ordenado(nullptr); };
  Ordenado j;
  j["exe"] = r.exe;
  j["path_env"] = r.path_env;
  j["launched_from_gui"] = r.launched_from_gui;
  j["ppid"] = r.ppid;
  j["arch"] = r.arch;
  j["pid"] = r.pid;
  j["codesign_flags"] = r.codesign_flags;
  j["node_jit"] = opcional(r.node_jit);
  j["node_by_name"] = a_json(r.node_by_name);
  j["node_daemon_pid"] = r.node_daemon_pid ? Ordenado(*r.node_daemon_pid) : Ordenado(nullptr);
  j["heartbeat_path"] = r.heartbeat_path;
  j["report_path"] = r.report_path;
  j["run_nonce"] = r.run_nonce;
  j["python_probe"] = a_json(r.python_probe);
  j["embeddings_probe"] = opcional(r.embeddings_probe);
  j["embeddings_stage"] = r.embeddings_stage;
  j["cli_native"] = a_json(r.cli_native);
  j["cli_shebang_gui_path"] = a_json(r.cli_shebang_gui_path);
  j["cli_shebang_con_node"] = a_json(r.cli_shebang_con_node);
  return j;
}

// ---------------------------------------------------------------- probes

std::string recortar_texto(std::string_view texto) {
  // The sizes compared are bytes, but the limit counts characters: 400 times "ñ" is 800 bytes and
  // comes back whole, while 401 of them become 400 plus "…".
  std::string_view prefijo = plataforma::utf8_prefijo(texto, kLimiteSonda);
  if (prefijo.size() == texto.size()) return std::string(texto);
  return std::string(prefijo) + "…";
}

SondaProceso ejecutar_sonda(const std::string& programa, const std::vector<std::string>& argumentos,
                            const std::optional<std::string>& carpeta_extra) {
  return correr(programa, argumentos, carpeta_extra, true);
}

// The products stay exact in a double: the largest, 4999 × 2654435761, is about 1.3e13, well under
// 2^53. The step i = 1 already adds 12, so `jit_ok` is true whenever the loops finish; a failure
// shows in the exit code or in missing output.
SondaProceso sondear_node_jit(const std::string& node) {
  static const std::string kGuion =
      "function f(n){let s=0;for(let i=0;i<n;i++){s+=(i*2654435761)%97;}return s;}"
      "let t=0;for(let k=0;k<2000;k++){t+=f(5000);}"
      "console.log(JSON.stringify({jit_ok:t>0,arch:process.arch,node:process.version}));";
  return correr(node, {"-e", kGuion}, std::nullopt, false);
}

// The order is the preference, since `primer_candidato` takes the first hit. PATH is not
// consulted, so a tool installed elsewhere is reported as not found.
std::array<std::string, 4> candidatos_cli(std::string_view herramienta) {
  std::string home = "/tmp";
  if (auto h = variable_texto("HOME")) home = *h;
  std::string t(herramienta);
  return {home + "/.npm-global/bin/" + t, home + "/.local/bin/" + t, "/opt/homebrew/bin/" + t,
          "/usr/local/bin/" + t};
}

// Execute permission is not checked here; a file that cannot be run shows up later as a probe with
// `launched` false.
std::optional<std::string> primer_candidato(std::string_view herramienta) {
  for (const auto& c : candidatos_cli(herramienta))
    if (es_texto(c) && existe(c)) return c;
  return std::nullopt;
}

std::optional<std::string> buscar_node() {
  return plataforma::buscar_node().transform([](const fs::path& p) { return p.string(); });
}

// ---------------------------------------------------------------- collection

namespace {

// A probe on a thread of its own, so that the probes run side by side; its record is
// had with get(). A probe that fails abruptly is a record of a program not launched,
// with the fault's text.
std::future<SondaProceso> aparte(std::string programa, std::function<SondaProceso()> sonda) {
  // A promise can only be moved; holding it through a shared pointer keeps the lambda copyable and
  // the promise alive until the thread is done with it.
  auto promesa = std::make_shared<std::promise<SondaProceso>>();
  std::future<SondaProceso> futuro = promesa->get_future();
  std::thread t = plataforma::lanzar_hilo("tl-sonda", [promesa, programa = std::move(programa), sonda = std::move(sonda)] {
    try {
      promesa->set_value(sonda());
    } catch (const std::exception& e) {
      SondaProceso s;
      s.program = programa;
      s.errores = e.what();
      promesa->set_value(std::move(s));
    }
  });
  // Detaching works because the lambda holds its own copies of what it uses, and the end of the
  // probe is signalled through the future, not by a join.
  t.detach();
  return futuro;
}

}  // namespace

// Works in stages: paths first, then Node and the tools, then all probes started together, then
// the heartbeat, and last the waits. The heartbeat comes after the nonce and its path, which its
// script embeds.
RuntimeInfo recolectar_runtime_info(const AjustesRecoleccion& ajustes) {
  RuntimeInfo r;
  r.exe = plataforma::ruta_ejecutable().transform([](const std::string& e) { return plataforma::utf8_reparado(e); })
              .value_or("desconocido");
  r.path_env = variable_texto("PATH").value_or(kSinPath);

  const fs::path carpeta = plataforma::directorio_diagnostico();
  (void)plataforma::crear_directorio(carpeta);
  r.heartbeat_path = texto_ruta(carpeta / kArchivoLatido);
  // An empty variable counts as unset and falls back to the diagnostics folder.
  if (const char* v = std::getenv(kVariableInforme); v != nullptr && *v != '\0') {
    r.report_path = plataforma::utf8_reparado(v);
  } else {
    r.report_path = texto_ruta(carpeta / kArchivoInforme);
  }

  std::optional<std::string> node = ajustes.node;
  // A given `node` wins over the search. When none results, the JIT, addon and extra-folder probes
  // and the heartbeat are skipped, while the probe by name still runs.
  if (!node && ajustes.buscar) node = buscar_node();
  std::optional<std::string> carpeta_node;
  if (node) {
    // "/usr/local/bin/node" gives "/usr/local/bin"; a bare "node" has no parent, and an empty
    // folder must not reach the child's PATH.
    fs::path padre = fs::path(*node).parent_path();
    if (!padre.empty()) carpeta_node = padre.string();
  }
  const fs::path escenario = carpeta / "e1f_probes/onnxruntime";
  const fs::path binding = escenario / kBindingOnnx;
  const std::optional<std::string> claude = primer_candidato("claude");
  const std::optional<std::string> codex = primer_candidato("codex");

  // Every program that is run is started at once; the records are taken in the
  // report's order afterwards.
  std::optional<std::future<SondaProceso>> jit, addon, nativo, gui, con_node;
  if (node) jit = aparte(*node, [n = *node] { return sondear_node_jit(n); });
  std::future<SondaProceso> por_nombre = aparte("node", [] { return sondear_node_jit("node"); });
  if (node && existe(binding.string())) {
    // With `-e`, the first extra argument is `process.argv[1]`, here the addon's path. Exit code 9
    // marks an addon that loaded but exported nothing; a failed load throws instead, and Node ends
    // with its own error code.
    static const std::string kGuionAddon =
        "const m={exports:{}};process.dlopen(m,process.argv[1]);"
        "const n=Object.keys(m.exports).length;"
        "console.log(JSON.stringify({addon_ok:n>0,symbols:n,arch:process.arch}));"
        "if(n===0)process.exit(9);";
    addon = aparte(*node, [n = *node, b = binding.string()] { return ejecutar_sonda(n, {"-e", kGuionAddon, b}); });
  }
  if (claude) nativo = aparte(*claude, [c = *claude] { return ejecutar_sonda(c, {"--version"}); });
  if (codex) {
    gui = aparte(*codex, [c = *codex] { return ejecutar_sonda(c, {"--version"}); });
    // The same command as the previous probe, but with Node's folder first in PATH; comparing the
    // two records shows whether the tool depends on finding Node there.
    if (carpeta_node) {
      con_node = aparte(*codex, [c = *codex, d = *carpeta_node] { return ejecutar_sonda(c, {"--version"}, d); });
    }
  }

  r.pid = static_cast<std::uint32_t>(::getpid());
  // The pid can be reused by a later run, so the start time is added: pid 4242 at 5000 ms gives
  // "4242-5000".
  r.run_nonce = std::to_string(r.pid) + "-" + std::to_string(ms_desde_1970());

  if (node && ajustes.lanzar_latido) {
    if (auto hijo = lanzar_latido(*node, r.heartbeat_path, r.run_nonce)) {
      // The pid is read before the handle is moved into the slot. A failed launch leaves
      // `node_daemon_pid` null and the slot as it was.
      r.node_daemon_pid = hijo->pid();
      guardar_latido(std::move(*hijo));
    }
  }

  r.python_probe = sonda_no_encontrada("python3");
  r.embeddings_stage = texto_ruta(escenario);
  // Each `get` blocks until its probe ends, so the slowest one sets the duration of the
  // collection.
  if (jit) r.node_jit = jit->get();
  r.node_by_name = por_nombre.get();
  if (addon) r.embeddings_probe = addon->get();
  r.cli_native = nativo ? nativo->get() : sonda_no_encontrada("claude");
  r.cli_shebang_gui_path = gui ? gui->get() : sonda_no_encontrada("codex");
  r.cli_shebang_con_node = con_node ? con_node->get() : sonda_no_encontrada("codex o el directorio de node");
  // The constant members keep their defaults: not from a GUI launch, no parent
  // measured, x86_64, and the signing note.
  return r;
}

std::string texto_informe(const RuntimeInfo& r) {
  // The `replace` handler substitutes invalid UTF-8, where the default one would throw.
  return a_json(r).dump(2, ' ', false, Ordenado::error_handler_t::replace);
}

void escribir_informe(const RuntimeInfo& r) {
  fs::path ruta = r.report_path;
  std::error_code ec;
  // A bare file name has no parent and goes to the working folder, with nothing to create.
  if (ruta.has_parent_path()) fs::create_directories(ruta.parent_path(), ec);
  (void)plataforma::escribir_en_sitio(ruta, texto_informe(r));
}

// ---------------------------------------------------------------- heartbeat

std::string guion_latido(const std::string& ruta, pid_t padre, const std::string& nonce) {
  // Dumping as JSON yields quoted, escaped JavaScript literals: a path a"b is embedded as "a\"b"
  // and cannot break the script.
  const std::string p = nlohmann::json(ruta).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string n = nlohmann::json(nonce).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // When the parent dies the system gives the child a new one, so `process.ppid` changes and the
  // next tick exits. The first write comes one period after the start, and a failed write is
  // swallowed so that later ticks go on.
  return "const fs=require('fs');const p=" + p + ";const parent=" + std::to_string(padre) +
         ";const nonce=" + n +
         ";let tick=0;"
         "setInterval(()=>{"
         "if(process.ppid!==parent){process.exit(0);}"
         "tick++;"
         "try{fs.writeFileSync(p,JSON.stringify({tick:tick,pid:process.pid,parent:parent,nonce:nonce,ts:Date.now()}));}"
         "catch(e){}"
         "}," +
         std::to_string(kPeriodoLatidoMs) + ");";
}

plataforma::Resultado<plataforma::Proceso> lanzar_latido(const std::string& node, const std::string& ruta,
                                                         const std::string& nonce) {
  plataforma::OpcionesProceso op;
  op.programa = node;
  op.argumentos = {"-e", guion_latido(ruta, ::getpid(), nonce)};
  // Nothing reads this long-lived child's output, so it gets no pipes that could fill.
  op.entrada_tubo = false;
  op.salida_tubo = false;
  op.errores_tubo = false;
  return plataforma::Proceso::lanzar(op);
}

void guardar_latido(plataforma::Proceso hijo) {
  std::optional<plataforma::Proceso> anterior;
  {
    std::lock_guard<std::mutex> l(g_latido_mutex);
    anterior = std::move(g_latido);
    g_latido = std::move(hijo);
  }
  if (anterior) matar(*anterior);
}

void matar_latido() {
  std::optional<plataforma::Proceso> hijo;
  {
    std::lock_guard<std::mutex> l(g_latido_mutex);
    hijo = std::move(g_latido);
    // Moving out of an optional leaves it engaged; without the reset `pid_latido` would query a
    // moved-from handle and a second `matar_latido` would try to kill it.
    g_latido.reset();
  }
  if (hijo) matar(*hijo);
}

// Answers from the stored handle without checking that the child still runs.
std::optional<pid_t> pid_latido() {
  std::lock_guard<std::mutex> l(g_latido_mutex);
  if (!g_latido) return std::nullopt;
  return g_latido->pid();
}

// ---------------------------------------------------------------- commands

RuntimeInfo clonar_runtime_info(const RuntimeInfo& r) { return r; }

std::string escribir_runtime_info(const RuntimeInfo& r) {
  return a_json(r).dump(-1, ' ', false, Ordenado::error_handler_t::replace);
}

// The folder is created before the write, and the first failure is returned with its text, unlike
// `escribir_informe`, which drops it.
plataforma::Resultado<std::string> ui_ready(const RuntimeInfo& r, const nlohmann::json& theme_probe,
                                            const std::string& version_shown) {
  nlohmann::json j;  // a generic map: members in ascending byte order
  j["arch"] = r.arch;
  j["exe"] = r.exe;
  j["pid"] = r.pid;
  j["theme"] = theme_probe;
  j["ui_rendered"] = true;
  j["version_shown"] = version_shown;
  const fs::path carpeta = plataforma::directorio_diagnostico();
  if (auto c = plataforma::crear_directorio(carpeta); !c) return plataforma::fallo(c.error());
  const fs::path ruta = carpeta / kArchivoUiReady;
  std::string texto = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto w = plataforma::escribir_en_sitio(ruta, texto); !w) return plataforma::fallo(w.error());
  return texto_ruta(ruta);
}

}  // namespace lib
