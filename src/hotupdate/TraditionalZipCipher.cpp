/*
 * Encrypts and decrypts zip entry data with three running keys that start from fixed values and
 * absorb the password. Each byte handled changes the keys, so one object serves one entry in one
 * direction: the header first, then the data in order.
 */
#include "hotupdate/TraditionalZipCipher.h"

#include <openssl/rand.h>
#include <zlib.h>

#include <stdexcept>

namespace sprout {

namespace {

uint32_t CrcStep(uint32_t crc, uint8_t b) {
  static const z_crc_t* table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

TraditionalZipCipher::TraditionalZipCipher(const std::string& password) : keys_{305419896u, 591751049u, 878082192u} {
  for (const char c : password) UpdateKeys(static_cast<uint8_t>(c));
}

uint8_t TraditionalZipCipher::KeyStreamByte() const {
  // Starting from 878082192, the low 16 bits are 30864, temp is 30866, and 30866 * 30867 >> 8 ends
  // in the byte 171.
  const uint32_t temp = (keys_[2] & 0xFFFF) | 2;
  return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

void TraditionalZipCipher::UpdateKeys(uint8_t plain) {
  keys_[0] = CrcStep(keys_[0], plain);
  // Each key feeds the next, so the order matters; the unsigned arithmetic wraps on purpose.
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = CrcStep(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

void TraditionalZipCipher::Decrypt(std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) {
    b ^= KeyStreamByte();
    UpdateKeys(b);
  }
}

void TraditionalZipCipher::Encrypt(std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) {
    const uint8_t plain = b;
    b ^= KeyStreamByte();
    // The keys advance on the plain byte in both directions, hence the copy taken before the XOR.
    UpdateKeys(plain);
  }
}

std::array<uint8_t, TraditionalZipCipher::kHeaderSize> TraditionalZipCipher::MakeHeader(uint8_t checkByte) {
  std::array<uint8_t, kHeaderSize> header{};
  if (RAND_bytes(header.data(), static_cast<int>(kHeaderSize - 1)) != 1) {
    throw std::runtime_error("no random bytes for the zip encryption header");
  }
  header[kHeaderSize - 1] = checkByte;
  Encrypt(header);
  return header;
}

bool TraditionalZipCipher::AcceptHeader(std::array<uint8_t, kHeaderSize> header, uint8_t checkByte) {
  // The header is a copy, but the keys move on 12 bytes, ready for the entry data.
  Decrypt(header);
  return header[kHeaderSize - 1] == checkByte;
}

}  // namespace sprout
