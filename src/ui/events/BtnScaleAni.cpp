#include "ui/events/BtnScaleAni.h"

#include "engine/tween/Tween.h"

namespace sprout {

void BtnScaleAni::OnPointerDown(engine::PointerEventData&) {
  engine::Tweens::Scale(&node(), kPressedScale, kSeconds);
}

// Started alongside a press animation that may still run; both write the scale.
void BtnScaleAni::OnPointerUp(engine::PointerEventData&) {
  engine::Tweens::Scale(&node(), 1.0f, kSeconds)->SetEase(engine::Ease::OutBack);
}

}  // namespace sprout
