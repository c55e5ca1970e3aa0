#pragma once

#include <memory>

#include "engine/assets/Sprite.h"
#include "engine/render/Renderer.h"

namespace sprout::engine {

// A sprite in the world, one world unit per sprite pixel (times the node's scale), placed by
// the sprite's pivot.
class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color;
  // Without a sprite a plain square of this size is drawn (placeholders, tests).
  Vector2 size{0, 0};

  Vector2 DrawnSize() const;
  Bounds LocalBounds() const override;
};

}  // namespace sprout::engine
