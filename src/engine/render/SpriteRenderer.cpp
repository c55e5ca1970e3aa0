/*
 * Sizes a sprite, or its plain placeholder square, and places that rectangle around the pivot.
 */
#include "engine/render/SpriteRenderer.h"

namespace sprout::engine {

Vector2 SpriteRenderer::DrawnSize() const {
  if (!sprite) return size;
  return {float(sprite->Rect().width), float(sprite->Rect().height)};
}

Bounds SpriteRenderer::LocalBounds() const {
  Bounds b;
  Vector2 s = DrawnSize();
  if (s.x <= 0 || s.y <= 0) return b;
  Vector2 pivot = sprite ? sprite->Pivot() : Vector2{0.5f, 0.5f};
  // A 20 by 10 sprite with pivot (0.5, 0) spans (-10, 0) to (10, 10).
  b.Encapsulate({-pivot.x * s.x, -pivot.y * s.y, 0});
  b.Encapsulate({(1 - pivot.x) * s.x, (1 - pivot.y) * s.y, 0});
  return b;
}

}  // namespace sprout::engine
