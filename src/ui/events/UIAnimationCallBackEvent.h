#pragma once

#include <functional>

#include "engine/Component.h"

namespace sprout {

// The target of an animation clip's events: start, a numbered moment, and end. Framework code
// that plays the clip sets the actions it wants.
class UIAnimationCallBackEvent : public engine::Component {
 public:
  std::function<void()> mStartAction;
  std::function<void(int)> mPlayAction;
  std::function<void()> mEndAction;

  void OnStartEvent() {
    if (mStartAction) mStartAction();
  }
  void OnPlayEvent(int index) {
    if (mPlayAction) mPlayAction(index);
  }
  void OnEndEvent() {
    if (mEndAction) mEndAction();
  }
};

}  // namespace sprout
