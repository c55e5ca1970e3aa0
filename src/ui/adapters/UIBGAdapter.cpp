/*
 * Fits a rectangle to the screen by one of four rules. Start remembers the untouched rectangle,
 * adapts it and then listens for screen changes. Each later change, or a new safe-area setting,
 * restores the remembered state before adapting, so results do not build up.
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
  // Must come before AdjustScale, or the adapted size would be remembered as the original.
  Remember();
  AdjustScale();
  readaptOnScreenChange_.Listen(*this, [this] { Readapt(); });
}

void UIBGAdapter::Remember() {
  if (RectTransform* rect = mTransform.Get())
    laid_ = Laid{rect, rect->SizeDelta(), rect->AnchoredPosition(), rect->node().localScale};
  else
    laid_.reset();
  shifted_ = {0, 0};
}

void UIBGAdapter::SetKeepInSafeArea(bool keep) {
  keepInSafeArea_ = keep;
  Readapt();
}

void UIBGAdapter::Readapt() {
  if (!laid_) return;  // not started, or nothing to size
  ScreenShape shape = ScreenShape::Current();
  width = int32_t(shape.SW);
  height = int32_t(shape.SH);
  RectTransform* rect = laid_->rect.Get();
  // The remembered values belong to one rectangle only, so a replaced or vanished one is not
  // restored from them.
  if (!rect || rect != mTransform.Get()) {
    Remember();  // another rectangle now: taken as it stands
  } else {
    rect->SetSizeDelta(laid_->sizeDelta);
    rect->SetAnchoredPosition(laid_->anchoredPosition);
    rect->node().localScale = laid_->localScale;
    shifted_ = {0, 0};
  }
  AdjustScale();
}

void UIBGAdapter::AdjustScale() {
  RectTransform* rect = mTransform.Get();
  if (!rect) return;
  ScreenShape shape = ScreenShape::Current();
  if (!keepInSafeArea_) shape.insets = {};
  // The stored pixels replace those just read, so a direct call uses the size last taken by Start
  // or Readapt.
  shape.SW = float(width);
  shape.SH = float(height);
  const float BW = shape.BW, BH = shape.BH, SH = shape.SH;
  const float safeW = shape.SafeWidth(), safeH = shape.SafeHeight();
  // Keeps the divisions below away from zero and leaves the rectangle as it is.
  if (safeW <= 0 || safeH <= 0) return;
  auto resize = [rect](float w, float h) {
    rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
    rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
  };
  const engine::Vector2 current = rect->Size();
  // The area the rules fill, in units where the screen is BH high: the whole screen is (a, BH).
  const float a = BH * safeW / SH, areaH = BH * safeH / SH;
  switch (adapterType) {
    case 1:
      // Covers the area while keeping the design's proportions. With a 750 x 1500 design, a 1080 x
      // 1920 screen has a = 843.75 and gets 843.75 x 1687.5; a 1000 x 2500 one gets 750 x 1500.
      if (safeH / safeW > BH / BW)
        resize(BW * areaH / BH + expandSize.x, areaH + expandSize.y);
      else
        resize(a + expandSize.x, BH * a / BW + expandSize.y);
      break;
    case 2: resize(a + expandSize.x, current.y + expandSize.y); break;
    case 3:
      if (current.x != 0) resize(a + expandSize.x, a * current.y / current.x + expandSize.y);
      break;
    case 4: {
      engine::Vector3& scale = rect->node().localScale;
      if (BW / BH == safeW / safeH) break;
      if (BW / BH < safeW / safeH)
        scale = {safeW / BW, safeH / BH, scale.z};
      else
        scale = {scale.x, (BW / BH) / (safeW / safeH), scale.z};
      break;
    }
    default:
      return;
  }
  const engine::Vector2 shift = shape.SafeCentreOffset();
  // Only the difference from the shift already applied is added, so repeated calls do not drift.
  if (!(shift == shifted_)) rect->SetAnchoredPosition(rect->AnchoredPosition() + shift - shifted_);
  shifted_ = shift;
}

}  // namespace sprout
