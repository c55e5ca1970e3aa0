/*
 * Keeps process-wide screen state and reports it as text. Size prefers the size set by the UI and
 * otherwise asks the device on each call, so device changes show up by themselves. The window
 * resolution is a separate record that Size does not consult.
 */
#include "engine/Screen.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/Device.h"

namespace sprout::engine {

namespace {
// Empty means the device's size applies; an optional lets even 0 x 0 count as a set size.
std::optional<Vector2> uiSize;
Screen::Resolution window;

const char* OrientationName(ScreenOrientation orientation) {
  switch (orientation) {
    case ScreenOrientation::Portrait: return "Portrait";
    case ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case ScreenOrientation::AutoRotation: return "AutoRotation";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}
}  // namespace

void Screen::SetResolution(int width, int height, bool fullScreen) { window = {width, height, fullScreen}; }

Screen::Resolution Screen::WindowResolution() { return window; }

std::string Screen::Describe() {
  std::string text = "window ";
  // Width alone decides whether there is a window: 0 or less gives "none", whatever the height.
  text += window.width > 0 ? std::to_string(window.width) + " x " + std::to_string(window.height) +
                                 (window.fullScreen ? " (full screen)" : " (windowed)")
                           : "none";
  text += ", orientation ";
  text += OrientationName(orientation);
  text += ", autorotate";
  const std::pair<bool, const char*> flags[] = {{autorotateToPortrait, " portrait"},
                                                {autorotateToPortraitUpsideDown, " portrait-upside-down"},
                                                {autorotateToLandscapeLeft, " landscape-left"},
                                                {autorotateToLandscapeRight, " landscape-right"}};
  bool any = false;
  for (const auto& [allowed, name] : flags)
    if (allowed) {
      text += name;
      any = true;
    }
  if (!any) text += " none";
  text += ", sleep ";
  // The two special values are matched first; any other number prints as seconds, so 30 gives "30
  // s".
  text += sleepTimeout == kNeverSleep      ? "never"
          : sleepTimeout == kSystemSetting ? "system setting"
                                           : std::to_string(sleepTimeout) + " s";
  return text;
}

Vector2 Screen::Size() {
  if (uiSize) return *uiSize;
  const Device& device = Device::Instance();
  return {float(device.ScreenWidth()), float(device.ScreenHeight())};
}

void Screen::SetSize(Vector2 size) { uiSize = size; }

void Screen::UseDeviceSize() { uiSize.reset(); }

}  // namespace sprout::engine
