#pragma once

#include <optional>
#include <string>

namespace sprout {

// A published script file (".bytes") back to its source text: inflate, then AES with the key
// and IV texts of GameInfo. Nothing when it does not decode.
std::optional<std::string> DecodeScriptFile(const std::string& bytes);

}  // namespace sprout
