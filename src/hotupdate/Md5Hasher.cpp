/*
 * Feeds bytes to OpenSSL's MD5 through a context that lives as long as the hasher, so data may
 * arrive in pieces of any size before Final turns the digest into text.
 */
#include "hotupdate/Md5Hasher.h"

#include <openssl/evp.h>

namespace sprout {

struct Md5Hasher::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Md5Hasher::Md5Hasher() : context_(std::make_unique<Context>()) { EVP_DigestInit_ex(context_->md, EVP_md5(), nullptr); }

Md5Hasher::~Md5Hasher() = default;

void Md5Hasher::Update(const void* data, size_t size) { EVP_DigestUpdate(context_->md, data, size); }

std::string Md5Hasher::Final() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context_->md, digest, &size);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0x3F becomes '3', then 'F'.
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0xF]);
  }
  return text;
}

}  // namespace sprout
