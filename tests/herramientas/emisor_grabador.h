// A recording stand-in for the shell's event emitter, for suites that check the
// notices sent to the front end.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bombeo/aviso.h"

// Records every emission (and, when given the notice counter, the counter as it stood
// when the emission came); it can be told to fail by value or by exception.
class EmisorGrabador : public bombeo::Emisor {
 public:
  enum class Modo { bien, falla, lanza };
  struct Emision {
    std::string evento;
    nlohmann::json carga;
    std::uint64_t avisos_al_emitir;
  };

  explicit EmisorGrabador(const std::atomic<std::uint64_t>* avisos = nullptr) : avisos_(avisos) {}

  plataforma::Vacio emitir(std::string_view evento, const nlohmann::json& carga) override {
    emisiones.push_back({std::string(evento), carga, avisos_ != nullptr ? avisos_->load() : 0});
    if (modo == Modo::falla) return plataforma::fallo("ninguna vista web");
    if (modo == Modo::lanza) throw std::runtime_error("la vista se cerró");
    return {};
  }

  Modo modo = Modo::bien;
  std::vector<Emision> emisiones;

 private:
  const std::atomic<std::uint64_t>* avisos_;
};
