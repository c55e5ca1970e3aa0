#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sprout {

// The traditional PKWARE zip encryption (a stream cipher keyed by the password, with a 12-byte
// header before the entry data). Debian's minizip is built without it, so the zip reader and
// writer apply it around minizip's raw entry access.
class TraditionalZipCipher {
 public:
  static constexpr size_t kHeaderSize = 12;

  explicit TraditionalZipCipher(const std::string& password);

  void Decrypt(std::span<uint8_t> bytes);
  void Encrypt(std::span<uint8_t> bytes);

  // A fresh random header whose last byte is checkByte, encrypted with these keys.
  std::array<uint8_t, kHeaderSize> MakeHeader(uint8_t checkByte);
  // Decrypts a header; true when its last byte is checkByte (a wrong password almost never is).
  bool AcceptHeader(std::array<uint8_t, kHeaderSize> header, uint8_t checkByte);

 private:
  uint8_t KeyStreamByte() const;
  void UpdateKeys(uint8_t plain);

  uint32_t keys_[3];
};

}  // namespace sprout
