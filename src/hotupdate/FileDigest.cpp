/*
 * Hashes files and byte spans with OpenSSL and returns lower-case hex. Files pass through a fixed
 * 64 KiB buffer, spans are digested in one call, and both end in the same hex conversion.
 */
#include "hotupdate/FileDigest.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/Log.h"

namespace sprout {

namespace {

std::string Hex(const unsigned char *bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    // High nibble first, so byte 0x3A gives "3a" and a byte below 16 keeps its leading zero.
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}

} // namespace

std::string FileDigestHex(const std::string &path, DigestKind kind) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return "";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    engine::LogError("cannot open " + path + " for hashing");
    return "";
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                              &EVP_MD_CTX_free);
  EVP_DigestInit_ex(
      ctx.get(), kind == DigestKind::Md5 ? EVP_md5() : EVP_sha256(), nullptr);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last, short read sets the fail state yet still delivers bytes, so the count decides, not
    // the stream.
    if (in.gcount() > 0)
      EVP_DigestUpdate(ctx.get(), buffer.data(),
                       static_cast<size_t>(in.gcount()));
  }
  // End of file also ends the loop; bad() tells a read error apart, whose partial digest must not
  // be returned.
  if (in.bad()) {
    engine::LogError("cannot read " + path + " for hashing");
    return "";
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return Hex(digest, size);
}

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return Hex(digest, size);
}

} // namespace sprout
