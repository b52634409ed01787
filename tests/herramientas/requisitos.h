// What a test needs from the machine: a display, the project's Node, the front end's
// packages. Without it the test is skipped and says why, except
// under CI (CI set and not "false" or "0"), whose set-up provides every one of them:
// there a missing one is a failure, so a broken set-up cannot pass as skips.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace herramientas {

inline bool en_ci() {
  const char* v = std::getenv("CI");
  if (v == nullptr) return false;
  const std::string_view s(v);
  return !s.empty() && s != "false" && s != "0";
}

// The Node the build chose (TL_NODE, set for every test); empty when unset.
inline std::string node() {
  const char* v = std::getenv("TL_NODE");
  return v ? v : "";
}

inline bool hay_node() { return !node().empty() && ::access(node().c_str(), X_OK) == 0; }
inline bool hay_pantalla() { return std::getenv("DISPLAY") != nullptr; }

}  // namespace herramientas

// In a test body or SetUp: goes on only when `condicion` holds; else skips with
// `motivo`, or fails under CI.
#define TL_REQUIERE(condicion, motivo)                     \
  do {                                                     \
    if (!(condicion)) {                                    \
      if (::herramientas::en_ci()) {                       \
        FAIL() << "falta en CI: " << motivo;               \
      } else {                                             \
        GTEST_SKIP() << motivo;                            \
      }                                                    \
    }                                                      \
  } while (0)
