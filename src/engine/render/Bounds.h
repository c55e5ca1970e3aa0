#pragma once

#include <algorithm>

#include "engine/Math.h"

namespace sprout::engine {

// An axis-aligned box; empty until a point is added.
struct Bounds {
  Vector3 min, max;
  bool empty = true;

  void Encapsulate(Vector3 p) {
    if (empty) {
      min = max = p;
      empty = false;
      return;
    }
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  Vector3 Center() const { return (min + max) * 0.5f; }
  Vector3 Size() const { return max - min; }
};

}  // namespace sprout::engine
