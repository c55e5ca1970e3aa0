#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace sprout::engine {

// A pressable control that raises onClick when a click reaches it while it is interactable.
class Button : public Selectable, public IPointerClickHandler {
 public:
  UIEvent<> onClick;
  void OnPointerClick(PointerEventData& eventData) override;
};

}  // namespace sprout::engine
