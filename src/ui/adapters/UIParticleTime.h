#pragma once

#include "engine/Component.h"

namespace sprout {

// Holds back the particle effects below it: adds `waitTime` to the start delay of every active
// particle system in its subtree as it comes to life. That is its start, not its wake-up: a node
// wakes before its children count as active, and its start still comes before any particle's
// first step.
class UIParticleTime : public engine::Component {
 public:
  float waitTime = 3;

  void Start() override;
};

}  // namespace sprout
