#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sprout {

// Raises a connection event through the shared event dispatcher under "NetworkEventKey": an
// array of the code and, when given, the text.
void RaiseNetworkEvent(int32_t code, std::optional<std::string> text = std::nullopt);

}  // namespace sprout
