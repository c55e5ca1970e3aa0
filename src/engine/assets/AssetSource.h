#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Sprite.h"

namespace sprout::engine {

// Damaged or unusable content: a missing entry, data that does not decode, an unloaded bundle.
class AssetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A named sprite rectangle on a texture page, as bundle indexes and atlas descriptions list it.
// An empty rect at the origin stands for the whole page.
struct SpriteDef {
  std::string name;
  SpriteRect rect;
  Vector2 pivot{0.5f, 0.5f};
};

// What one asset is made from: its name, its type, its stored bytes and, for textures and atlases,
// the sprites cut from them.
struct AssetSource {
  std::string name;
  AssetType type = AssetType::TextAsset;
  std::vector<uint8_t> bytes;
  std::vector<SpriteDef> sprites;
};

// [{"name": "coin", "rect": [x, y, w, h], "pivot": [0.5, 0.5]}, ...]; throws AssetError.
std::vector<SpriteDef> ParseSprites(const nlohmann::json& array);
nlohmann::json SpritesToJson(const std::vector<SpriteDef>& sprites);

// The main asset first, then its sub-assets (a texture's sprites; an atlas's page and sprites).
// Throws AssetError when the bytes do not make an asset of that type.
std::vector<AssetPtr> DecodeAsset(const AssetSource& source);

}  // namespace sprout::engine
