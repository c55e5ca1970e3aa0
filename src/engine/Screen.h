#pragma once

#include "engine/Math.h"

namespace sprout::engine {

// The screen that pointer positions are given in (pixels, origin bottom-left), for camera rays.
// It is the device's screen unless the UI lays itself out at a size of its own: the headless UI is
// drawn unscaled, so that size is the screen its pointer positions live in. Main thread only.
class Screen {
 public:
  static Vector2 Size();
  static void SetSize(Vector2 size);
  // Back to the device's screen (tests, a new scene without a UI).
  static void UseDeviceSize();
};

}  // namespace sprout::engine
