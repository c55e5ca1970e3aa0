#pragma once

#include <cstdint>
#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"
#include "ui/adapters/ReadaptOnScreenChange.h"

namespace sprout {

// Stretches a character (any renderer under its node) to the screen's shape when it starts, and
// again each time the screen changes size or orientation.
class UISpineAdapter : public engine::Component {
 public:
  int32_t adapterType = 0;  // 1 = stretch to the screen shape; other values do nothing

  void Start() override;
  void AdjustScale();

  // Off (the default), the character stretches to the whole screen's shape. On, to the safe
  // area's, and it moves onto the safe area's centre. Set after start, it adapts again.
  bool KeepInSafeArea() const { return keepInSafeArea_; }
  void SetKeepInSafeArea(bool keep);
  // The node's scale and position back as they were before the first adapt, then adapted to the
  // screen as it is now. Does nothing before start.
  void Readapt();

 private:
  struct Laid {
    engine::Vector3 localScale, localPosition;
  };
  bool keepInSafeArea_ = false;
  std::optional<Laid> laid_;  // the node before the first adapt
  engine::Vector2 shifted_;   // how far the node was moved onto the safe area's centre
  ReadaptOnScreenChange readaptOnScreenChange_;
};

}  // namespace sprout
