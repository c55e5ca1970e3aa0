/*
 * Answers overlap and ray queries on boxes turned freely in space. A collider first becomes a
 * world-space box with unit axes, and both queries then project onto axes with dot products.
 * Overlap looks for an axis that separates the boxes and otherwise keeps the one of least
 * penetration; RayHit clips the ray against one pair of faces at a time.
 */
#include "engine/physics/OrientedBox.h"

#include <cmath>
#include <limits>

#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"

namespace sprout::engine {

namespace {

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Half the box's extent along a unit axis.
float Radius(const OrientedBox& box, Vector3 axis) {
  // Each half extent counts by how far its axis leans along the given one: 3, 1, 1 gives 3 along
  // the box's own x axis.
  return box.halfExtents.x * std::abs(Dot(box.axes[0], axis)) + box.halfExtents.y * std::abs(Dot(box.axes[1], axis)) +
         box.halfExtents.z * std::abs(Dot(box.axes[2], axis));
}

// The box's farthest corner along a direction.
Vector3 Support(const OrientedBox& box, Vector3 direction) {
  Vector3 p = box.center;
  const float h[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  for (int i = 0; i < 3; ++i) p = p + box.axes[i] * (Dot(box.axes[i], direction) >= 0 ? h[i] : -h[i]);
  return p;
}

}  // namespace

OrientedBox OrientedBox::Of(const BoxCollider& collider) {
  const Node& node = collider.node();
  OrientedBox box;
  box.center = node.TransformPoint(collider.center);
  Quaternion rotation = node.Rotation();
  Vector3 scale = node.LossyScale();
  box.axes[0] = rotation.Rotate({1, 0, 0});
  box.axes[1] = rotation.Rotate({0, 1, 0});
  box.axes[2] = rotation.Rotate({0, 0, 1});
  // A mirrored scale must not make an extent negative: size 2 at scale -3 gives 3.
  box.halfExtents = {std::abs(collider.size.x * scale.x) / 2, std::abs(collider.size.y * scale.y) / 2,
                     std::abs(collider.size.z * scale.z) / 2};
  return box;
}

std::optional<BoxOverlap> Overlap(const OrientedBox& a, const OrientedBox& b) {
  Vector3 between = b.center - a.center;
  float bestDepth = std::numeric_limits<float>::max();
  Vector3 bestAxis;
  auto test = [&](Vector3 axis) {
    float length = axis.Length();
    if (length < 1e-6f) return true;  // parallel edges: their cross product decides nothing
    axis = axis * (1.0f / length);
    // Centres 3 apart along the axis with radii 2 and 1.5 overlap by 0.5.
    float depth = Radius(a, axis) + Radius(b, axis) - std::abs(Dot(between, axis));
    if (depth <= 0) return false;
    if (depth < bestDepth) {
      bestDepth = depth;
      // An axis works in either direction, so it is flipped where needed to point from a to b.
      bestAxis = Dot(between, axis) < 0 ? axis * -1.0f : axis;
    }
    return true;
  };
  for (const Vector3& axis : a.axes)
    if (!test(axis)) return std::nullopt;
  for (const Vector3& axis : b.axes)
    if (!test(axis)) return std::nullopt;
  for (const Vector3& ea : a.axes)
    for (const Vector3& eb : b.axes)
      if (!test(Cross(ea, eb))) return std::nullopt;
  // The middle between each box's deepest corner into the other.
  Vector3 point = (Support(a, bestAxis) + Support(b, bestAxis * -1.0f)) * 0.5f;
  return BoxOverlap{bestAxis, bestDepth, point};
}

std::optional<float> RayHit(const OrientedBox& box, Vector3 origin, Vector3 direction) {
  Vector3 toOrigin = origin - box.center;
  float enter = 0.0f, leave = std::numeric_limits<float>::max();
  const float h[3] = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
  for (int i = 0; i < 3; ++i) {
    float start = Dot(toOrigin, box.axes[i]);
    float speed = Dot(direction, box.axes[i]);
    // The ray runs parallel to these two faces, so it must already start between them.
    if (std::abs(speed) < 1e-9f) {
      if (std::abs(start) > h[i]) return std::nullopt;
      continue;
    }
    // With half extent 1 and speed 1, a start of -5 gives 4 and 6. A start of 5 gives -6 and -4,
    // so leave drops below enter's initial 0 and a box behind is a miss.
    float t1 = (-h[i] - start) / speed, t2 = (h[i] - start) / speed;
    if (t1 > t2) std::swap(t1, t2);
    enter = std::max(enter, t1);
    leave = std::min(leave, t2);
    if (enter > leave) return std::nullopt;
  }
  return enter;
}

}  // namespace sprout::engine
