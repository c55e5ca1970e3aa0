/*
 * Describes a picture as a pixel rectangle on a shared texture, so many sprites can use one
 * texture without copying pixels.
 */
#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/assets/Texture.h"

namespace sprout::engine {

// A rectangle of pixels on a texture (x, y from the top-left), with a pivot in 0..1.
struct SpriteRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const SpriteRect&) const = default;
};

class Sprite : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Sprite;

  // The rectangle is stored as given, without a check against the texture's size.
  Sprite(std::string name, std::shared_ptr<Texture> texture, SpriteRect rect, Vector2 pivot)
      : Asset(std::move(name)), texture_(std::move(texture)), rect_(rect), pivot_(pivot) {}
  AssetType Type() const override { return kType; }

  const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
  const SpriteRect& Rect() const { return rect_; }
  Vector2 Pivot() const { return pivot_; }

 protected:
  // Drops this sprite's reference only; the texture lives on while others hold it. Rect and pivot
  // stay readable, but GetTexture() is null afterwards.
  void ReleaseData() override { texture_.reset(); }

 private:
  std::shared_ptr<Texture> texture_;
  SpriteRect rect_;
  Vector2 pivot_;
};

}  // namespace sprout::engine
