#pragma once

#include "engine/Math.h"

namespace sprout {

// The design size of the portrait UI in pixels (width, height).
struct UIConfig {
  static inline engine::Vector2 BaseFullSize{750, 1500};
};

}  // namespace sprout
