/*
 * Groups sprites with their texture page and finds them by name.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Sprite.h"

namespace sprout::engine {

// Named sprites cut from one texture page.
class SpriteAtlas : public Asset {
 public:
  static constexpr AssetType kType = AssetType::SpriteAtlas;

  SpriteAtlas(std::string name, std::shared_ptr<Texture> page, std::vector<std::shared_ptr<Sprite>> sprites)
      : Asset(std::move(name)), page_(std::move(page)), sprites_(std::move(sprites)) {}
  AssetType Type() const override { return kType; }

  // None when the atlas has no sprite of that name.
  std::shared_ptr<Sprite> GetSprite(const std::string& name) const {
    // A linear search in list order: the first of two sprites with the same name wins. Each
    // pointer is dereferenced, so the list must hold no nulls.
    for (auto& sprite : sprites_)
      if (sprite->Name() == name) return sprite;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites_; }
  size_t SpriteCount() const { return sprites_.size(); }
  const std::shared_ptr<Texture>& Page() const { return page_; }

 protected:
  // Sprites held elsewhere survive this and keep their own texture reference; GetSprite() finds
  // nothing afterwards.
  void ReleaseData() override {
    sprites_.clear();
    page_.reset();
  }

 private:
  std::shared_ptr<Texture> page_;
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

}  // namespace sprout::engine
