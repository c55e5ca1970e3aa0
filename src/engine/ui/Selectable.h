#pragma once

#include "engine/Component.h"
#include "engine/ui/EventHandlers.h"

namespace sprout::engine {

// A control that reacts to presses: it tracks whether it is held and can be switched off.
class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerEnterHandler, public IPointerExitHandler {
 public:
  bool interactable = true;
  bool IsPressed() const { return pressed_; }
  bool IsHighlighted() const { return hovered_; }
  // Interactable, active and not inside a canvas group that forbids interaction.
  bool IsInteractable() const;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnDisable() override { pressed_ = hovered_ = false; }

 private:
  bool pressed_ = false;
  bool hovered_ = false;
};

}  // namespace sprout::engine
