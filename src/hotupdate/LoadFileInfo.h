#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace sprout {

// Where a file-list record was read from.
enum class FileSourceType : int32_t { StreamingAssets = 0, Downloaded = 1, Server = 2 };

std::string_view FileSourceTypeName(FileSourceType type);

// One file of a package, keyed by `name` (relative path without its final extension).
struct LoadFileInfo {
  std::string name;
  std::string fullName;  // own name with extension, no folders
  std::string md5;       // 32 upper-case hexadecimal digits
  FileSourceType source = FileSourceType::StreamingAssets;
  float size = 0;  // kibibytes
  int32_t level = 0;
  int32_t weight = 0;
  // 64 lower-case hexadecimal digits; only signed publishes write it.
  std::string sha256;

  bool operator==(const LoadFileInfo&) const = default;
};

// Dictionaries of file records are keyed by name; sorted, so every list written from one is
// reproducible.
using FileInfoDictionary = std::map<std::string, LoadFileInfo>;

}  // namespace sprout
