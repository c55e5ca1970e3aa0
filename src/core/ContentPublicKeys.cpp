/*
 * Splits the setting into words and decodes each into a fixed 32-byte array; one bad word rejects
 * the whole list.
 */
#include "core/ContentPublicKeys.h"

#include <algorithm>

#include "engine/Base64.h"

namespace sprout {

std::optional<std::vector<ContentPublicKey>> ParseContentPublicKeys(std::string_view text, std::string& error) {
  std::vector<ContentPublicKey> keys;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of(", \t\r\n", at), text.size());
    const std::string_view word = text.substr(at, end - at);
    at = end + 1;
    // Two separators in a row give an empty word: in "A, B" the comma ends A, the space ends
    // nothing, and B starts at 3.
    if (word.empty()) continue;
    const auto raw = engine::DecodeBase64Exact(word, sizeof(ContentPublicKey));
    if (!raw) {
      error = "\"" + std::string(word) + "\" is not an Ed25519 public key (44 characters of Base64)";
      return std::nullopt;
    }
    ContentPublicKey key{};
    std::copy(raw->begin(), raw->end(), key.begin());
    keys.push_back(key);
  }
  if (keys.empty()) {
    error = "no public key given";
    return std::nullopt;
  }
  return keys;
}

}  // namespace sprout
