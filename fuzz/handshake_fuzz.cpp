// Fuzz target of the handshake file the channel daemon publishes, `canal.hs.json`, as
// the start and the sweep read it (`canal::leer_handshake_texto`).
//
// What must hold for any input: no fault; a handshake read has a nonce that is the
// file's `nonce` text and a port that is its `puerto`, an integer from 0 to 65535.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/handshake/ (tests/fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "canal/canal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
  const auto hs = canal::leer_handshake_texto(texto);
  if (!hs) return 0;
  const auto j = nlohmann::json::parse(texto, nullptr, false);
  if (!j.is_object() || j.value("nonce", std::string()) != hs->first || !j.contains("nonce")) std::abort();
  const auto& p = j["puerto"];
  if (!p.is_number_integer() || p.get<std::int64_t>() != hs->second) std::abort();
  return 0;
}
