/*
 * Makes Ed25519 key pairs, signs byte ranges and checks signatures through OpenSSL's EVP calls.
 * Signing parses the PEM key afresh on each call; checking decodes the Base64 signature once and
 * tries the given keys in order until one fits. Failures differ by direction: a private key that
 * cannot be read or used throws ContentSignatureError, while a signature that is malformed or does
 * not match comes back as false or nothing.
 */
#include "hotupdate/ContentSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include "engine/Base64.h"

namespace sprout {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

constexpr size_t kSignatureBytes = 64;

// For a space, "ab" and a newline, first is 1 and the last kept index is 2, so 2 characters
// remain. Text of white space alone gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

KeyPtr ReadPrivateKey(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  // PEM can carry other key types, such as RSA, so a successful parse is not enough.
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    throw ContentSignatureError("not an Ed25519 private key in PEM form");
  }
  return key;
}

std::string RawPublicKey(EVP_PKEY* key) {
  ContentSignature::PublicKey raw{};
  // Goes in as the room available and comes back as the number of bytes written.
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size()) {
    throw ContentSignatureError("the public half of the key cannot be read");
  }
  return engine::EncodeBase64(raw);
}

}  // namespace

ContentSignature::KeyPair ContentSignature::GenerateKeyPair() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                      &EVP_PKEY_CTX_free);
  EVP_PKEY* made = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
    throw ContentSignatureError("no Ed25519 key could be generated");
  }
  KeyPtr key(made, &EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw ContentSignatureError("the private key cannot be written as PEM");
  }
  char* data = nullptr;
  // data points into the BIO's own memory, so the text is copied into the result before bio is
  // released.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return {std::string(data, size_t(length)), RawPublicKey(key.get())};
}

std::string ContentSignature::Sign(const std::string& privateKeyPem, std::span<const uint8_t> bytes) {
  KeyPtr key = ReadPrivateKey(privateKeyPem);
  MdContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::array<uint8_t, kSignatureBytes> signature{};
  size_t length = signature.size();
  // The digest is null because Ed25519 does its own hashing; the whole message therefore goes
  // through one call instead of a series of updates.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length, bytes.data(), bytes.size()) != 1 ||
      length != signature.size()) {
    throw ContentSignatureError("signing failed");
  }
  return engine::EncodeBase64(signature);
}

std::string ContentSignature::PublicKeyOf(const std::string& privateKeyPem) {
  // The temporary key lives until the end of the full expression, so the raw pointer stays valid
  // during the call.
  return RawPublicKey(ReadPrivateKey(privateKeyPem).get());
}

bool ContentSignature::Verify(std::span<const uint8_t> bytes, std::string_view signatureText,
                              std::span<const PublicKey> keys) {
  return VerifyingKey(bytes, signatureText, keys).has_value();
}

std::optional<size_t> ContentSignature::VerifyingKey(std::span<const uint8_t> bytes, std::string_view signatureText,
                                                     std::span<const PublicKey> keys) {
  const auto signature = engine::DecodeBase64Exact(Trim(signatureText), kSignatureBytes);
  if (!signature) return std::nullopt;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (Verify(bytes, *signature, keys[i])) return i;
  }
  return std::nullopt;
}

bool ContentSignature::Verify(std::span<const uint8_t> bytes, std::span<const uint8_t> signature, const PublicKey& key) {
  if (signature.size() != kSignatureBytes) return false;
  KeyPtr publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  MdContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!publicKey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
    return false;
  }
  // OpenSSL returns 0 for a mismatch and may return a negative value for other failures, so only 1
  // counts as valid.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) == 1;
}

}  // namespace sprout
