#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace sprout {

// Spins its node about the vertical axis at 100 degrees per second of game time.
class Rotate : public engine::Component {
 public:
  static constexpr float kDegreesPerSecond = 100.0f;

  engine::Vector3 angle;

  void Start() override;
  void Update() override;
};

}  // namespace sprout
