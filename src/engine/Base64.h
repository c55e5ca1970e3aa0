#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sprout::engine {

// Padded standard Base64.
std::string EncodeBase64(std::span<const uint8_t> bytes);

// The bytes of text when it is the one canonical encoding of exactly `size` bytes (keys and
// signatures have fixed sizes, so any other text is refused rather than read leniently).
std::optional<std::vector<uint8_t>> DecodeBase64Exact(std::string_view text, size_t size);

}  // namespace sprout::engine
