/*
 * Wraps OpenSSL's block coder, with a decoder that accepts just one spelling of a value of known
 * size.
 */
#include "engine/Base64.h"

#include <openssl/evp.h>

namespace sprout::engine {

std::string EncodeBase64(std::span<const uint8_t> bytes) {
  // Four characters per started group of three bytes: 4 bytes give 8. The coder's closing NUL
  // lands on the string's own terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size()));
  text.resize(size_t(written));
  return text;
}

std::optional<std::vector<uint8_t>> DecodeBase64Exact(std::string_view text, size_t size) {
  if (text.size() != 4 * ((size + 2) / 3)) return std::nullopt;
  for (char c : text) {
    const bool valid =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!valid) return std::nullopt;
  }
  std::vector<uint8_t> bytes(text.size() / 4 * 3);
  const int decoded =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  // The block decoder counts padding as zero bytes; the encoded length fixes how many are real.
  if (decoded < 0 || size_t(decoded) < size) return std::nullopt;
  bytes.resize(size);
  // Refuses misplaced padding and stray low bits: "QR==" decodes to the same byte as "QQ==", but
  // encodes back as "QQ==".
  if (EncodeBase64(bytes) != text) return std::nullopt;
  return bytes;
}

}  // namespace sprout::engine
