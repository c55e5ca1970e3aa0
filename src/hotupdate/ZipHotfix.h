#pragma once

#include <cstdint>
#include <string>

namespace sprout {

// One hot-fix zip of the server's hot-fix list: stored locally as L + version + ".zip", fetched
// from R + fullName (which carries ".zip").
struct ZipHotfix {
  std::string version;
  int32_t rank = 0;  // the version number (JsonResTool::OnVersionNumber)
  // Bytes; wide enough that a complete earlier download of a large zip is recognised exactly.
  double size = 0;
  std::string fullName;
  // MD5 of the zip as 32 hex digits; empty in lists from publishers that did not write it.
  std::string md5;
  // SHA-256 as 64 lower-case hex digits; only signed publishes write it.
  std::string sha256;

  bool operator==(const ZipHotfix&) const = default;
};

}  // namespace sprout
