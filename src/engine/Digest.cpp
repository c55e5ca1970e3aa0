/*
 * Computes MD5 or SHA-256 digests through OpenSSL and writes them as hexadecimal text. A Digest
 * keeps one running OpenSSL context: the constructor starts it, Update feeds it piece by piece,
 * and FinalHex closes it. The free functions run that same sequence over one block in memory or
 * over a file.
 */
#include "engine/Digest.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/Log.h"

namespace sprout::engine {

namespace {

// Fetched once: looking an algorithm up by name at every digest's start takes a lock the other
// hashing threads share.
const EVP_MD* Algorithm(DigestKind kind) {
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  const EVP_MD* md = kind == DigestKind::Md5 ? md5 : sha256;
  if (!md)
    throw std::runtime_error("this OpenSSL offers no " + std::string(kind == DigestKind::Md5 ? "MD5" : "SHA-256"));
  return md;
}

}  // namespace

std::string Hex(std::span<const uint8_t> bytes, HexCase letters) {
  const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string text(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // High four bits first, then the low four: byte 0x3F becomes "3f", or "3F" in upper case.
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0xF];
  }
  return text;
}

struct Digest::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Digest::Digest(DigestKind kind) : context_(std::make_unique<Context>()) {
  if (!context_->md || EVP_DigestInit_ex(context_->md, Algorithm(kind), nullptr) != 1)
    throw std::runtime_error("cannot start a digest");
}

// Defined here, where Context is complete, because unique_ptr needs the whole type to delete it.
Digest::~Digest() = default;

void Digest::Update(const void* data, size_t size) { EVP_DigestUpdate(context_->md, data, size); }

std::string Digest::FinalHex(HexCase letters) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(context_->md, digest, &size);
  // OpenSSL sets size to 16 for MD5 and 32 for SHA-256, so the text has 32 or 64 characters.
  return Hex({digest, size}, letters);
}

std::string DigestHex(DigestKind kind, std::string_view bytes, HexCase letters) {
  Digest digest(kind);
  digest.Update(bytes);
  return digest.FinalHex(letters);
}

std::string DigestHex(DigestKind kind, std::span<const uint8_t> bytes, HexCase letters) {
  return DigestHex(kind, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), letters);
}

std::string FileDigestHex(const std::string& path, DigestKind kind) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LogError("cannot open " + path + " for hashing");
    return "";
  }
  Digest digest(kind);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // A read that meets the end of the file sets the stream's fail state, yet gcount still tells
    // how many bytes it delivered; they are hashed before the loop ends.
    if (in.gcount() > 0) digest.Update(buffer.data(), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    LogError("cannot read " + path + " for hashing");
    return "";
  }
  return digest.FinalHex();
}

}  // namespace sprout::engine
