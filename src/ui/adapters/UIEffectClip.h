#pragma once

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/assets/Material.h"

namespace sprout {

// Hands a scroll area to the clip-area materials of the effects below it ("_Area", world units).
class UIEffectClip : public engine::Component {
 public:
  engine::Ref<engine::Node> m_scrollView;  // overrides the argument of OnInitParticleArea when set
  std::vector<std::shared_ptr<engine::Material>> m_materialList;
  float m_halfWidth = 0, m_halfHeight = 0;

  // Stops without a canvas, or when the area is missing or has no UI rectangle.
  void OnInitParticleArea(engine::Node* scrollView, engine::Node* canvas);
};

}  // namespace sprout
