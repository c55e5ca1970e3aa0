/*
 * Turns a path into URL text byte by byte; it does not look for existing escapes, so "%20" becomes
 * "%2520" and a path must be encoded only once.
 */
#include "core/ContentUrl.h"

namespace sprout {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string EncodeContentPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(path.size());
  for (const char ch : path) {
    // Without the cast a byte above 0x7F could be negative and index before kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || IsUnreserved(c)) {
      encoded.push_back(ch);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0xF]);
    }
  }
  return encoded;
}

}  // namespace sprout
