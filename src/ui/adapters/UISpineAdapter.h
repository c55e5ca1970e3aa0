#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace sprout {

// Stretches a character (any renderer under its node) to the screen's shape, once, when it starts.
class UISpineAdapter : public engine::Component {
 public:
  int32_t adapterType = 0;  // 1 = stretch to the screen shape; other values do nothing

  void Start() override { AdjustScale(); }
  void AdjustScale();
};

}  // namespace sprout
