#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Object.h"

namespace sprout::engine {

// The kinds of loadable content. `Any` stands for the base type: every asset is one.
enum class AssetType { Any, TextAsset, Texture, Sprite, SpriteAtlas, AudioClip, Layout, Material, AssetBundleManifest };

std::string_view AssetTypeName(AssetType type);
// The type named by an index entry; Any when the name is not a known type.
AssetType AssetTypeFromName(std::string_view name);

// Loaded content: a named object whose data can be destroyed while others still hold it. A
// destroyed asset keeps its name and type but holds no data, as an unloaded one does.
class Asset : public Object, public std::enable_shared_from_this<Asset> {
 public:
  static constexpr AssetType kType = AssetType::Any;

  explicit Asset(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  virtual AssetType Type() const = 0;
  bool Is(AssetType type) const { return type == AssetType::Any || type == Type(); }

  void Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    ReleaseData();
  }
  bool Destroyed() const { return destroyed_; }

 protected:
  virtual void ReleaseData() = 0;

 private:
  std::string name_;
  bool destroyed_ = false;
};

using AssetPtr = std::shared_ptr<Asset>;

template <typename T>
std::shared_ptr<T> AssetAs(const AssetPtr& asset) {
  return asset && asset->Is(T::kType) ? std::static_pointer_cast<T>(asset) : nullptr;
}

}  // namespace sprout::engine
