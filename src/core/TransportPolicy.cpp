/*
 * Tells from the text before "://" whether an address is encrypted and, with require_https on,
 * words the refusal for one that is not.
 */
#include "core/TransportPolicy.h"

#include <algorithm>
#include <cctype>

#include "core/BuildSettings.h"

namespace sprout {

bool TransportPolicy::IsSecure(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  // std::tolower is undefined for negative values, so each character goes in as unsigned char.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "https" || scheme == "wss";
}

std::optional<std::string> TransportPolicy::Refusal(const std::string& url, const std::string& what) {
  if (!BuildSettings::Current().require_https || IsSecure(url)) return std::nullopt;
  return what + " \"" + url + "\" refused: require_https is on and it is not an https or wss address";
}

}  // namespace sprout
