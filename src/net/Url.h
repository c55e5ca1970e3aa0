#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sprout {

struct AbsoluteUrl {
  std::string scheme;  // lower case
  std::string host;    // without brackets for IPv6
  uint16_t port = 0;   // the scheme's default when the URL names none
  std::string target;  // path and query, at least "/"
  bool secure() const { return scheme == "https" || scheme == "wss"; }
  // "host" or "host:port" as the Host header carries it.
  std::string HostHeader() const;
};

// An absolute http, https, ws or wss URL, or nothing when the text is anything else.
std::optional<AbsoluteUrl> ParseAbsoluteUrl(std::string_view text);

}  // namespace sprout
