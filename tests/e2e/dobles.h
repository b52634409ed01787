// The loopback doubles of the outside services for the window's end-to-end runs:
// ui/pruebas/dobles/servir.mjs in one Node process, listening on the addresses the
// tests' program gives its page (TL_BASE_AUTENTICACION, TL_BASE_API, TL_BASE_CHAT), with
// CORS for the page's origin. The ports are fixed by the build, so runs take a lock
// file and go one at a time, whichever checkout runs them, unless each has a network
// of its own (TL_RED_PROPIA, tests/herramientas/sin_red.sh), whose loopback ports no
// other run shares. The doubles end when their
// standard input closes (the destructor).
//
// What a test asks of them goes through their control paths (/__doble/...): the
// requests each one recorded, routes set from here, the sign-in double's mailbox and
// events sent on the chat host's stream.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "webdriver.h"

namespace e2e {

class Dobles {
 public:
  bool arrancar(const fs::path& carpeta, std::string& error) {
    if (std::getenv("TL_RED_PROPIA") == nullptr) {
      const std::string candado = "/tmp/tovik-lunvare-dobles-" + std::string(TL_PUERTO_AUTENTICACION) + ".lock";
      candado_ = ::open(candado.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (candado_ < 0 || ::flock(candado_, LOCK_EX) != 0) {
        error = "no se pudo tomar " + candado;
        return false;
      }
    }
    registro_ = carpeta / "dobles.log";
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) return false;
    const std::string orden = "exec node " + comillas(TL_DOBLES) + " --autenticacion " + comillas(TL_BASE_AUTENTICACION) +
                              " --api " + comillas(TL_BASE_API) + " --chat " + comillas(TL_BASE_CHAT) +
                              " --origen-pagina tovik://localhost >" + comillas(registro_.string()) + " 2>&1";
    const char* argv[] = {"/bin/sh", "-c", orden.c_str(), nullptr};
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[0], 0);
    int rc = posix_spawn(&pid_, "/bin/sh", &acciones, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&acciones);
    ::close(tubo[0]);
    entrada_ = tubo[1];
    if (rc != 0) {
      error = "no se pudo lanzar node";
      return false;
    }
    for (int i = 0; i < 200; ++i) {
      if (leer_registro().find("listo") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error = "los dobles no arrancaron: " + leer_registro();
    return false;
  }

  // Every request the double at `base` received.
  static Json registro(const std::string& base) { return pedir("GET", base + "/__doble/registro", nullptr, 5); }

  // The answer of `metodo` on `camino` of the double at `base`: {estado, cuerpo}.
  static bool responder(const std::string& base, const std::string& metodo, const std::string& camino, const Json& respuesta) {
    Json r = pedir("POST", base + "/__doble/responder?metodo=" + metodo + "&camino=" + camino, respuesta, 5);
    return r.is_object() && r.value("ok", false);
  }

  // One event on the chat host's stream, to every stream open; answers how many are open.
  static int emitir(const Json& datos) {
    CURL* c = curl_easy_init();
    char* texto = curl_easy_escape(c, datos.dump().c_str(), 0);
    Json r = pedir("GET", std::string(TL_BASE_CHAT) + "/__doble/flujo/sse?datos=" + texto, nullptr, 5);
    curl_free(texto);
    curl_easy_cleanup(c);
    return r.is_object() ? r.value("abiertos", -1) : -1;
  }

  // The code the sign-in double "e-mailed" to `correo`.
  static std::string codigo(const std::string& correo) {
    Json r = pedir("GET", std::string(TL_BASE_AUTENTICACION) + "/__doble/buzon?email=" + correo, nullptr, 5);
    return r.is_object() && r["codigo"].is_string() ? r["codigo"].get<std::string>() : "";
  }

  ~Dobles() {
    if (entrada_ >= 0) ::close(entrada_);
    if (pid_ > 0) {
      int estado = 0;
      for (int i = 0; i < 100 && ::waitpid(pid_, &estado, WNOHANG) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (::waitpid(pid_, &estado, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &estado, 0);
      }
    }
    if (candado_ >= 0) ::close(candado_);
  }

 private:
  std::string leer_registro() const {
    std::ifstream f(registro_);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  pid_t pid_ = 0;
  int entrada_ = -1;
  int candado_ = -1;
  fs::path registro_;
};

}  // namespace e2e
