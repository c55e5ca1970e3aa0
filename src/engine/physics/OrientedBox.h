#pragma once

#include <optional>

#include "engine/Math.h"

namespace sprout::engine {

class BoxCollider;

// A box in world space: centre, three unit axes and the half extent along each.
struct OrientedBox {
  Vector3 center;
  Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vector3 halfExtents;

  static OrientedBox Of(const BoxCollider& collider);
};

struct BoxOverlap {
  Vector3 normal;  // from the first box towards the second
  float depth = 0.0f;
  Vector3 point;
};

// Separating-axis test over the 15 candidate axes; none when the boxes are apart (touching
// faces count as apart).
std::optional<BoxOverlap> Overlap(const OrientedBox& a, const OrientedBox& b);

// Distance along a unit ray to where it enters the box, none when it misses or the box is
// behind; a ray starting inside hits at 0.
std::optional<float> RayHit(const OrientedBox& box, Vector3 origin, Vector3 direction);

}  // namespace sprout::engine
