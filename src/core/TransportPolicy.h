#pragma once

#include <optional>
#include <string>

namespace sprout {

// The `require_https` build setting: with it on, addresses from the build or the maker's service
// that would carry the game in the clear are refused.
class TransportPolicy {
 public:
  // https:// or wss:// (scheme in any case).
  static bool IsSecure(const std::string& url);
  // The reason to refuse url, named by what, under the current build settings; nothing when allowed.
  static std::optional<std::string> Refusal(const std::string& url, const std::string& what);
};

}  // namespace sprout
