/*
 * Assigns one axis of the node's local scale from the ratio of two width-to-height shapes, so
 * repeated calls do not multiply up.
 */
#include "ui/adapters/UISpineAdapter.h"

#include "engine/Node.h"
#include "ui/adapters/ScreenShape.h"

namespace sprout {

void UISpineAdapter::AdjustScale() {
  if (adapterType != 1) return;
  ScreenShape shape = ScreenShape::Current();
  if (shape.SH <= 0) return;
  const float d = shape.BW / shape.BH, s = shape.SW / shape.SH;
  if (d == s) return;
  if (d < s) node().localScale.x = s / d;
  else node().localScale.y = s / d;
}

}  // namespace sprout
