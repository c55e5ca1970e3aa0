#pragma once

#include "engine/Component.h"

namespace sprout::engine {

// Fades everything below its node: the alphas of nested groups multiply. A group that does not
// block ray casts lets pointers pass through its graphics.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  // A group that ignores its parents starts the product afresh.
  bool ignoreParentGroups = false;
};

}  // namespace sprout::engine
