// The device's screen changing under the app, as a phone turns or a display setting changes:
//
//   {"frame": 40, "kind": "turn", "orientation": "LandscapeLeft"}
//   {"frame": 50, "kind": "resize", "width": 1440, "height": 3200}
//
// "resize" gives the screen as it is held at that frame. Both tell the screen adapters.
#include <array>
#include <string>
#include <utility>

#include "app/input/EventKinds.h"
#include "app/input/InputReplay.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Screen.h"

namespace sprout::app {

namespace {

using engine::ScreenOrientation;

constexpr std::array<std::pair<const char*, ScreenOrientation>, 4> kOrientations{{
    {"Portrait", ScreenOrientation::Portrait},
    {"PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown},
    {"LandscapeLeft", ScreenOrientation::LandscapeLeft},
    {"LandscapeRight", ScreenOrientation::LandscapeRight},
}};

// "screen: turned to LandscapeLeft: 2400 x 1080, safe-area insets 120 0 60 0" (left, top, right, bottom).
void LogScreen(const std::string& what) {
  const auto& device = engine::Device::Instance();
  const engine::SafeAreaInsets insets = device.SafeArea();
  engine::LogInfo("screen: " + what + ": " + std::to_string(device.ScreenWidth()) + " x " +
                  std::to_string(device.ScreenHeight()) + ", safe-area insets " + std::to_string(insets.left) + " " +
                  std::to_string(insets.top) + " " + std::to_string(insets.right) + " " +
                  std::to_string(insets.bottom));
}

std::string ScheduleTurn(const nlohmann::json& event, int64_t frame, InputReplay& replay) {
  auto it = event.find("orientation");
  if (it != event.end() && it->is_string())
    for (const auto& [name, orientation] : kOrientations)
      if (*it == name) {
        replay.At(frame, [to = orientation, name = std::string(name)] {
          engine::Screen::SetOrientation(to);
          LogScreen("turned to " + name);
        });
        return "";
      }
  return "\"orientation\" must be Portrait, PortraitUpsideDown, LandscapeLeft or LandscapeRight";
}

std::string ScheduleResize(const nlohmann::json& event, int64_t frame, InputReplay& replay) {
  int size[2] = {0, 0};
  const char* names[2] = {"width", "height"};
  for (int i = 0; i < 2; ++i) {
    auto it = event.find(names[i]);
    if (it == event.end() || !it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 100'000)
      return std::string("\"") + names[i] + "\" must be a whole number of pixels from 1 to 100000";
    size[i] = it->get<int>();
  }
  replay.At(frame, [width = size[0], height = size[1]] {
    std::string error;
    if (engine::Screen::SetDeviceResolution(width, height, error))
      LogScreen("resized");
    else
      engine::LogError("input: resize refused: " + error);
  });
  return "";
}

}  // namespace

void RegisterScreenEventKinds() {
  InputReplay::AddKind("turn", ScheduleTurn);
  InputReplay::AddKind("resize", ScheduleResize);
}

}  // namespace sprout::app
