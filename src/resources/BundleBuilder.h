#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace sprout {

// A source folder that cannot become bundles: an unreadable file, a bad description, two assets
// that map to one bundle name, a dependency on an asset that is not there.
class BundleBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns a source folder into one bundle per asset, named by ResourceManager::LocalToAbPath of its
// path, plus the manifest bundle "ab/ab", under `out` (docs/bundles.md). The optional
// "bundles.json" at the source root sets asset types by pattern and lists dependencies.
// Returns the bundle names written, the manifest last.
class BundleBuilder {
 public:
  static inline const std::string kDescriptionFile = "bundles.json";

  static std::vector<std::string> Build(const std::filesystem::path& source, const std::filesystem::path& out);
};

}  // namespace sprout
