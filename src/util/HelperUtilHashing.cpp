#include <openssl/evp.h>

#include <cctype>
#include <memory>
#include <stdexcept>

#include "diagnostics/Debuger.h"
#include "engine/Digest.h"
#include "util/HelperUtil.h"

namespace sprout {

std::optional<std::string> HelperUtil::GetMd5Str32(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    return engine::DigestHex(engine::DigestKind::Md5, *text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> HelperUtil::Sha256Encode(const std::optional<std::string>& str) {
  try {
    if (!str) throw std::invalid_argument("Value cannot be null. (Parameter 's')");
    return engine::DigestHex(engine::DigestKind::Sha256, *str);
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
    if (saltValue->size() < 8) throw std::invalid_argument("Salt is not at least eight bytes.");
    if (iterations < 1) throw std::out_of_range("Positive number required. (Parameter 'iterations')");
    if (length < 1) throw std::out_of_range("Positive number required. (Parameter 'cb')");
    std::vector<unsigned char> key(static_cast<size_t>(length));
    if (PKCS5_PBKDF2_HMAC_SHA1(password->data(), int(password->size()),
                               reinterpret_cast<const unsigned char*>(saltValue->data()), int(saltValue->size()),
                               iterations, length, key.data()) != 1)
      throw std::runtime_error("PBKDF2 derivation failed");
    return engine::Hex(key);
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
