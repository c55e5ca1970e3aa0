#include "engine/Screen.h"

#include <optional>

#include "engine/Device.h"

namespace sprout::engine {

namespace {
std::optional<Vector2> uiSize;
}  // namespace

Vector2 Screen::Size() {
  if (uiSize) return *uiSize;
  const Device& device = Device::Instance();
  return {float(device.ScreenWidth()), float(device.ScreenHeight())};
}

void Screen::SetSize(Vector2 size) { uiSize = size; }

void Screen::UseDeviceSize() { uiSize.reset(); }

}  // namespace sprout::engine
