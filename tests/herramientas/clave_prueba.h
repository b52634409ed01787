// The at-rest master key of the test tool: the tool's database and containers live
// in a temporary HOME and never meet the credential store.
#pragma once

#include <string_view>

namespace servidor {

inline constexpr std::string_view kClaveDePrueba =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

}  // namespace servidor
