#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ContentPublicKeys.h"

namespace sprout {

class ContentSignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ed25519 signatures over published lists. A public key travels as the Base64 text of its 32 raw
// bytes, a signature as the Base64 text of its 64 bytes; a private key is a PEM (PKCS #8) text.
class ContentSignature {
 public:
  using PublicKey = ContentPublicKey;

  // A signature lives beside its list under the list's name plus this.
  static constexpr const char* kSuffix = ".sig";

  struct KeyPair {
    std::string privateKeyPem;
    std::string publicKey;
  };
  static KeyPair GenerateKeyPair();

  // Throws ContentSignatureError for a text that is not an Ed25519 private key. The message never
  // quotes the key.
  static std::string Sign(const std::string& privateKeyPem, std::span<const uint8_t> bytes);
  static std::string PublicKeyOf(const std::string& privateKeyPem);

  // True when signatureText (surrounding white space allowed) is a valid signature of bytes under
  // any of the keys.
  static bool Verify(std::span<const uint8_t> bytes, std::string_view signatureText, std::span<const PublicKey> keys);
  // Which of the keys the signature verifies under, tried in their order; nothing when none.
  static std::optional<size_t> VerifyingKey(std::span<const uint8_t> bytes, std::string_view signatureText,
                                            std::span<const PublicKey> keys);
  static bool Verify(std::span<const uint8_t> bytes, std::span<const uint8_t> signature, const PublicKey& key);
};

}  // namespace sprout
