// Test helpers for the update component: a loopback HTTP server with settable
// bodies, a signing key made in the test, and the feed text.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace prueba {

// A loopback HTTP server answering fixed bodies by path (404 otherwise), or bodies made
// as they are sent: `n` bytes of one letter, with or without their length announced.
class Servidor {
 public:
  Servidor() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    puerto_ = ntohs(a.sin_port);
    listen(fd_, 8);
    hilo_ = std::thread([this] { atender(); });
  }
  ~Servidor() {
    parar_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    hilo_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }
  void poner(const std::string& ruta, std::string cuerpo) {
    std::lock_guard<std::mutex> l(m_);
    generados_.erase(ruta);
    rutas_[ruta] = std::move(cuerpo);
  }
  // Never held whole: sent in pieces of 64 KiB. Without the length the body ends where
  // the server closes.
  void poner_generado(const std::string& ruta, std::uint64_t n, bool con_largo) {
    std::lock_guard<std::mutex> l(m_);
    rutas_.erase(ruta);
    generados_[ruta] = {n, con_largo};
  }

 private:
  void atender() {
    while (!parar_) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string pedido;
      char b[4096];
      while (pedido.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, b, sizeof b);
        if (n <= 0) break;
        pedido.append(b, static_cast<std::size_t>(n));
      }
      std::string ruta = pedido.size() > 4 ? pedido.substr(4, pedido.find(' ', 4) - 4) : "";
      std::optional<std::string> hallado;
      std::optional<std::pair<std::uint64_t, bool>> generado;
      {
        std::lock_guard<std::mutex> l(m_);
        if (auto it = rutas_.find(ruta); it != rutas_.end()) hallado = it->second;
        if (auto it = generados_.find(ruta); it != generados_.end()) generado = it->second;
      }
      if (generado) {
        enviar_generado(c, generado->first, generado->second);
        close(c);
        continue;
      }
      std::string cuerpo = hallado.value_or("no");
      std::string r = std::string("HTTP/1.1 ") + (hallado ? "200 OK" : "404 Not Found") +
                      "\r\nContent-Length: " + std::to_string(cuerpo.size()) +
                      "\r\nConnection: close\r\n\r\n" + cuerpo;
      (void)!send(c, r.data(), r.size(), MSG_NOSIGNAL);
      close(c);
    }
  }
  // Stops at the first failed send: the client hung up.
  static void enviar_generado(int c, std::uint64_t n, bool con_largo) {
    std::string cabecera = "HTTP/1.1 200 OK\r\n";
    if (con_largo) cabecera += "Content-Length: " + std::to_string(n) + "\r\n";
    cabecera += "Connection: close\r\n\r\n";
    if (send(c, cabecera.data(), cabecera.size(), MSG_NOSIGNAL) < 0) return;
    const std::string trozo(65536, 'g');
    while (n > 0) {
      const std::size_t ahora = static_cast<std::size_t>(std::min<std::uint64_t>(n, trozo.size()));
      const ssize_t w = send(c, trozo.data(), ahora, MSG_NOSIGNAL);
      if (w <= 0) return;
      n -= static_cast<std::uint64_t>(w);
    }
  }
  std::mutex m_;  // guards rutas_ and generados_
  std::map<std::string, std::string> rutas_;
  std::map<std::string, std::pair<std::uint64_t, bool>> generados_;
  int fd_ = -1;
  int puerto_ = 0;
  std::atomic<bool> parar_{false};
  std::thread hilo_;
};

inline std::string b64(const std::string& s) {
  std::string r(4 * ((s.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                          reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  r.resize(static_cast<std::size_t>(n));
  return r;
}

// A test signing key and the two texts of the update format.
struct Llave {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                        EVP_PKEY_free};
  std::string id = "12345678";
  std::string firmar(const std::string& m) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> c(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(c.get(), nullptr, nullptr, nullptr, k.get());
    std::string s(64, '\0');
    std::size_t n = 64;
    EVP_DigestSign(c.get(), reinterpret_cast<unsigned char*>(s.data()), &n,
                   reinterpret_cast<const unsigned char*>(m.data()), m.size());
    return s;
  }
  std::string publica() const {
    std::string p(32, '\0');
    std::size_t n = 32;
    EVP_PKEY_get_raw_public_key(k.get(), reinterpret_cast<unsigned char*>(p.data()), &n);
    return b64("untrusted comment: prueba\n" + b64("Ed" + id + p) + "\n");
  }
  std::string firma(const std::string& datos) const {
    std::string sig = firmar(datos);
    return b64("untrusted comment: f\n" + b64("Ed" + id + sig) + "\ntrusted comment: t\n" +
               b64(firmar(sig + "t")) + "\n");
  }
};

inline std::string feed(const std::string& version, const std::string& url, const std::string& firma) {
  return nlohmann::json{{"version", version},
              {"notes", "correcciones"},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", firma}}}}}}
      .dump();
}

}  // namespace prueba
