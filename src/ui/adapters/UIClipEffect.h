#pragma once

#include "engine/Component.h"
#include "engine/ui/RectTransform.h"

namespace sprout {

// Keeps the particle effects below it inside a UI area: when it starts, every particle renderer in
// its subtree (inactive ones too) gets the area as its own material's clip rectangle. The area is
// taken once; moving the mask later is not followed.
class UIClipEffect : public engine::Component {
 public:
  engine::Ref<engine::RectTransform> maskRect;

  void Start() override;
};

}  // namespace sprout
