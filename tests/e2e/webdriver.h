// The end-to-end harness: the real program driven through WebKitWebDriver.
//
// `Programa::arrancar` makes a temporary HOME (data, cache and runtime folders inside
// it), starts a virtual display of its own (Xvfb, on the first free display number)
// and a private D-Bus session with an unlocked gnome-keyring there, and runs the driver
// inside them, so the program the driver starts never meets the person's data folder,
// bus, keyring or display, nor another run's window: window runs can go side by side. It then opens a WebDriver session on the program with
// its automation switch. `Sesion` offers what a screen's test needs: wait for a state
// of the page, find, click, type, read the DOM, run a script (the bridge included),
// reload, and save a screenshot as <artefactos>/<name>.png.
//
// Failures are values: a helper answers nothing or false and `Sesion::ultimo_error`
// says why, so a test can ASSERT on it with the reason. Needs Xvfb.
#pragma once

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "herramientas/sesion_privada.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

inline const char* const kElemento = "element-6066-11e4-a52e-4f735466cecf";

inline std::string comillas(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

inline std::size_t guardar_respuesta(char* p, std::size_t t, std::size_t n, void* d) {
  static_cast<std::string*>(d)->append(p, t * n);
  return t * n;
}

// One WebDriver request; answers the whole reply (null when there was none).
inline Json pedir(const std::string& metodo, const std::string& url, const Json& cuerpo = nullptr,
                  long segundos = 30) {
  CURL* c = curl_easy_init();
  std::string salida, texto = cuerpo.is_null() ? "" : cuerpo.dump();
  curl_slist* h = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, metodo.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, segundos);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  if (metodo == "POST") curl_easy_setopt(c, CURLOPT_POSTFIELDS, texto.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, guardar_respuesta);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &salida);
  CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  if (rc != CURLE_OK || salida.empty()) return nullptr;
  return Json::parse(salida, nullptr, false);
}

// A free loopback port for the driver.
inline int puerto_libre() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

class Sesion {
 public:
  Sesion(std::string base, fs::path artefactos) : base_(std::move(base)), artefactos_(std::move(artefactos)) {}

  const std::string& ultimo_error() const { return error_; }

  // The value of a command, or nothing (with the reason kept) when it failed.
  std::optional<Json> orden(const std::string& metodo, const std::string& ruta, const Json& cuerpo = nullptr) {
    Json r = pedir(metodo, base_ + ruta, cuerpo);
    if (!r.is_object() || !r.contains("value")) {
      error_ = metodo + " " + ruta + ": sin respuesta del driver";
      return std::nullopt;
    }
    const Json& v = r["value"];
    if (v.is_object() && v.contains("error")) {
      error_ = metodo + " " + ruta + ": " + v.value("error", "") + ": " + v.value("message", "");
      return std::nullopt;
    }
    return v;
  }

  // The result of a synchronous script (`return …;`).
  std::optional<Json> ejecutar(const std::string& guion, const Json& args = Json::array()) {
    return orden("POST", "/execute/sync", {{"script", guion}, {"args", args}});
  }

  // The value a script hands to its last argument, the callback of an asynchronous run.
  std::optional<Json> ejecutar_asincrono(const std::string& guion, const Json& args = Json::array()) {
    return orden("POST", "/execute/async", {{"script", guion}, {"args", args}});
  }

  // A command of the page's bridge, as the page itself sends it; its reply, or
  // {"error": text} when the back end refused it.
  Json invocar(const std::string& cmd, const Json& args) {
    auto r = ejecutar_asincrono(
        "const listo = arguments[arguments.length - 1];"
        "window.__TL__.invocar(arguments[0], arguments[1]).then((r) => listo(JSON.stringify(r)),"
        "  (e) => listo(JSON.stringify({ error: String(e && e.message || e) })));",
        Json::array({cmd, args}));
    if (!r || !r->is_string()) return Json{{"error", error_}};
    return Json::parse(r->get<std::string>(), nullptr, false);
  }

  // How long a wait gives the page by default: only the ceiling of a wait that fails,
  // since every wait returns once its state comes, and long enough for a page, a program
  // and a machine all busy at once.
  static constexpr std::chrono::milliseconds kEspera{45'000};

  // Polls a script that returns a boolean until it is true.
  bool esperar_que(const std::string& condicion, std::chrono::milliseconds limite = kEspera) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (true) {
      auto r = ejecutar("return Boolean((() => { " + condicion + " })());");
      if (r && *r == true) return true;
      if (std::chrono::steady_clock::now() > fin) {
        error_ = "no se cumplió en " + std::to_string(limite.count()) + " ms: " + condicion;
        return false;
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  // Waits until what the script `clave` answers (a string; null while there is nothing
  // to read) reads the same three times in a row, 100 ms apart, counting from this call.
  bool esperar_estable(const std::string& clave, std::chrono::milliseconds limite = kEspera) {
    // Not checked: a page navigating meanwhile starts with no reads of its own anyway.
    ejecutar("window.__tl_estable = {clave: null, veces: 0}; return true;");
    return esperar_que("const k = (() => { " + clave + " })();"
                       "const q = window.__tl_estable ?? (window.__tl_estable = {clave: null, veces: 0});"
                       "if (k === null || k === undefined) { q.clave = null; q.veces = 0; return false; }"
                       "q.veces = q.clave === k ? q.veces + 1 : 0;"
                       "q.clave = k;"
                       "return q.veces >= 2;",
                       limite);
  }

  // Waits until the element and the page stop moving: its box and the page's height
  // read the same three times in a row. A screen whose sections load one after another
  // pushes what lies below them down meanwhile, and a click aimed at where an element
  // was lands on whatever moved there.
  bool esperar_quieto(const std::string& css, std::chrono::milliseconds limite = kEspera) {
    return esperar_estable("const e = document.querySelector(" + Json(css).dump() + ");"
                           "if (!e) return null;"
                           "const r = e.getBoundingClientRect();"
                           "return [r.top + window.scrollY, r.left, r.width, r.height,"
                           "        document.documentElement.scrollHeight].join();",
                           limite);
  }

  std::optional<std::string> buscar(const std::string& css) {
    auto r = orden("POST", "/element", {{"using", "css selector"}, {"value", css}});
    if (!r || !r->contains(kElemento)) return std::nullopt;
    return (*r)[kElemento].get<std::string>();
  }

  std::optional<std::string> esperar(const std::string& css, std::chrono::milliseconds limite = kEspera) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (true) {
      if (auto id = buscar(css)) return id;
      if (std::chrono::steady_clock::now() > fin) {
        error_ = "no apareció en " + std::to_string(limite.count()) + " ms: " + css;
        return std::nullopt;
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  // Clicks the element; when the driver answers that something else would take the
  // click, the reason also names what lies over the element's centre.
  bool pulsar(const std::string& css) {
    auto id = esperar(css);
    if (!id) return false;
    if (orden("POST", "/element/" + *id + "/click", Json::object())) return true;
    if (error_.find("intercepted") != std::string::npos) {
      const std::string causa = error_;
      auto encima = ejecutar(
          "const e = document.querySelector(arguments[0]);"
          "if (!e) return 'nada';"
          "const r = e.getBoundingClientRect();"
          "const t = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
          "if (!t) return 'nada';"
          "const nombre = (n) => n.tagName.toLowerCase() + (n.dataset.testid ? `[data-testid=${n.dataset.testid}]` : '')"
          "  + (typeof n.className === 'string' && n.className ? '.' + n.className.trim().split(/\\s+/).join('.') : '');"
          "const camino = [];"
          "for (let n = t; n && n !== document.body && camino.length < 4; n = n.parentElement) camino.push(nombre(n));"
          "return camino.join(' < ');",
          Json::array({css}));
      error_ = causa + " (sobre su centro: " + (encima && encima->is_string() ? encima->get<std::string>() : "?") + ")";
    }
    return false;
  }

  // Clicks the element until `condicion` (as esperar_que takes it) holds. On a screen
  // whose sections load one after another the element can move between the driver's
  // look at where it is and the click, which then lands on whatever moved there and
  // does nothing: each click comes once the element stays where it is, and one that
  // changed nothing within a few seconds is made again, three clicks at the most. On a
  // busy machine the page may take a click later than that: before clicking again it
  // looks once more, and when the element is gone (the page moved on) it waits for the
  // condition instead of failing on the missing element.
  bool pulsar_hasta(const std::string& css, const std::string& condicion) {
    for (int intento = 0; intento < 3; ++intento) {
      if (intento > 0 && esperar_que(condicion, 0ms)) return true;
      if (!esperar_quieto(css) || !pulsar(css)) {
        const std::string causa = error_;
        if (intento > 0 && esperar_que(condicion)) return true;
        error_ = causa;
        return false;
      }
      if (esperar_que(condicion, 3s)) return true;
    }
    if (esperar_que(condicion)) return true;
    error_ = "tres clics en " + css + " y no se cumplió: " + condicion;
    return false;
  }

  // Types `texto` into the element (WebDriver key codes such as "\uE007" for Enter).
  bool teclear(const std::string& css, const std::string& texto) {
    auto id = esperar(css);
    return id && orden("POST", "/element/" + *id + "/value", {{"text", texto}});
  }

  std::string texto(const std::string& css) {
    auto id = esperar(css);
    if (!id) return "<no está: " + css + ">";
    auto r = orden("GET", "/element/" + *id + "/text");
    return r && r->is_string() ? r->get<std::string>() : "<" + error_ + ">";
  }

  bool recargar() { return orden("POST", "/refresh", Json::object()).has_value(); }

  // Saves the window as <artefactos>/<nombre>.png and answers the path.
  std::optional<fs::path> capturar(const std::string& nombre) {
    // The driver's screenshot waits for the web view's next presentation update, and
    // an idle page under Xvfb makes none: the request would hang. A pixel that changes
    // on the next frames (invisible, and gone after them) gives it one.
    if (!ejecutar("const e = document.createElement('div');"
                  "e.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;opacity:0.01';"
                  "document.body.appendChild(e); let n = 0;"
                  "const f = () => { e.style.opacity = (n++ % 2) ? '0.01' : '0.02';"
                  "  if (n < 60) requestAnimationFrame(f); else e.remove(); };"
                  "requestAnimationFrame(f); return true;"))
      return std::nullopt;
    auto r = orden("GET", "/screenshot");
    if (!r || !r->is_string()) return std::nullopt;
    const std::string b64 = r->get<std::string>();
    std::string png(b64.size() / 4 * 3 + 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) {
      error_ = "la captura no es Base64";
      return std::nullopt;
    }
    std::size_t relleno = 0;
    for (auto it = b64.rbegin(); it != b64.rend() && *it == '='; ++it) ++relleno;
    png.resize(static_cast<std::size_t>(n) - relleno);
    std::error_code ec;
    fs::create_directories(artefactos_, ec);
    fs::path ruta = artefactos_ / (nombre + ".png");
    std::ofstream(ruta, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
    return ruta;
  }

 private:
  std::string base_;
  fs::path artefactos_;
  std::string error_;
};

// Shell words (bash): a virtual display of this run's own, which Xvfb numbers itself
// and tells through a pipe once it accepts clients, exported as DISPLAY. It belongs to
// the run's process group and HOME, and ends with them.
inline constexpr std::string_view kArrancarPantalla =
    "t=$(mktemp -d) && mkfifo \"$t/p\" && "
    "{ Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>\"$t/p\" >\"$t/x.log\" 2>&1 & } && "
    "{ read -r n <\"$t/p\" && [[ $n =~ ^[0-9]+$ ]] || { echo \"Xvfb no arrancó:\"; cat \"$t/x.log\"; exit 1; } >&2; } && "
    "rm -rf \"$t\" && export DISPLAY=:$n";

class Programa {
 public:
  // The driver with the program under it, or nothing (the reason in `error`).
  // `entorno` adds variables to the program's environment ("PATH='…'", shell-quoted).
  static std::unique_ptr<Programa> arrancar(const std::string& binario, const fs::path& artefactos,
                                            std::string& error, const std::string& entorno = "") {
    std::unique_ptr<Programa> p(new Programa());
    std::string plantilla = (fs::temp_directory_path() / "tl-e2e-XXXXXX").string();
    if (::mkdtemp(plantilla.data()) == nullptr) {
      error = "no se pudo crear la carpeta temporal";
      return nullptr;
    }
    p->raiz_ = plantilla;
    const fs::path h = p->raiz_ / "h";
    fs::create_directories(h);
    fs::create_directories(p->raiz_ / "rt");
    fs::permissions(p->raiz_ / "rt", fs::perms::owner_all);
    const int puerto = puerto_libre();
    p->base_ = "http://127.0.0.1:" + std::to_string(puerto);
    const std::string orden =
        "env -u GNOME_KEYRING_CONTROL -u DBUS_SESSION_BUS_ADDRESS -u TOVIK_LUNVARE_E1F_REPORT HOME=" +
        comillas(h.string()) + " XDG_RUNTIME_DIR=" + comillas((p->raiz_ / "rt").string()) +
        " XDG_DATA_HOME=" + comillas((h / "datos").string()) + " XDG_CACHE_HOME=" + comillas((h / "cache").string()) +
        " XDG_CONFIG_HOME=" + comillas((h / "config").string()) + (entorno.empty() ? "" : " " + entorno) +
        " bash -c " + comillas(std::string(kArrancarPantalla) + " && exec dbus-run-session -- bash -c " +
                               comillas(std::string(herramientas::kArrancarLlavero) +
                                        "; exec WebKitWebDriver --port=" + std::to_string(puerto))) +
        " >" + comillas((p->raiz_ / "driver.log").string()) + " 2>&1";
    const char* argv[] = {"/bin/sh", "-c", orden.c_str(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    int rc = posix_spawn(&p->driver_, "/bin/sh", nullptr, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      error = "no se pudo lanzar WebKitWebDriver";
      return nullptr;
    }
    bool listo = false;
    for (int i = 0; i < 200 && !listo; ++i) {
      Json s = pedir("GET", p->base_ + "/status", nullptr, 2);
      listo = s.is_object() && s["value"].is_object() && s["value"].value("ready", false);
      if (!listo) std::this_thread::sleep_for(50ms);
    }
    if (!listo) {
      error = "WebKitWebDriver no respondió: " + p->registro();
      return nullptr;
    }
    Json capacidades = {
        {"capabilities",
         {{"alwaysMatch",
           {{"webkitgtk:browserOptions", {{"binary", binario}, {"args", Json::array({"--automation"})}}}}}}}};
    p->capacidades_ = capacidades;
    p->artefactos_ = artefactos;
    Json r = pedir("POST", p->base_ + "/session", capacidades, 90);
    if (!r.is_object() || !r["value"].is_object() || !r["value"].contains("sessionId")) {
      error = "no se abrió la sesión: " + (r.is_null() ? std::string("sin respuesta") : r.dump()) + "\n" + p->registro();
      return nullptr;
    }
    p->sesion_id_ = r["value"]["sessionId"].get<std::string>();
    p->sesion_ = std::make_unique<Sesion>(p->base_ + "/session/" + p->sesion_id_, artefactos);
    return p;
  }

  // Ends the program and starts it again on the same HOME (data folder, keyring and
  // bus stay): what a user sees after closing and opening the application. Answers as
  // soon as the new session is open; e2e::reiniciar (pasos.h) also waits for the page.
  bool reiniciar(std::string& error) {
    if (!sesion_id_.empty()) pedir("DELETE", base_ + "/session/" + sesion_id_, nullptr, 20);
    sesion_id_.clear();
    Json r = pedir("POST", base_ + "/session", capacidades_, 90);
    if (!r.is_object() || !r["value"].is_object() || !r["value"].contains("sessionId")) {
      error = "no se abrió la sesión de nuevo: " + (r.is_null() ? std::string("sin respuesta") : r.dump()) + "\n" + registro();
      return false;
    }
    sesion_id_ = r["value"]["sessionId"].get<std::string>();
    sesion_ = std::make_unique<Sesion>(base_ + "/session/" + sesion_id_, artefactos_);
    return true;
  }

  ~Programa() {
    // Ending the session ends the program (the driver answers "no such window" even
    // then); the driver and the bus go with their process group, the keyring (which
    // left the group) and anything else of the temporary HOME after them.
    if (!sesion_id_.empty()) pedir("DELETE", base_ + "/session/" + sesion_id_, nullptr, 20);
    if (driver_ > 0) {
      ::kill(-driver_, SIGTERM);
      int estado = 0;
      ::waitpid(driver_, &estado, 0);
    }
    if (!raiz_.empty()) herramientas::terminar_procesos_con_home(raiz_ / "h");
    std::error_code ec;
    fs::remove_all(raiz_, ec);
  }

  Sesion& sesion() { return *sesion_; }
  // The program's data folder under the temporary HOME.
  fs::path datos() const { return raiz_ / "h/Library/Application Support/com.brenu.tovikLunvare"; }
  std::string registro() const {
    std::ifstream f(raiz_ / "driver.log");
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

 private:
  Programa() = default;
  fs::path raiz_;
  std::string base_;
  pid_t driver_ = 0;
  std::string sesion_id_;
  std::unique_ptr<Sesion> sesion_;
  Json capacidades_;
  fs::path artefactos_;
};

}  // namespace e2e

