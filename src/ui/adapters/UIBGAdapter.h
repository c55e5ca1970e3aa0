#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/ui/RectTransform.h"

namespace sprout {

// Sizes a background rectangle to the real screen's shape, once, when it starts.
class UIBGAdapter : public engine::Component {
 public:
  int32_t width = 0, height = 0;  // the screen's pixels, read at start
  engine::Ref<engine::RectTransform> mTransform;
  int32_t adapterType = 0;  // rule 1 to 4; anything else leaves the rectangle alone
  engine::Vector2 expandSize;

  void Start() override;
  // Rules 2 and 3 read the current size, so a second call compounds them.
  void AdjustScale();
};

}  // namespace sprout
