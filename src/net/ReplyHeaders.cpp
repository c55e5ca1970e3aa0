/*
 * Folds received header pairs into one map and checks an outgoing header byte by byte, keeping no
 * state.
 */
#include "net/ReplyHeaders.h"

#include <cctype>

namespace sprout {

ReplyHeaders MergedReplyHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
  ReplyHeaders merged;
  for (const auto& [name, value] : headers) {
    std::string key = name;
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    auto [it, fresh] = merged.try_emplace(key, value);
    // Arrival order is kept: "X-A: 1" then "x-a: 2" gives "1, 2" under "x-a".
    if (!fresh) it->second += ", " + value;
  }
  return merged;
}

bool SendableHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  // Tab and bytes from 0x80 up pass, so UTF-8 values do; so does an empty value.
  for (unsigned char c : value)
    if ((c < ' ' && c != '\t') || c == 0x7f) return false;
  return true;
}

}  // namespace sprout
