#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/ui/RectTransform.h"

namespace sprout {

// Clips characters (the sprite or mesh renderer of each listed node) to a UI area through their
// property sets, so their shared materials stay untouched.
class UIClipSpine : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Node>> ClipRenderers;
  engine::MaterialPropertyBlock mpb;

  // Nodes with neither renderer are skipped; without a mask nothing changes.
  void SetMaskRect(engine::RectTransform* maskRect);
};

}  // namespace sprout
