/*
 * Encrypts and decrypts with AES in CBC mode through OpenSSL's EVP interface. The text pair uses
 * key and IV bytes unchanged, picks the cipher by key length, carries ciphertext as Base64 and
 * lets exceptions out. The byte pair fits key and IV to fixed lengths and turns standard
 * exceptions into an empty optional. All four calls end in RunCipher.
 */
#include "hotupdate/AESHelper.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace sprout {

namespace {

constexpr size_t kChunk = 1024;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

const EVP_CIPHER* CipherForKey(size_t keyBytes) {
  switch (keyBytes) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: throw std::invalid_argument("Specified key is not a valid size for this algorithm.");
  }
}

// The padded form of the byte variants: first `size` bytes of the text, spaces after it.
std::vector<uint8_t> PaddedKeyBytes(const std::string& text, size_t size) {
  // Sizes count bytes, not characters: for size 32, a 5-byte text gets 27 spaces and a 40-byte
  // text loses its last 8 bytes.
  std::vector<uint8_t> bytes(size, ' ');
  std::copy_n(text.begin(), std::min(text.size(), size), bytes.begin());
  return bytes;
}

// Runs the whole input through the cipher in chunks; the context is cleared on the way out.
std::vector<uint8_t> RunCipher(bool encrypt, const EVP_CIPHER* cipher, std::span<const uint8_t> key,
                               std::span<const uint8_t> iv, std::span<const uint8_t> data) {
  // EVP takes the IV as a bare pointer without a length, so the size must be checked before the
  // call.
  if (iv.size() != 16) throw std::invalid_argument("Specified initialization vector (IV) does not match the block size for this algorithm.");
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    throw std::runtime_error("AES set-up failed");
  }
  // Padding adds 1 to 16 bytes, so one extra block is enough: 32 bytes encrypt to 48, which fills
  // the buffer exactly.
  std::vector<uint8_t> out(data.size() + 16);
  size_t used = 0;
  for (size_t offset = 0; offset < data.size(); offset += kChunk) {
    const size_t piece = std::min(kChunk, data.size() - offset);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data() + used, &written, data.data() + offset, static_cast<int>(piece)) != 1) {
      throw std::runtime_error("AES transform failed");
    }
    // EVP holds bytes back between calls, so the position moves by what was written, not by piece.
    // When decrypting, a first chunk of 1024 bytes yields 1008, as the last block may hold the
    // padding.
    used += static_cast<size_t>(written);
  }
  int written = 0;
  // When decrypting, this step checks the padding; if it fails, the bytes already decrypted are
  // wiped before the throw.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + used, &written) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    throw std::runtime_error("Padding is invalid and cannot be removed.");
  }
  out.resize(used + static_cast<size_t>(written));
  return out;
}

std::string ToBase64(std::span<const uint8_t> bytes) {
  // Each started group of three bytes takes four characters, so 4 bytes give 8. EVP_EncodeBlock
  // also writes a closing NUL, which lands on the string's own terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

std::vector<uint8_t> FromBase64(const std::string& text) {
  // Whitespace is ignored; everything else must be whole four-character groups.
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  }
  size_t padding = 0;
  while (padding < 2 && padding < compact.size() && compact[compact.size() - 1 - padding] == '=') ++padding;
  bool valid = compact.size() % 4 == 0;
  // Only one or two '=' at the very end count as padding; one anywhere else fails here.
  for (size_t i = 0; valid && i < compact.size() - padding; ++i) valid = IsBase64Char(compact[i]);
  if (!valid) throw std::runtime_error("The input is not a valid Base-64 string.");
  std::vector<uint8_t> bytes(compact.size() / 4 * 3);
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                static_cast<int>(compact.size()));
  if (n < 0) throw std::runtime_error("The input is not a valid Base-64 string.");
  // EVP_DecodeBlock counts padding as decoded bytes: "QQ==" returns 3, and taking off 2 leaves the
  // single real byte.
  bytes.resize(static_cast<size_t>(n) - padding);
  return bytes;
}

}  // namespace

std::string AESHelper::AesStr(const std::optional<std::string>& value, const std::string& keyVal,
                              const std::string& ivVal) {
  if (!value) throw std::invalid_argument("未将对象引用设置到对象的实例。");
  const auto cipher = RunCipher(true, CipherForKey(keyVal.size()), AsBytes(keyVal), AsBytes(ivVal), AsBytes(*value));
  return ToBase64(cipher);
}

std::string AESHelper::UnAesStr(const std::string& value, const std::string& keyVal, const std::string& ivVal) {
  // The key length is checked before the Base64 is decoded, and the IV only after it, which
  // decides the error reported when several inputs are bad.
  const EVP_CIPHER* cipher = CipherForKey(keyVal.size());
  const auto plain = RunCipher(false, cipher, AsBytes(keyVal), AsBytes(ivVal), FromBase64(value));
  return std::string(plain.begin(), plain.end());
}

std::optional<std::vector<uint8_t>> AESHelper::AesByte(std::span<const uint8_t> data, const std::string& keyVal,
                                                       const std::string& ivVal) {
  try {
    return RunCipher(true, EVP_aes_256_cbc(), PaddedKeyBytes(keyVal, 32), PaddedKeyBytes(ivVal, 16), data);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> AESHelper::UnAesByte(std::span<const uint8_t> data, const std::string& keyVal,
                                                         const std::string& ivVal) {
  try {
    return RunCipher(false, EVP_aes_256_cbc(), PaddedKeyBytes(keyVal, 32), PaddedKeyBytes(ivVal, 16), data);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace sprout
