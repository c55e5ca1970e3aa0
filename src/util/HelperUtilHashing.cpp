/*
 * Computes MD5, SHA-256 and PBKDF2 results as lowercase hex and decodes Base64, all through
 * OpenSSL. The two digests share Digest, and LowerHex formats every binary result. The hashing
 * methods turn exceptions into an empty optional, whereas the Base64 decoder lets them reach its
 * caller.
 */
#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <stdexcept>

#include "diagnostics/Debuger.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace {

// Each byte becomes two digits, high half first, so 0x3A is written as "3a" and the output is
// twice as long as the input.
std::string LowerHex(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(count * 2, '0');
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string Digest(const EVP_MD* md, const std::string& text) {
  // The buffer fits the largest digest OpenSSL has; length then receives the size actually
  // produced, and only that many bytes are formatted.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr) != 1)
    throw std::runtime_error("digest failed");
  return LowerHex(digest, length);
}

}  // namespace

// An empty text is still hashed; only a missing one gives none. Unlike the two methods below, a
// failure here leaves no log line.
std::optional<std::string> HelperUtil::GetMd5Str32(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    return Digest(EVP_md5(), *text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> HelperUtil::Sha256Encode(const std::optional<std::string>& str) {
  try {
    // Thrown inside the try so that a missing text takes the same log-and-return path as a failed
    // digest.
    if (!str) throw std::invalid_argument("Value cannot be null. (Parameter 's')");
    return Digest(EVP_sha256(), *str);
  } catch (const std::exception& e) {
    Debuger::Log(e.what());
    return std::nullopt;
  }
}

std::optional<std::string> HelperUtil::PBKDF2(const std::optional<std::string>& password,
                                              const std::optional<std::string>& saltValue, int iterations,
                                              int length) {
  try {
    if (!password) throw std::invalid_argument("Value cannot be null. (Parameter 'password')");
    if (!saltValue) throw std::invalid_argument("Value cannot be null. (Parameter 's')");
    // The salt is measured in bytes, not characters, so multi-byte UTF-8 characters count more
    // than once.
    if (saltValue->size() < 8) throw std::invalid_argument("Salt is not at least eight bytes.");
    if (iterations < 1) throw std::out_of_range("Positive number required. (Parameter 'iterations')");
    if (length < 1) throw std::out_of_range("Positive number required. (Parameter 'cb')");
    // length counts raw key bytes; the returned hex text has twice as many characters, so 16 gives
    // 32.
    std::vector<unsigned char> key(static_cast<size_t>(length));
    if (PKCS5_PBKDF2_HMAC_SHA1(password->data(), int(password->size()),
                               reinterpret_cast<const unsigned char*>(saltValue->data()), int(saltValue->size()),
                               iterations, length, key.data()) != 1)
      throw std::runtime_error("PBKDF2 derivation failed");
    return LowerHex(key.data(), key.size());
  } catch (const std::exception& e) {
    Debuger::Log(e.what());
    return std::nullopt;
  }
}

std::string HelperUtil::OnGetLinks(const std::string& info) {
  // The smart pointer frees the context on the throwing paths as well.
  std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> ctx(EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
  if (!ctx) throw std::runtime_error("Base64 decoder unavailable");
  EVP_DecodeInit(ctx.get());
  // Four input characters carry at most three bytes; the extra three leave room for rounding, so 8
  // characters reserve 9 bytes.
  std::string out(info.size() / 4 * 3 + 3, '\0');
  int written = 0, tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  // Length must be whole groups: the decoder alone would accept a cut final group.
  size_t significant = 0;
  // Whitespace is left out of the count, so line breaks inside the text do not upset the check for
  // groups of four.
  for (char c : info)
    if (!std::isspace(static_cast<unsigned char>(c))) ++significant;
  if (significant % 4 != 0 ||
      EVP_DecodeUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(info.data()),
                       int(info.size())) < 0 ||
      EVP_DecodeFinal(ctx.get(), dst + written, &tail) < 0)
    throw std::invalid_argument("The input is not a valid Base-64 string.");
  // Cuts the oversized buffer down to what was decoded: "TQ==" reserves 6 bytes and keeps 1.
  out.resize(size_t(written + tail));
  return out;
}

}  // namespace sprout
