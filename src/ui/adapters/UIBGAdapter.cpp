/*
 * Fits a rectangle to the device screen's shape by the rule in adapterType. Start records the
 * screen's pixels and finds the rectangle before calling AdjustScale, which returns early if
 * either is lacking. Rules 1 to 3 resize in design units, while rule 4 changes the node's scale.
 */
#include "ui/adapters/UIBGAdapter.h"

#include "engine/Node.h"
#include "ui/adapters/ScreenShape.h"

namespace sprout {

using engine::RectTransform;

void UIBGAdapter::Start() {
  ScreenShape shape = ScreenShape::Current();
  width = int32_t(shape.SW);
  height = int32_t(shape.SH);
  if (!mTransform) mTransform = node().GetComponent<RectTransform>();
  AdjustScale();
}

void UIBGAdapter::AdjustScale() {
  RectTransform* rect = mTransform.Get();
  if (!rect) return;
  const float BW = ScreenShape::Current().BW, BH = ScreenShape::Current().BH, SW = float(width), SH = float(height);
  if (SW <= 0 || SH <= 0) return;
  auto resize = [rect](float w, float h) {
    rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
    rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
  };
  const engine::Vector2 current = rect->Size();
  // The width that has the screen's aspect at design height: a 1200 by 1600 screen gives 1500 *
  // 1200 / 1600 = 1125.
  const float a = BH * SW / SH;
  switch (adapterType) {
    case 1:
      // A screen slimmer than the design keeps the design size. Otherwise the design grows in
      // proportion: a = 1125 gives 1125 by 2250, before expandSize.
      if (SH / SW > BH / BW) resize(BW + expandSize.x, BH + expandSize.y);
      else resize(a + expandSize.x, BH * a / BW + expandSize.y);
      break;
    case 2: resize(a + expandSize.x, current.y + expandSize.y); break;
    case 3:
      // Keeps the rectangle's own proportions, so a zero width has to be ruled out before the
      // division.
      if (current.x != 0) resize(a + expandSize.x, a * current.y / current.x + expandSize.y);
      break;
    case 4: {
      engine::Vector3& scale = rect->node().localScale;
      if (BW / BH == SW / SH) break;
      // On 1200 by 1600 the scale becomes 1.6 by about 1.07; on 1080 by 2400 only y changes, to
      // 0.5 / 0.45, about 1.11.
      if (BW / BH < SW / SH) scale = {SW / BW, SH / BH, scale.z};
      else scale = {scale.x, (BW / BH) / (SW / SH), scale.z};
      break;
    }
    default: break;
  }
}

}  // namespace sprout
