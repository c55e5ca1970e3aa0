#pragma once

#include <cstdint>

#include "engine/Math.h"
#include "engine/jobs/TempJobArray.h"
#include "engine/jobs/TransformSet.h"

namespace sprout {

// One frame's movement of every registered monster, one step per monster. Copied into the job;
// the bounds persist between frames, the arrays are the frame's.
struct MoveUpdateJob {
  float deltaTime = 0;
  // Views of the frame's arrays, owned by the manager's pass.
  const engine::Vector3* targetPos = nullptr;
  const int32_t* type = nullptr;
  const float* speeds = nullptr;
  const engine::Vector3* dirPos = nullptr;
  size_t valuesLength = 0;
  engine::Vector2* values = nullptr;
  bool* dires = nullptr;

  // -1: no bound on that side; left and down are distances, used negated.
  float MaxRoleRight = 0, MaxRoleLeft = 0, MaxRoleDown = 0, MaxRoleUp = 0;
  // 0: no bound on that side.
  float MinBossSideX = 0, MaxBossSideX = 0, MinBossSideY = 0, MaxBossSideY = 0;

  void Execute(size_t index, engine::TransformAccess transform) const;
};

}  // namespace sprout
