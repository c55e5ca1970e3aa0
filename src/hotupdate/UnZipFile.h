#pragma once

#include <cstdint>
#include <string>

namespace sprout {

// A downloaded zip waiting to be unpacked.
struct UnZipFile {
  std::string name;
  std::string path;  // full local path of the zip
  int32_t level = 0;

  bool operator==(const UnZipFile&) const = default;
};

}  // namespace sprout
