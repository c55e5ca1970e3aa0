/*
 * Holds the program's view of the screen: orientation, requested window, an optional size for the
 * UI and the listeners to tell of changes. Turning or resizing goes to the Device first and the
 * listeners are told afterwards, so they can read the new state. The window resolution and the UI
 * size are only stored here, and setting them tells nobody.
 */
#include "engine/Screen.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Device.h"
#include "engine/GuardedCall.h"

namespace sprout::engine {

namespace {
std::optional<Vector2> uiSize;
Screen::Resolution window;
std::vector<std::pair<int, std::function<void()>>> changeListeners;
int nextListenerId = 1;

void TellListeners() {
  // The ids are copied first because a listener may add or remove others while it runs. One added
  // during the round is first called at the next change.
  std::vector<int> ids;
  for (const auto& [id, listener] : changeListeners) ids.push_back(id);
  for (int id : ids) {
    auto found = std::find_if(changeListeners.begin(), changeListeners.end(), [id](auto& l) { return l.first == id; });
    if (found == changeListeners.end()) continue;  // removed by an earlier listener
    // A copy keeps the function alive even if its entry is erased or the vector reallocates during
    // the call.
    auto listener = found->second;                 // it may remove itself while it runs
    GuardedCall("screen change", listener);
  }
}

const char* OrientationName(ScreenOrientation orientation) {
  switch (orientation) {
    case ScreenOrientation::Portrait: return "Portrait";
    case ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case ScreenOrientation::AutoRotation: return "AutoRotation";
  }
  return "?";
}
}  // namespace

void Screen::SetOrientation(ScreenOrientation to) {
  orientation = to;
  // The device keeps its current turn and no listener is called.
  if (to == ScreenOrientation::AutoRotation) return;  // stays as it is held
  // Quarter turns counter-clockwise from upright.
  const int turns = to == ScreenOrientation::LandscapeLeft        ? 1
                    : to == ScreenOrientation::PortraitUpsideDown ? 2
                    : to == ScreenOrientation::LandscapeRight     ? 3
                                                                  : 0;
  Device& device = Device::Instance();
  // Asking for the turn the device already has changes only the stored orientation. From upright,
  // LandscapeRight means 3 turns, so the device is turned and the listeners hear of it.
  if (device.QuarterTurns() == turns) return;
  device.Hold(turns);
  TellListeners();
}

bool Screen::SetDeviceResolution(int width, int height, std::string& error) {
  Device& device = Device::Instance();
  // An unchanged size counts as success, without a call to the listeners.
  if (device.ScreenWidth() == width && device.ScreenHeight() == height) return true;
  // On failure the listeners are not told, and error is left as the device call set it.
  if (!device.SetScreenSize(width, height, error)) return false;
  TellListeners();
  return true;
}

int Screen::AddChangeListener(std::function<void()> listener) {
  changeListeners.emplace_back(nextListenerId, std::move(listener));
  // Ids count up from 1 and are not reused, so an old id cannot remove a newer listener.
  return nextListenerId++;
}

void Screen::RemoveChangeListener(int id) {
  std::erase_if(changeListeners, [id](const auto& l) { return l.first == id; });
}

void Screen::SetResolution(int width, int height, bool fullScreen) { window = {width, height, fullScreen}; }

Screen::Resolution Screen::WindowResolution() { return window; }

std::string Screen::Describe() {
  std::string text = "window ";
  // A width of zero or less reads as no window. After SetResolution(800, 600, false) the text
  // starts "window 800 x 600 (windowed)".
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
  // The two special values are tested before the number is printed as seconds.
  text += sleepTimeout == kNeverSleep      ? "never"
          : sleepTimeout == kSystemSetting ? "system setting"
                                           : std::to_string(sleepTimeout) + " s";
  return text;
}

Vector2 Screen::Size() {
  // A size given by SetSize wins over the device's until UseDeviceSize drops it, even if the
  // device is resized meanwhile.
  if (uiSize) return *uiSize;
  const Device& device = Device::Instance();
  return {float(device.ScreenWidth()), float(device.ScreenHeight())};
}

void Screen::SetSize(Vector2 size) { uiSize = size; }

void Screen::UseDeviceSize() { uiSize.reset(); }

}  // namespace sprout::engine
