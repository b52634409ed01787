// What the embeddings suites share: where their scripts are, one line read from a
// child with a time limit, and the loopback HTTPS server of the download tests with
// its certificate made by the test.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "herramientas/requisitos.h"
#include "plataforma/proceso.h"

namespace prueba_embeddings {

namespace fs = std::filesystem;

inline std::string node() { return herramientas::node(); }

inline fs::path fuentes() {
  const char* raiz = std::getenv("TL_RAIZ");
  return fs::path(raiz != nullptr ? raiz : ".") / "tests" / "documentos";
}

// One line (without its "\n") from the descriptor within `limite`, or none.
inline std::optional<std::string> leer_linea(int fd, std::chrono::milliseconds limite) {
  std::string linea;
  const auto fin = std::chrono::steady_clock::now() + limite;
  for (;;) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return linea;
    linea.push_back(c);
  }
}

// Runs a program to its end with nothing on its input; true when it exits 0.
inline bool correr(const std::string& programa, std::vector<std::string> argumentos) {
  plataforma::OpcionesProceso op;
  op.programa = programa;
  op.argumentos = std::move(argumentos);
  op.entrada_tubo = false;
  auto p = plataforma::Proceso::lanzar(op);
  if (!p) return false;
  auto s = p->esperar();
  return s && s->codigo == 0;
}

// The HTTPS server of embeddings_servidor.mjs on 127.0.0.1, serving `carpeta`, with a
// certificate for 127.0.0.1 made here and handed to curl through CURL_CA_BUNDLE.
class ServidorModelo {
 public:
  explicit ServidorModelo(const fs::path& trabajo) : carpeta_(trabajo / "servidos") {
    fs::create_directories(carpeta_);
    const std::string cert = (trabajo / "cert.pem").string();
    const std::string clave = (trabajo / "clave.pem").string();
    if (!correr("/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                     "-nodes", "-keyout", clave, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                                     "-addext", "subjectAltName=IP:127.0.0.1"})) {
      error_ = "openssl no hizo el certificado";
      return;
    }
    ::setenv("CURL_CA_BUNDLE", cert.c_str(), 1);
    // A proxy of the machine must not see the loopback requests.
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(v);
    plataforma::OpcionesProceso op;
    op.programa = node();
    op.argumentos = {(fuentes() / "embeddings_servidor.mjs").string(), cert, clave, carpeta_.string()};
    op.salida_tubo = true;
    auto p = plataforma::Proceso::lanzar(op);
    if (!p) {
      error_ = p.error();
      return;
    }
    proceso_.emplace(std::move(*p));
    auto linea = leer_linea(proceso_->fd_salida(), std::chrono::seconds(20));
    if (!linea) {
      error_ = "el servidor no dijo su puerto";
      return;
    }
    puerto_ = nlohmann::json::parse(*linea).at("puerto").get<int>();
  }
  ~ServidorModelo() {
    if (proceso_) {
      proceso_->matar_grupo();
      (void)proceso_->esperar();
    }
  }
  ServidorModelo(const ServidorModelo&) = delete;
  ServidorModelo& operator=(const ServidorModelo&) = delete;

  const std::string& error() const { return error_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(puerto_); }
  const fs::path& carpeta() const { return carpeta_; }

 private:
  fs::path carpeta_;
  std::optional<plataforma::Proceso> proceso_;
  int puerto_ = 0;
  std::string error_;
};

}  // namespace prueba_embeddings
