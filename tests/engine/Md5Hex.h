#pragma once

#include <openssl/evp.h>

#include <cctype>
#include <string>
#include <string_view>

namespace sprout::testing {

// The MD5 of bytes as 32 hexadecimal digits, as the file lists write it (upper case) or not.
inline std::string Md5Hex(std::string_view bytes, bool upperCase = true) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static const char* const kDigits[] = {"0123456789abcdef", "0123456789ABCDEF"};
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kDigits[upperCase][digest[i] >> 4];
    hex += kDigits[upperCase][digest[i] & 15];
  }
  return hex;
}

}  // namespace sprout::testing
