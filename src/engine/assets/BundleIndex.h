#pragma once

#include <string>
#include <vector>

#include "engine/assets/AssetSource.h"

namespace sprout::engine {

// The index entry of a bundle file: the bundle's own name and, per asset, its name, type, the
// archive entry holding its bytes and its sprites. Layout in docs/bundles.md.
struct BundleIndex {
  static inline const std::string kEntryName = "bundle.json";
  static constexpr int kFormat = 1;

  struct Asset {
    std::string name;
    AssetType type = AssetType::TextAsset;
    std::string entry;
    std::vector<SpriteDef> sprites;
  };

  std::string name;
  std::vector<Asset> assets;

  // Throws AssetError on anything that is not an index of this format.
  static BundleIndex Parse(const std::vector<uint8_t>& text);
  std::string ToText() const;
};

}  // namespace sprout::engine
