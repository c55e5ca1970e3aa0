/*
 * Translates asset types to names and back by scanning one shared table, so the two directions
 * cannot disagree.
 */
#include "engine/assets/Asset.h"

#include <array>
#include <utility>

namespace sprout::engine {

static constexpr std::array<std::pair<AssetType, std::string_view>, 9> kTypeNames = {{
    {AssetType::Any, "Object"},
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::Texture, "Texture"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::SpriteAtlas, "SpriteAtlas"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Layout, "Layout"},
    {AssetType::Material, "Material"},
    {AssetType::AssetBundleManifest, "AssetBundleManifest"},
}};

std::string_view AssetTypeName(AssetType type) {
  for (auto& [t, name] : kTypeNames)
    if (t == type) return name;
  return "Object";
}

AssetType AssetTypeFromName(std::string_view name) {
  for (auto& [t, n] : kTypeNames)
    if (n == name) return t;
  // Both "Object" and an unknown name end up as Any, so the result alone does not tell a caller
  // which it was.
  return AssetType::Any;
}

}  // namespace sprout::engine
