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

  bool operator==(const ZipHotfix&) const = default;
};

}  // namespace sprout
