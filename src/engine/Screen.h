#pragma once

#include <functional>
#include <string>

#include "engine/Math.h"

namespace sprout::engine {

// The screen that pointer positions are given in (pixels, origin bottom-left), for camera rays.
// It is the device's screen unless the UI lays itself out at a size of its own: the headless UI is
// drawn unscaled, so that size is the screen its pointer positions live in. Main thread only.
enum class ScreenOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

class Screen {
 public:
  // Sleep timeouts besides a number of seconds.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  // The player's window (a desktop player's; a phone has none): 0 x 0 until set.
  struct Resolution {
    int width = 0;
    int height = 0;
    bool fullScreen = true;
  };
  static void SetResolution(int width, int height, bool fullScreen);
  static Resolution WindowResolution();

  // Turns the device to that orientation (AutoRotation leaves it as it is held). The device's
  // screen and safe area turn with it, and the change listeners hear of it when they changed.
  static void SetOrientation(ScreenOrientation to);
  // The device's screen takes a new size, as held now, and the change listeners hear of it.
  // Refused (with a reason, nothing changed) for a size with no area or one the insets fill.
  static bool SetDeviceResolution(int width, int height, std::string& error);
  // Told after the device's screen changed size, orientation or safe area. A listener removed
  // while others are told is not called after that; one added then waits for the next change.
  static int AddChangeListener(std::function<void()> listener);
  static void RemoveChangeListener(int id);

  // Which orientations the device may rotate to by itself, and the one it is held in.
  static inline bool autorotateToPortrait = true;
  static inline bool autorotateToPortraitUpsideDown = true;
  static inline bool autorotateToLandscapeLeft = true;
  static inline bool autorotateToLandscapeRight = true;
  static inline ScreenOrientation orientation = ScreenOrientation::AutoRotation;
  // Seconds without input before the screen dims, or kNeverSleep / kSystemSetting.
  static inline int sleepTimeout = kSystemSetting;

  // "window 450 x 900 (windowed), orientation Portrait, autorotate portrait, sleep never".
  static std::string Describe();

  static Vector2 Size();
  static void SetSize(Vector2 size);
  // Back to the device's screen (tests, a new scene without a UI).
  static void UseDeviceSize();
};

}  // namespace sprout::engine
