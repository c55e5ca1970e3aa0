#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sprout::engine {

// The whole content of a regular file in one read; none when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path);

}  // namespace sprout::engine
