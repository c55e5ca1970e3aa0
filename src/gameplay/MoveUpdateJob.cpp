/*
 * Computes one monster's step for the parallel pass, writing only to its own slots in the result
 * arrays, which the manager applies after the join.
 */
#include "gameplay/MoveUpdateJob.h"

#include <cmath>

namespace sprout {

namespace {

// Must equal MonsterJobs::kFixedDirection, by which the manager decides how to read values.
constexpr int32_t kFixedDirection = 3;

engine::Vector2 Normalised(engine::Vector3 v) {
  float length = v.Length();
  if (length < 1e-5f) return {};
  return {v.x / length, v.y / length};
}

}  // namespace

void MoveUpdateJob::Execute(size_t i, engine::TransformAccess transform) const {
  if (i >= valuesLength || !transform.IsValid()) return;
  engine::Vector3 world = transform.Position();
  if (type[i] == kFixedDirection) {
    // Here the result is an offset to add, not a position: direction (3, 4, 0), speed 2 and 0.5 s
    // give (0.6, 0.8).
    values[i] = Normalised(dirPos[i]) * (speeds[i] * deltaTime);
    dires[i] = false;
    return;
  }
  float x = world.x, y = world.y;
  // Each clamp sees the coordinate as the ones before left it, and one that bites moves the node at once.
  auto clamp = [&](bool bites, float& coordinate, float bound) {
    if (!bites) return;
    coordinate = bound;
    world.x = x;
    world.y = y;
    transform.SetPosition(world);
  };
  clamp(MaxRoleLeft != -1 && x < -MaxRoleLeft, x, -MaxRoleLeft);
  clamp(MaxRoleRight != -1 && x > MaxRoleRight, x, MaxRoleRight);
  clamp(MaxRoleDown != -1 && y < -MaxRoleDown, y, -MaxRoleDown);
  clamp(MaxRoleUp != -1 && y > MaxRoleUp, y, MaxRoleUp);
  // These run after the role bounds, so they win where the two conflict.
  clamp(MinBossSideX != 0 && x < MinBossSideX, x, MinBossSideX);
  clamp(MaxBossSideX != 0 && x > MaxBossSideX, x, MaxBossSideX);
  clamp(MinBossSideY != 0 && y < MinBossSideY, y, MinBossSideY);
  clamp(MaxBossSideY != 0 && y > MaxBossSideY, y, MaxBossSideY);
  values[i] = engine::MoveTowards({x, y}, {targetPos[i].x, targetPos[i].y}, speeds[i] * deltaTime);
  // True when the target lies to the left, at a smaller x.
  dires[i] = x - targetPos[i].x > 0;
}

}  // namespace sprout
