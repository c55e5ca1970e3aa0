#pragma once

#include "engine/Device.h"
#include "engine/ui/RectTransform.h"
#include "ui/UIConfig.h"

namespace sprout {

// The design size (BW, BH) and the device screen in pixels (SW, SH) the adapters compare, with
// the screen's safe-area insets in pixels.
struct ScreenShape {
  float BW, BH, SW, SH;
  engine::SafeAreaInsets insets;

  static ScreenShape Current() {
    const auto& device = engine::Device::Instance();
    return {UIConfig::BaseFullSize.x, UIConfig::BaseFullSize.y, float(device.ScreenWidth()),
            float(device.ScreenHeight()), device.SafeArea()};
  }
  float SafeWidth() const { return SW - float(insets.left + insets.right); }
  float SafeHeight() const { return SH - float(insets.top + insets.bottom); }
  // Where the safe area's centre lies from the screen's, in UI units: the adapters' rules size
  // things as if the screen were BH high, so a pixel is BH / SH of them.
  engine::Vector2 SafeCentreOffset() const {
    if (SH <= 0) return {0, 0};
    const float unit = BH / SH;
    return {float(insets.left - insets.right) * 0.5f * unit, float(insets.bottom - insets.top) * 0.5f * unit};
  }
};

// A UI rectangle as the clip shaders read it: (left, bottom, right, top) of its world corners,
// bottom-left and top-right.
inline engine::Vector4 ClipRectOf(const engine::RectTransform& rect) {
  auto corners = rect.GetWorldCorners();
  return {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
}

}  // namespace sprout
