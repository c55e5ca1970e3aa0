#pragma once

#include "engine/Component.h"

namespace sprout {

// Holds back the particle effects below it: adds `waitTime` to the start delay of every active
// particle system in its subtree when it is created.
class UIParticleTime : public engine::Component {
 public:
  float waitTime = 3;

  void Awake() override;
};

}  // namespace sprout
