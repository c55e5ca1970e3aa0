#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace sprout::engine {

// A 3D box on a node, turned and scaled with it. Overlapping boxes on different nodes report
// contacts on every physics step: triggers as trigger events, the others as collisions.
class BoxCollider : public Component {
 public:
  Vector3 center;  // in the node's local space
  Vector3 size{1, 1, 1};
  bool isTrigger = false;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace sprout::engine
