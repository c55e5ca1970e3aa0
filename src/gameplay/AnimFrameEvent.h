#pragma once

#include <string>

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "lua/Callback.h"

namespace sprout {

// Carries an animation clip's frame events to the scripts: "CallBack" events as plain names,
// "TrapFrameEvent" events as (node, name, state) from a text "name#state".
class AnimFrameEvent : public engine::Component, public engine::AnimationEventReceiver {
 public:
  lua::Callback<void(const std::string&)> onEventAct;
  lua::Callback<void(engine::Node*, const std::string&, const std::string&)> onTrapAnimEventAct;

  void CallBack(const std::string& str);
  // A text without '#' gives an empty state.
  void TrapFrameEvent(const std::string& msg);

  bool OnAnimationEvent(const std::string& function, const std::string& parameter) override;
};

}  // namespace sprout
