#pragma once

#include "engine/Component.h"
#include "engine/ui/EventHandlers.h"

namespace sprout {

// Tells the scripts about every click on its node through their global "OnButtonClick".
class UIClickSound : public engine::Component, public engine::IPointerClickHandler {
 public:
  void OnPointerClick(engine::PointerEventData& eventData) override;
};

}  // namespace sprout
