#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace sprout::engine {

// A camera of the UI: the canvases it draws are ordered by its depth, and it draws only nodes whose
// render layer is in its culling mask.
class Camera : public Component {
 public:
  float depth = 0;
  uint32_t cullingMask = 0xffffffffu;
  bool orthographic = true;
  float orthographicSize = 750;

  bool Sees(int layer) const { return layer >= 0 && layer < 32 && (cullingMask >> layer) & 1u; }

  // The main camera: the enabled camera on an active node drawn first (the lowest depth, the first
  // in scene order among equals), or null when the scene has none.
  static const Camera* Main();
};

}  // namespace sprout::engine
