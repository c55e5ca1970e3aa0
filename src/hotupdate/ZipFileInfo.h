#pragma once

#include <cstdint>
#include <string>

namespace sprout {

// One zip bundle of the server's bundle list: stored locally as L + name + ".zip", fetched from
// R + fullName + ".zip".
struct ZipFileInfo {
  std::string name;
  std::string fullName;
  // Bytes. Wider than the list's 32-bit float so a finished download of a zip over 16 MiB still
  // matches its listed size exactly.
  double size = 0;
  int32_t level = 0;
  bool isEnd = false;
  // MD5 of the zip as 32 hex digits; empty in lists from publishers that did not write it.
  std::string md5;
  // SHA-256 as 64 lower-case hex digits; only signed publishes write it.
  std::string sha256;

  bool operator==(const ZipFileInfo&) const = default;
};

}  // namespace sprout
