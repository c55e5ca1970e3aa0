#pragma once

#include <array>

#include "engine/Component.h"
#include "engine/Math.h"

namespace sprout {

// A layout-time aid that outlines UI rectangles in an editor's scene view. There is no such view
// on a device or in this headless engine, so templates may carry it and it does nothing.
class DebugUILine : public engine::Component {
 public:
  static inline std::array<engine::Vector3, 4> fourCorners{};  // scratch corners
};

}  // namespace sprout
