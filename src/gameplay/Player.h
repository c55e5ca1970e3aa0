#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/render/Bounds.h"

namespace sprout {

// A click-to-move test character: walks to where the primary pointer goes down and pushes away
// the targets it comes close to.
class Player : public engine::Component {
 public:
  static constexpr float kWalkSpeed = 2.0f;    // units per second
  static constexpr float kArrived = 0.1f;

  std::vector<engine::Ref<engine::Node>> targets;
  std::vector<engine::Bounds> targetBound;
  engine::Bounds bound;
  // Per target: the character's and the target's half-extents added, x and y.
  std::vector<engine::Vector2> dis;
  engine::Vector2 clickPoint;
  bool isMove = false;
  float speed = 1;

  void Start() override;
  void Update() override;

 private:
  void PushTargets();
  void Walk();
};

}  // namespace sprout
