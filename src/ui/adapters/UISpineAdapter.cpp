/*
 * Adapts a node's scale and position to the screen's shape when adapterType is 1. Start saves the
 * original transform, and Readapt puts it back before each new adjustment.
 */
#include "ui/adapters/UISpineAdapter.h"

#include "engine/Node.h"
#include "ui/adapters/ScreenShape.h"

namespace sprout {

void UISpineAdapter::Start() {
  laid_ = Laid{node().localScale, node().localPosition};
  AdjustScale();
  readaptOnScreenChange_.Listen(*this, [this] { Readapt(); });
}

void UISpineAdapter::SetKeepInSafeArea(bool keep) {
  keepInSafeArea_ = keep;
  Readapt();
}

void UISpineAdapter::Readapt() {
  if (!laid_) return;
  node().localScale = laid_->localScale;
  node().localPosition = laid_->localPosition;
  shifted_ = {0, 0};
  AdjustScale();
}

void UISpineAdapter::AdjustScale() {
  if (adapterType != 1) return;
  ScreenShape shape = ScreenShape::Current();
  if (!keepInSafeArea_) shape.insets = {};
  if (shape.SafeHeight() <= 0) return;
  const float d = shape.BW / shape.BH, s = shape.SafeWidth() / shape.SafeHeight();
  // The scale is assigned, not multiplied: for a 750 x 1500 design on 1080 x 1920, d is 0.5 and s
  // is 0.5625, so x becomes 1.125.
  if (d < s)
    node().localScale.x = s / d;
  else if (d > s)
    node().localScale.y = s / d;
  const engine::Vector2 shift = shape.SafeCentreOffset();
  if (!(shift == shifted_))
    node().localPosition = node().localPosition + engine::Vector3{shift.x - shifted_.x, shift.y - shifted_.y, 0};
  shifted_ = shift;
}

}  // namespace sprout
