// The values some environment variables have now, given back when the guard goes: a
// variable that was not set is unset again.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace herramientas {

class EntornoGuardado {
 public:
  EntornoGuardado(std::initializer_list<const char*> nombres) {
    for (const char* k : nombres) {
      const char* v = std::getenv(k);
      previas_.emplace_back(k, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~EntornoGuardado() {
    for (const auto& [k, v] : previas_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
      else ::unsetenv(k.c_str());
    }
  }
  EntornoGuardado(const EntornoGuardado&) = delete;
  EntornoGuardado& operator=(const EntornoGuardado&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> previas_;
};

}  // namespace herramientas
