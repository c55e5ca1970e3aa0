#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace sprout::engine {

// The dependency table of a set of bundles, by bundle name (without the "ab/" folder).
class AssetBundleManifest : public Asset {
 public:
  static constexpr AssetType kType = AssetType::AssetBundleManifest;
  using Table = std::map<std::string, std::vector<std::string>>;

  AssetBundleManifest(std::string name, Table directDependencies)
      : Asset(std::move(name)), direct_(std::move(directDependencies)) {}
  AssetType Type() const override { return kType; }

  std::vector<std::string> GetAllAssetBundles() const;
  std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
  // Direct and indirect dependencies, each once, every bundle after its own dependencies, so
  // loading them in this order never goes deep. A cycle in the table is cut, not followed.
  std::vector<std::string> GetAllDependencies(const std::string& bundle) const;

 protected:
  void ReleaseData() override { direct_.clear(); }

 private:
  Table direct_;
};

}  // namespace sprout::engine
