// Absolute URLs on arbitrary text: refused, or parts that come back the same when they are put
// back together; a text holding a NUL byte is never taken for the part before it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = sprout::ParseAbsoluteUrl(text);
  if (!url) return 0;
  if (text.find('\0') != std::string_view::npos) std::abort();
  if (url->host.empty() || url->port == 0 || url->target.empty() || url->target[0] != '/') std::abort();
  // Put back together, the parts name the same place again, in the same spelling.
  auto join = [](const sprout::AbsoluteUrl& u) { return u.scheme + "://" + u.HostHeader() + u.target; };
  const auto again = sprout::ParseAbsoluteUrl(join(*url));
  if (!again || again->scheme != url->scheme || again->host != url->host || again->port != url->port ||
      again->target != url->target)
    std::abort();
  return 0;
}
