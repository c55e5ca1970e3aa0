/*
 * Judges a path by its text alone, part by part, without touching the disk.
 */
#include "hotupdate/SafeRelativePath.h"

#include <filesystem>

namespace sprout {

bool IsSafeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
  for (const auto& part : std::filesystem::path(path)) {
    // Only a whole part counts: "a..b/c" passes, "a/../b" does not.
    if (part == "..") return false;
  }
  return true;
}

}  // namespace sprout
