/*
 * Cuts text into trimmed views or lists of owned pieces, and raises the exceptions that the number
 * conversions report failures with. Both splitters run the same loop: find the next separator,
 * store what lies before it, and continue after it until none is found.
 */
#include "util/TextConversion.h"

namespace sprout::text {

static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result points into the caller's characters, so it must not outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string> SplitOnChars(std::string_view s, std::string_view separators, bool dropEmpty) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t at = s.find_first_of(separators, start);
    std::string_view piece = s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    // With empty pieces kept, "a,,b" gives "a", "", "b", and an empty input gives one empty piece.
    if (!piece.empty() || !dropEmpty) pieces.emplace_back(piece);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return pieces;
}

std::vector<std::string> SplitOnStrings(std::string_view s, const std::vector<std::string>& separators,
                                        bool dropEmpty) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t best = std::string_view::npos, bestLength = 0;
    for (const auto& separator : separators) {
      // An empty separator would match at `start` with length 0, and the loop would never advance.
      if (separator.empty()) continue;
      size_t at = s.find(separator, start);
      // npos is the largest size_t, so a first real match beats it.
      if (at < best || (at == best && at != std::string_view::npos && separator.size() > bestLength)) {
        best = at;
        bestLength = separator.size();
      }
    }
    std::string_view piece = s.substr(start, best == std::string_view::npos ? std::string_view::npos : best - start);
    if (!piece.empty() || !dropEmpty) pieces.emplace_back(piece);
    if (best == std::string_view::npos) break;
    start = best + bestLength;
  }
  return pieces;
}

void ThrowFormat(std::string_view text) {
  throw std::invalid_argument("Input string '" + std::string(text) + "' was not in a correct format.");
}

void ThrowOverflow(std::string_view text) {
  throw std::out_of_range("Value '" + std::string(text) + "' was either too large or too small.");
}

}  // namespace sprout::text
