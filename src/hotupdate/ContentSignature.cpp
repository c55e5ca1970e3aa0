/*
 * Makes Ed25519 keys, signs byte strings and checks signatures through OpenSSL, with keys and
 * signatures crossing the interface as text. The signing side reads the PEM key afresh on each
 * call; the checking side turns text into raw bytes first, so VerifyingKey decodes a signature
 * once and then tries it against one key after another. Failures while generating, signing or
 * reading a private key throw, while a bad signature or public key comes back as an empty or false
 * result. No state is kept between calls, and each OpenSSL object is owned by a smart pointer.
 */
#include "hotupdate/ContentSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace sprout {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

constexpr size_t kSignatureBytes = 64;

// The result is a view into the caller's text, empty when that holds white space alone.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Every started group of 3 bytes becomes 4 characters: 32 bytes give 4 * 11 = 44, 64 bytes give
// 88. EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
std::string ToBase64(std::span<const uint8_t> bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size()));
  text.resize(size_t(written));
  return text;
}

// Exactly `size` bytes of padded standard Base64, or nothing.
std::optional<std::vector<uint8_t>> FromBase64(std::string_view text, size_t size) {
  if (text.size() != 4 * ((size + 2) / 3)) return std::nullopt;
  // EVP_DecodeBlock skips white space at both ends by itself, so the alphabet is checked first to
  // keep such text out.
  for (char c : text) {
    const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                       c == '/' || c == '=';
    if (!valid) return std::nullopt;
  }
  // 44 characters need room for 33 bytes, and the decoder reports 33 for a 32-byte key; the resize
  // below drops the one that came from padding.
  std::vector<uint8_t> bytes(text.size() / 4 * 3);
  const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  // The block decoder counts padding as zero bytes; the encoded length fixes how many are real.
  if (decoded < 0 || size_t(decoded) < size) return std::nullopt;
  bytes.resize(size);
  // Encoding again leaves one accepted spelling per value: unused low bits set in the last
  // character, or a misplaced '=', change the text and are refused.
  if (ToBase64(bytes) != text) return std::nullopt;
  return bytes;
}

KeyPtr ReadPrivateKey(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), &BIO_free);
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    throw ContentSignatureError("not an Ed25519 private key in PEM form");
  }
  return key;
}

std::string RawPublicKey(EVP_PKEY* key) {
  ContentSignature::PublicKey raw{};
  size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size()) {
    throw ContentSignatureError("the public half of the key cannot be read");
  }
  return ToBase64(raw);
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
  // The memory belongs to bio, so the PEM text is copied into the result before bio is freed.
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return {std::string(data, size_t(length)), RawPublicKey(key.get())};
}

std::string ContentSignature::Sign(const std::string& privateKeyPem, std::span<const uint8_t> bytes) {
  KeyPtr key = ReadPrivateKey(privateKeyPem);
  MdContextPtr context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::array<uint8_t, kSignatureBytes> signature{};
  size_t length = signature.size();
  // The digest argument is null because Ed25519 does its own hashing; it also takes the message in
  // one call, not in pieces.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length, bytes.data(), bytes.size()) != 1 ||
      length != signature.size()) {
    throw ContentSignatureError("signing failed");
  }
  return ToBase64(signature);
}

std::string ContentSignature::PublicKeyOf(const std::string& privateKeyPem) {
  return RawPublicKey(ReadPrivateKey(privateKeyPem).get());
}

std::optional<std::vector<ContentSignature::PublicKey>> ContentSignature::ParsePublicKeys(std::string_view text,
                                                                                          std::string& error) {
  std::vector<PublicKey> keys;
  size_t at = 0;
  while (at < text.size()) {
    // With "A, B" the comma ends the first word, the space then yields an empty word that is
    // skipped, and min() lets the last word run to the end of the text.
    const size_t end = std::min(text.find_first_of(", \t\r\n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    const auto raw = FromBase64(word, sizeof(PublicKey));
    if (!raw) {
      error = "\"" + std::string(word) + "\" is not an Ed25519 public key (44 characters of Base64)";
      return std::nullopt;
    }
    PublicKey key{};
    std::copy(raw->begin(), raw->end(), key.begin());
    keys.push_back(key);
  }
  if (keys.empty()) {
    error = "no public key given";
    return std::nullopt;
  }
  return keys;
}

bool ContentSignature::Verify(std::span<const uint8_t> bytes, std::string_view signatureText,
                              std::span<const PublicKey> keys) {
  return VerifyingKey(bytes, signatureText, keys).has_value();
}

std::optional<size_t> ContentSignature::VerifyingKey(std::span<const uint8_t> bytes, std::string_view signatureText,
                                                     std::span<const PublicKey> keys) {
  const auto signature = FromBase64(Trim(signatureText), kSignatureBytes);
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
  // OpenSSL answers 0 for a mismatch and may answer a negative number for an error, so only
  // exactly 1 counts as valid.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) == 1;
}

}  // namespace sprout
