// Stand-ins for the live daemon's journal and send interfaces: a journal that keeps
// everything after the acknowledged point (as the daemon does), and a sender that
// hands out scripted send ids and outcomes and records every send.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "canal/cliente.h"

class DiarioFalso : public canal::DiarioCanal {
 public:
  std::vector<canal::RegistroDiario> registros;
  std::optional<std::string> falla_lectura;
  std::optional<std::string> falla_confirmar;
  mutable std::vector<std::uint64_t> confirmados;

  plataforma::Resultado<std::vector<canal::RegistroDiario>> leer_eventos() const override {
    if (falla_lectura) return plataforma::fallo(*falla_lectura);
    std::vector<canal::RegistroDiario> lote;
    for (const auto& r : registros)
      if (confirmados.empty() || r.seq > confirmados.back()) lote.push_back(r);
    return lote;
  }
  plataforma::Vacio confirmar_hasta(std::uint64_t hasta) const override {
    if (falla_confirmar) return plataforma::fallo(*falla_confirmar);
    confirmados.push_back(hasta);
    return {};
  }
};

class EnvioFalso : public canal::EnvioCanal {
 public:
  struct Envio {
    std::string jid, texto, id;
    std::optional<canal::MedioSaliente> medio;
    std::optional<std::string> contenido_prestado;  // the loan copy's bytes at send time
  };
  mutable std::deque<plataforma::Resultado<std::string>> ids;  // empty: "ENV{n}"
  mutable std::deque<canal::ResultadoEnvio> resultados;        // empty: Aceptado
  mutable std::vector<Envio> envios;
  mutable int pedidos = 0;
  std::function<void()> al_pedir;  // runs before each send id is handed out

  plataforma::Resultado<std::string> pedir_id_envio() const override {
    ++pedidos;
    if (al_pedir) al_pedir();
    if (ids.empty()) return "ENV" + std::to_string(pedidos);
    auto r = ids.front();
    ids.pop_front();
    return r;
  }
  canal::ResultadoEnvio enviar(std::string_view jid, std::string_view texto, std::string_view id,
                               const std::optional<canal::MedioSaliente>& medio) const override {
    Envio e{std::string(jid), std::string(texto), std::string(id), medio, std::nullopt};
    if (medio && std::filesystem::exists(medio->ruta)) {
      std::FILE* f = std::fopen(medio->ruta.c_str(), "rb");
      std::string bytes;
      for (int c; f != nullptr && (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
      if (f != nullptr) std::fclose(f);
      e.contenido_prestado = bytes;
    }
    envios.push_back(std::move(e));
    if (resultados.empty()) return {canal::ResultadoEnvio::Tipo::Aceptado, ""};
    auto r = resultados.front();
    resultados.pop_front();
    return r;
  }
};
