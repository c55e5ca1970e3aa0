#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sprout {

enum class TextEncoding { UTF8, ASCII, Latin1 };

// Text from bytes in the given encoding, always valid UTF-8 (bad sequences become U+FFFD), so bytes
// from outside never reach the scripts as a broken string.
std::string DecodeText(std::span<const uint8_t> bytes, TextEncoding encoding);
// Bytes of a UTF-8 text in the given encoding (characters it cannot hold become '?').
std::vector<uint8_t> EncodeText(std::string_view utf8, TextEncoding encoding);

}  // namespace sprout
