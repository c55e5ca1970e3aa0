#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sprout {

// AES-CBC with PKCS#7 padding, keyed by text.
class AESHelper {
 public:
  // Key and IV are the UTF-8 bytes of the texts as they stand (16/24/32 and 16 bytes, else
  // std::invalid_argument); the ciphertext travels as standard Base64. A missing value throws
  // std::invalid_argument, malformed Base64 or a bad final block std::runtime_error.
  static std::string AesStr(const std::optional<std::string>& value, const std::string& keyVal,
                            const std::string& ivVal);
  static std::string UnAesStr(const std::string& value, const std::string& keyVal, const std::string& ivVal);

  // Always AES-256: the texts are space-padded (or cut) to 32 key and 16 IV bytes. Every failure
  // gives none.
  static std::optional<std::vector<uint8_t>> AesByte(std::span<const uint8_t> data, const std::string& keyVal,
                                                     const std::string& ivVal);
  static std::optional<std::vector<uint8_t>> UnAesByte(std::span<const uint8_t> data, const std::string& keyVal,
                                                       const std::string& ivVal);
};

}  // namespace sprout
