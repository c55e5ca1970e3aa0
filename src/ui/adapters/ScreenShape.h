#pragma once

#include "engine/Device.h"
#include "engine/ui/RectTransform.h"
#include "ui/UIConfig.h"

namespace sprout {

// The design size (BW, BH) and the device screen in pixels (SW, SH) the adapters compare.
struct ScreenShape {
  float BW, BH, SW, SH;
  static ScreenShape Current() {
    const auto& device = engine::Device::Instance();
    return {UIConfig::BaseFullSize.x, UIConfig::BaseFullSize.y, float(device.ScreenWidth()), float(device.ScreenHeight())};
  }
};

// A UI rectangle as the clip shaders read it: (left, bottom, right, top) of its world corners,
// bottom-left and top-right.
inline engine::Vector4 ClipRectOf(const engine::RectTransform& rect) {
  auto corners = rect.GetWorldCorners();
  return {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
}

}  // namespace sprout
