#pragma once

#include <cstdint>
#include <optional>

#include "engine/Component.h"
#include "engine/ui/RectTransform.h"
#include "ui/adapters/ReadaptOnScreenChange.h"

namespace sprout {

// Sizes a background rectangle to the real screen's shape when it starts, and again each time the
// screen changes size or orientation.
class UIBGAdapter : public engine::Component {
 public:
  int32_t width = 0, height = 0;  // the screen's pixels, read at start
  engine::Ref<engine::RectTransform> mTransform;
  int32_t adapterType = 0;  // rule 1 to 4; anything else leaves the rectangle alone
  engine::Vector2 expandSize;

  void Start() override;
  // Rules 2 and 3 read the current size, so a second call compounds them.
  void AdjustScale();

  // Off (the default), the rules fill the whole screen. On, they fill the screen's safe area and
  // the rectangle moves onto the safe area's centre. Set after start, it adapts again.
  bool KeepInSafeArea() const { return keepInSafeArea_; }
  void SetKeepInSafeArea(bool keep);
  // The rectangle back as it was before its first adapt, then adapted to the screen as it is now:
  // what a new adapter would make of it. Does nothing before start.
  void Readapt();

 private:
  struct Laid {
    engine::Ref<engine::RectTransform> rect;
    engine::Vector2 sizeDelta, anchoredPosition;
    engine::Vector3 localScale;
  };
  void Remember();

  bool keepInSafeArea_ = false;
  std::optional<Laid> laid_;  // the rectangle before the first adapt
  engine::Vector2 shifted_;   // how far the rectangle was moved onto the safe area's centre
  ReadaptOnScreenChange readaptOnScreenChange_;
};

}  // namespace sprout
