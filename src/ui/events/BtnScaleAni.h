#pragma once

#include "engine/ui/Button.h"

namespace sprout {

// A button that shrinks a little while pressed and springs back when released. Its press and
// release do only that; clicks still reach the button as usual.
class BtnScaleAni : public engine::Button {
 public:
  static constexpr float kPressedScale = 0.9f;
  static constexpr float kSeconds = 0.2f;

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
};

}  // namespace sprout
