#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sprout {

// A packaged script file (".bytes") is zlib(AES-256-CBC(source)) with the space-padded key and IV
// texts of AESHelper's byte variants. The Lua loader decodes, the publisher encodes.
class ScriptFileCodec {
 public:
  static std::vector<uint8_t> Encode(std::span<const uint8_t> source, const std::string& keyText,
                                     const std::string& ivText);
  // None when the file is not a valid zlib stream or does not decrypt; the reason goes to the log.
  static std::optional<std::vector<uint8_t>> Decode(std::span<const uint8_t> file, const std::string& keyText,
                                                    const std::string& ivText);
};

}  // namespace sprout
